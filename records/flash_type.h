#pragma once
// The SPI flash a bridge carries: the maker code the station stores per port
// and the opcodes the bridge firmware is told to use for it.
#include <array>
#include <cstdint>
#include <string_view>

namespace records {

// Maker codes. On the wire the bridge firmware counts from 2 lower (code - 2).
using FlashType = std::uint8_t;

inline constexpr FlashType kFlashTypeFirmwareNone = 2;  // the firmware reports no flash
inline constexpr FlashType kFlashTypePmc = 3;
inline constexpr FlashType kFlashTypeSst = 4;
inline constexpr FlashType kFlashTypeStMxic = 5;
inline constexpr FlashType kFlashTypeAtmel = 6;
inline constexpr FlashType kFlashTypeMxicKh = 7;
inline constexpr FlashType kFlashTypeWinbond = 8;
inline constexpr FlashType kFlashTypeAmic = 9;
inline constexpr FlashType kFlashTypeEon = 10;
inline constexpr FlashType kFlashTypeEsmt = 11;
inline constexpr FlashType kFlashTypeSanyo = 12;
inline constexpr FlashType kFlashTypeGigaDevice = 13;
inline constexpr FlashType kFlashTypeVpowerWins = 14;
inline constexpr FlashType kFlashTypeUnknown = 0xFF;  // not identified

inline constexpr FlashType kFlashTypeWireOffset = 2;

// The opcodes of one SPI flash, in the order the bridge firmware takes them.
struct FlashParams {
    std::uint8_t chipEraseOpcode = 0xC7;
    std::uint8_t blockEraseOpcode = 0xD8;
    std::uint8_t programOpcode = 0x02;
    std::uint8_t sectorEraseOpcode = 0x20;
    FlashType flashType = kFlashTypeUnknown;
};

struct FlashTypeNameEntry {
    FlashType code;
    std::string_view name;
};

inline constexpr std::array<FlashTypeNameEntry, 12> kFlashTypeNames = {{
    {kFlashTypePmc, "PMC"},
    {kFlashTypeSst, "SST"},
    {kFlashTypeStMxic, "ST/MXIC"},
    {kFlashTypeAtmel, "ATMEL"},
    {kFlashTypeMxicKh, "MXIC/KH"},
    {kFlashTypeWinbond, "WINBOND"},
    {kFlashTypeAmic, "AMIC"},
    {kFlashTypeEon, "EON"},
    {kFlashTypeEsmt, "ESMT"},
    {kFlashTypeSanyo, "SANYO"},
    {kFlashTypeGigaDevice, "GIGADEVICE"},
    {kFlashTypeVpowerWins, "VPOWERWINS"},
}};

// The name the windows show; "Unknown" for every code outside the table.
constexpr std::string_view FlashTypeName(FlashType code) {
    for (const auto& entry : kFlashTypeNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "Unknown";
}

}  // namespace records
