#pragma once
// Firmware in the 64 KB parallel JEDEC flash of the QZ60413 family (chip
// types 26 and 31): the readiness wait, the flash type's unlock set, and the
// update of the firmware alone.
#include <cstdint>
#include <span>

namespace bridge {

inline constexpr std::uint32_t kParallelFlashBytes = 0x10000;
inline constexpr std::uint32_t kParallelPollMs = 10;
inline constexpr int kParallelReadyPolls = 100 * 500;  // about 500 s
// The setting's 0xFF: no flash type chosen.
inline constexpr std::int8_t kParallelFlashTypeUnset = -1;

// The unlock set a flash type selects: none chosen counts as ATMEL (0).
[[nodiscard]] int ParallelFlashMode(std::int8_t parallelFlashType);

// 1 as soon as the flash reports idle; 0 after 50,000 polls 10 ms apart.
[[nodiscard]] int WaitParallelFlashReady(const char* path);

// Programs the image from address 0 in one command, waits, reads it back
// into readBack (as long as the image) and compares. 1 when it matches.
[[nodiscard]] int ProgramAndCompareParallel(const char* path, int mode,
                                            std::span<const std::uint8_t> image,
                                            std::span<std::uint8_t> readBack);

// Chip erase, blank check, one program command, one read-back compare. An
// empty image or one longer than the flash is refused before the erase.
[[nodiscard]] int UpdateFirmwareParallel(const char* path, std::int8_t parallelFlashType,
                                         std::span<const std::uint8_t> firmware);

}  // namespace bridge
