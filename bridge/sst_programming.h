#pragma once
// Programming SST SPI flash in auto-address-increment (AAI) mode: one word
// (two bytes) per raw SPI transaction after the sequence is opened.
#include <cstdint>

namespace bridge {

inline constexpr std::uint32_t kSstUnitBytes = 512;
inline constexpr std::uint32_t kSstPieceBytes = 8192;
inline constexpr std::uint32_t kSstAddressedBlock = 0x4000;  // the AAI sequence restarts here
inline constexpr std::uint32_t kSstPauseMs = 10;

// Unlocks the status register, clears it, then write enable; the result of
// the write enable.
[[nodiscard]] int EnableSstWrite(const char* path);
[[nodiscard]] int SendSpiWriteDisable(const char* path);

// Programs length bytes in units of unit bytes, each opened afresh; a tail
// shorter than a unit is programmed as a shorter unit (an odd last byte is
// padded with 0xFF, which leaves the flash byte as it was). A unit counts
// only when every command of it succeeded; the first failed unit ends the
// call with 0. A length of 0 gives 0.
[[nodiscard]] int ProgramSstAai(const char* path, std::uint32_t address, const std::uint8_t* data,
                                std::uint32_t length, std::uint32_t unit);
// Programs in pieces of 8 KB, waiting for the flash before each, and sends
// write disable after the last. 1 when every piece was done.
[[nodiscard]] int ProgramSstRange(const char* path, std::uint32_t address, const std::uint8_t* data,
                                  std::uint32_t length);

}  // namespace bridge
