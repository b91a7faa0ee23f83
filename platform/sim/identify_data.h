#pragma once
// The 512 bytes of IDENTIFY DEVICE (ATA) and IDENTIFY PACKET DEVICE (ATAPI)
// that a simulated drive answers: 256 little-endian words, texts stored with
// the two characters of each word swapped, and the integrity word at the end.
#include <array>
#include <cstdint>
#include <string>

#include "platform/sim/world_spec.h"

namespace sim {

inline constexpr std::size_t kIdentifyBytes = 512;
using IdentifyData = std::array<std::uint8_t, kIdentifyBytes>;

// Word numbers of the fields the simulation fills.
namespace identify_word {
inline constexpr int kGeneralConfig = 0;
inline constexpr int kCylinders = 1;
inline constexpr int kHeads = 3;
inline constexpr int kSectorsPerTrack = 6;
inline constexpr int kSerial = 10;    // 10 words, 20 characters
inline constexpr int kFirmware = 23;  // 4 words, 8 characters
inline constexpr int kModel = 27;     // 20 words, 40 characters
inline constexpr int kCapabilities = 49;
inline constexpr int kLba28Sectors = 60;  // 2 words, least significant first
inline constexpr int kMajorVersion = 80;
inline constexpr int kCommandSet2 = 83;
inline constexpr int kCommandSet2Enabled = 86;
inline constexpr int kLba48Sectors = 100;  // 4 words, least significant first
inline constexpr int kSectorSizeInfo = 106;
inline constexpr int kLogicalSectorWords = 117;  // 2 words
inline constexpr int kIntegrity = 255;
}  // namespace identify_word

inline constexpr std::uint16_t kGeneralConfigAta = 0x0040;    // fixed device
inline constexpr std::uint16_t kGeneralConfigAtapi = 0x85C0;  // ATAPI CD/DVD, removable
inline constexpr std::uint32_t kLba28MaxSectors = 0x0FFFFFFF;
inline constexpr std::uint16_t kLba48Supported = 0x0400;  // word 83/86 bit 10
inline constexpr std::uint8_t kIntegritySignature = 0xA5;

IdentifyData BuildIdentifyData(const DriveSpec& drive);

// Reading back what a station would read: a word, a text field (without its
// trailing padding), a count.
std::uint16_t IdentifyWord(const IdentifyData& data, int word);
std::string IdentifyText(const IdentifyData& data, int firstWord, int words);
std::uint64_t IdentifyLba48Sectors(const IdentifyData& data);
std::uint32_t IdentifyLba28Sectors(const IdentifyData& data);
// True when the bytes sum to 0 modulo 256 with the signature in place.
bool IdentifyChecksumValid(const IdentifyData& data);

}  // namespace sim
