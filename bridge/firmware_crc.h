#pragma once
// The checksums the firmware layouts carry: the word-grouped CRC-32 of the
// two-bank image, the CRC-16 of the standby block, and the nibble-wise
// CRC-16 that seals the flash firmware of the 845 and 939 families.
#include <cstdint>

namespace bridge {

// CRC-32 (polynomial 0x04C11DB7, start 0xFFFFFFFF, no final XOR) over whole
// 4-byte groups, each group fed as a little-endian word, every byte from bit
// 0. A trailing part shorter than a group is not used.
std::uint32_t Crc32Words(const std::uint8_t* bytes, std::uint32_t length);

// Reflected CRC-16 (0xD008 shifted right, start 0xFFFF), the register
// bit-reversed at the end; 0 for an empty input.
std::uint16_t Crc16(const std::uint8_t* bytes, std::uint16_t length);

// CRC-16/XMODEM (0x1021, no reflection) of one 32-bit word, nibbles from bit 31 down.
std::uint16_t Crc16UpdateWord(std::uint16_t crc, std::uint32_t word);
// The same over length / 4 little-endian words; a trailing part shorter than
// a word is not used.
std::uint16_t Crc16Words(const std::uint8_t* bytes, std::uint32_t length, std::uint16_t crc);

}  // namespace bridge
