#pragma once
// The one code that classifies every bridge, and the chip number each code
// stands for. Commands, layouts, file checks and the update and verification
// paths all choose by this code, through its row in chip_traits.h.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace records {

// 0 to 31; 0 means no recognised bridge.
using ChipType = std::uint8_t;

inline constexpr std::size_t kChipTypeCount = 32;
inline constexpr std::size_t kChipNumberMaxChars = 49;

inline constexpr ChipType kChipNone = 0;
inline constexpr ChipType kQzt412 = 1;
inline constexpr ChipType kQzt412Reserved = 2;  // no bridge is ever classed so
inline constexpr ChipType kQzt412C1 = 3;
inline constexpr ChipType kQzt416 = 4;
inline constexpr ChipType kQzt416C0 = 5;
inline constexpr ChipType kQzt416C3 = 6;
inline constexpr ChipType kQzt416E = 7;
inline constexpr ChipType kQzt287 = 8;
inline constexpr ChipType kQzt628 = 9;
inline constexpr ChipType kQzt629 = 10;  // no bridge is ever classed so
inline constexpr ChipType kQzt631 = 11;
inline constexpr ChipType kQzt632 = 12;
inline constexpr ChipType kQzt857 = 13;
inline constexpr ChipType kQzt414 = 14;
inline constexpr ChipType kQzt414A1 = 15;
inline constexpr ChipType kQzt414A3 = 16;
inline constexpr ChipType kQzt705 = 17;
inline constexpr ChipType kQzt706 = 18;
inline constexpr ChipType kQzt845 = 19;
inline constexpr ChipType kQzt939 = 20;
inline constexpr ChipType kQzt921 = 21;
inline constexpr ChipType kQzt922 = 22;
inline constexpr ChipType kQzt923 = 23;
inline constexpr ChipType kQzt925 = 24;
inline constexpr ChipType kQzt949 = 25;
inline constexpr ChipType kQzt413 = 26;
// The oldest bridges name no chip at all; bits 5-6 of their status word tell
// them apart.
inline constexpr ChipType kLegacy414 = 27;
inline constexpr ChipType kLegacy415 = 28;
inline constexpr ChipType kLegacy416 = 29;
inline constexpr ChipType kLegacy412 = 30;
inline constexpr ChipType kQzt413B = 31;  // never identified; the update paths treat it as 26

// The three-character chip number of each code, for display, the default
// product identifier and the firmware checks.
inline constexpr std::array<std::string_view, kChipTypeCount> ChipNumberTable = {
    "No",  "412", "412", "412", "416", "416", "416", "416",  // 0-7
    "287", "628", "629", "631", "632", "857", "414", "414",  // 8-15
    "414", "705", "706", "845", "939", "921", "922", "923",  // 16-23
    "925", "949", "413", "414", "415", "416", "412", "413",  // 24-31
};

// The chip number of a code; "No" for a code outside the table.
constexpr std::string_view ChipNumberOf(ChipType chipType) {
    return ChipNumberTable[chipType < kChipTypeCount ? chipType : kChipNone];
}

// A chip type with its revision in one 16-bit value: the type in the low
// byte, the revision in the high byte.
constexpr std::uint16_t MakeChipAndRevision(ChipType chipType, std::uint8_t revision) {
    return static_cast<std::uint16_t>(chipType | (revision << 8));
}
constexpr ChipType ChipTypePart(std::uint16_t chipAndRevision) {
    return static_cast<ChipType>(chipAndRevision & 0xFF);
}
constexpr std::uint8_t RevisionPart(std::uint16_t chipAndRevision) {
    return static_cast<std::uint8_t>(chipAndRevision >> 8);
}

// Chip type and revision of the first recognised port, in port order: set by
// the device refresh, read by the firmware-file check and the run start.
// Defined with the other station globals (production_settings.cpp).
extern std::atomic<std::uint16_t> ReferenceChip;

}  // namespace records
