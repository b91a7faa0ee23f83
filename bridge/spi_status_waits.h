#pragma once
// Waits on the SPI flash status register, and the SPI flash read in 8 KB
// pieces that waits for the flash before each piece.
//
// Each wait reads the status, then, while its condition does not hold,
// sleeps 10 ms and reads again, up to its number of re-reads. A status read
// that fails counts as "not yet": a bridge that has gone away never passes.
#include <cstdint>

namespace bridge {

inline constexpr std::uint32_t kSpiStatusPollMs = 10;
inline constexpr int kSpiReadyRereads = 500;      // about 5 s
inline constexpr int kSpiStatusSetRereads = 300;  // about 3 s
inline constexpr int kSpiUnprotectRereads = 300;  // about 3 s
inline constexpr std::uint32_t kSpiChunkBytes = 8192;

// 1 when the busy bit (bit 0) became clear in time.
[[nodiscard]] int WaitSpiFlashReady(const char* path);
// 1 when a bit of mask became set in time.
[[nodiscard]] int WaitSpiStatusSet(const char* path, std::uint8_t mask);
// 1 when bits 1 and 2 became clear in time.
[[nodiscard]] int WaitSpiUnprotected(const char* path);

// Reads length bytes from address in pieces of at most 8192 bytes, waiting for
// the flash before each; the last piece reads only what remains, so buffer
// needs exactly length bytes. A length of 0 reads nothing and gives 0.
[[nodiscard]] int ReadSpiFlashChunked(const char* path, std::uint32_t address, std::uint8_t* buffer,
                                      std::uint32_t length);

}  // namespace bridge
