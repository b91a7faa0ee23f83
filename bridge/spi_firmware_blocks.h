#pragma once
// The steps the SPI firmware programmers share: the bridge erases 32 KB
// blocks and programs and reads 16 KB chunks; all firmware lies in the
// first two blocks.
#include <cstdint>

namespace bridge {

inline constexpr std::uint32_t kSpiEraseBlockBytes = 0x8000;
inline constexpr std::uint32_t kSpiChunkProgramBytes = 0x4000;
inline constexpr std::uint32_t kSpiFirmwareAreaBytes = 2 * kSpiEraseBlockBytes;
inline constexpr std::uint32_t kSpiEraseSettleMs = 100;

// ceil(length / unit).
constexpr std::uint32_t UnitsOf(std::uint32_t length, std::uint32_t unit) {
    return (length + unit - 1) / unit;
}

// Waits for the flash (the outcome does not matter), then reads.
[[nodiscard]] int ReadSpiFlashWhenReady(const char* path, std::uint32_t address,
                                        std::uint8_t* buffer, std::uint32_t length);

// After an erase: sleeps 100 ms, then reads the status every 10 ms while
// its busy bit is set, at most as often as WaitSpiFlashReady does. A failed
// read reads 0 and ends the wait; the caller's next command decides.
void SettleSpiFlash(const char* path);

// For each of blocks 32 KB blocks from address 0: waits, erases the block,
// then waits and reads each 16 KB half, which must be blank. 1 when all
// did; the first failure gives 0.
[[nodiscard]] int EraseAndCheckSpiBlocks(const char* path, std::uint32_t blocks);

// Waits, programs the 16 KB chunk at address (by SST auto-address increment
// when sst is set), waits, reads it back and compares. 1 when it matches.
[[nodiscard]] int ProgramAndCheckSpiChunk(const char* path, std::uint32_t address,
                                          const std::uint8_t* chunk, bool sst);

}  // namespace bridge
