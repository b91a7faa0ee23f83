#pragma once
// The templates and layouts the 128-byte configuration-memory image is built
// from. A template gives every image byte either a fixed value or marks it
// variable (filled from the settings); a layout says where the identity
// fields sit. Each table type of the settings panel is one template with its
// layout and its character width; the chip defaults of the flash-resident
// chips are templates of their own.
#include <array>
#include <cstddef>
#include <cstdint>

#include "records/chip_type.h"
#include "records/production_settings.h"

namespace bridge {

inline constexpr std::size_t kEepromBytes = records::kEepromImageBytes;

// One entry per image byte: 0x00 to 0xFF is the byte itself, kEepromVariable
// a position the template leaves to the settings.
using EepromTemplate = std::array<std::int32_t, kEepromBytes>;
inline constexpr std::int32_t kEepromVariable = 0xFFF;

constexpr bool IsFixedEntry(std::int32_t entry) {
    return entry >= 0x00 && entry <= 0xFF;
}

// A layout entry of 0 for the flag byte or the serial-number descriptor: the
// layout has no such field (no layout puts either at offset 0).
inline constexpr std::int32_t kNoEepromField = 0;

// The option byte: bit 3 in Type 2 and Type 3, bit 2 "Enable USB before
// Detect Device".
inline constexpr std::size_t kOptionByteOffset = 124;
inline constexpr std::uint8_t kOptionType23 = 0x08;
inline constexpr std::uint8_t kOptionEnableUsbFirst = 0x04;

// Index byte values the bridge finds its strings by.
inline constexpr std::uint8_t kIndexMappedString = 0x01;  // Map to S/N, Map to HDD String
inline constexpr std::uint8_t kIndexNoProductString = 0x02;
inline constexpr std::uint8_t kIndexManufacturer = 0x0A;
inline constexpr std::uint8_t kIndexProduct = 0x0B;
inline constexpr std::uint8_t kIndexSerialType1 = 0x05;
// Flag byte bits 1 and 3: the manufacturer string is the drive's identity.
inline constexpr std::uint8_t kFlagHddString = 0x0A;

// The tables of the settings panel. The QZ60413 family's Type 3 uses the
// standard Type 3 template with a layout of its own.
enum class EepromTable {
    StandardType1,
    StandardType2,
    StandardType3,
    Qz60413Normal,
    Qz60413Type3,
};
inline constexpr std::size_t kEepromTableCount = 5;

enum class EepromCharWidth { OneByte = 1, Utf16 = 2 };

struct EepromTableInfo {
    const EepromTemplate* eepromTemplate;
    records::EepromLayoutValues layout;
    std::int32_t templateIndex;  // the slot the run and the workers ask for: 0, 2 or 3
    std::int32_t tableType;      // the list position plus 1
    EepromCharWidth charWidth;
    bool optionBitsFromPanel;  // option byte bits 3 and 2 set on a table change
};

const EepromTableInfo& TableInfo(EepromTable table);

// The templates, byte by byte.
extern const EepromTemplate kStandardType1Template;
extern const EepromTemplate kStandardType2Template;
extern const EepromTemplate kStandardType3Template;
extern const EepromTemplate kQz60413NormalTemplate;
extern const EepromTemplate kChip13DefaultTemplate;
extern const EepromTemplate kChip19DefaultTemplate;
extern const EepromTemplate kChip20DefaultTemplate;
extern const EepromTemplate kChip25DefaultTemplate;

// The default template of chip types 13, 19, 20 and 25; nullptr for any other.
const EepromTemplate* ChipDefaultTemplate(records::ChipType chipType);

}  // namespace bridge
