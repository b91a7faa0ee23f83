#pragma once
// The configuration-memory image: a template applied to it, USB string
// descriptors and IDs written into it at a layout's places, the two text
// tests of the run and the workers, and the whole image built from a
// settings record the way the settings panel builds it.
//
// Every write is bounded by the image: a place that reaches past byte 127 is
// cut there, so a wrong layout can spoil the image but never the memory
// behind it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/eeprom_templates.h"
#include "records/production_settings.h"

namespace bridge {

using EepromImage = std::array<std::uint8_t, kEepromBytes>;
using EepromBytes = std::span<std::uint8_t, kEepromBytes>;
using ConstEepromBytes = std::span<const std::uint8_t, kEepromBytes>;

// In a string edit: the station supplies no such string, the bridge uses its
// own.
inline constexpr std::string_view kNullText = "<<<< NULL >>>>";

inline constexpr std::uint8_t kStringDescriptorType = 0x03;
// The length byte the panel writes for an empty text and for the null marker.
inline constexpr std::uint8_t kEmptyDescriptorLength = 4;

// Clears all 128 bytes, then copies every fixed entry.
void ApplyTemplate(const EepromTemplate& eepromTemplate, EepromBytes image);
// Copies the fixed entries only; variable positions keep the image's bytes.
void ApplyFixedEntries(const EepromTemplate& eepromTemplate, EepromBytes image);

// Where one string descriptor sits: its length byte, how many characters its
// layout holds, and how wide a character is.
struct DescriptorPlace {
    std::int32_t offset = kNoEepromField;
    std::int32_t maxChars = 0;
    EepromCharWidth width = EepromCharWidth::OneByte;
};

// 2n + 2 for n characters; kEmptyDescriptorLength for none.
std::uint8_t DescriptorLengthFor(std::size_t chars);

// Writes text (cut to place.maxChars, NUL bytes included as characters) as a
// USB string descriptor: the whole character area cleared, the length byte,
// type 0x03, then one byte per character or UTF-16LE (the byte, then 0x00).
// A place at offset 0 (no such descriptor) writes nothing. Returns the
// characters written.
std::size_t WriteStringDescriptor(EepromBytes image, const DescriptorPlace& place,
                                  std::string_view text);

// Sets one byte; an offset outside the image changes nothing.
void SetImageByte(EepromBytes image, std::int32_t offset, std::uint8_t value);

// A vendor or product ID, low byte first; nothing when the two bytes do not
// both lie in the image.
void PutUsbId(EepromBytes image, std::int32_t offset, std::uint16_t value);
std::uint16_t UsbIdAt(ConstEepromBytes image, std::int32_t offset);

// 1 when text is empty or the null marker, else 0.
[[nodiscard]] int IsNullText(std::string_view text);
// 1 when text is empty or the null marker, or the image byte at the
// descriptor offset is 2 (a descriptor without characters); else 0.
[[nodiscard]] int IsStringUnset(std::string_view text, std::int32_t descriptorOffset,
                                ConstEepromBytes image);

// The list the panel shows: which table its selection stands for.
struct EepromTableChoice {
    std::int32_t family = 1;     // EepromFamily: 1 standard, other QZ60413
    std::int32_t itemIndex = 0;  // position in the type list; -1 for none
    bool mapToSerial = false;    // "Map to S/N"
    bool enableUsbFirst = false;
};

// Builds EepromImage, EepromLayout and TableType of settings as the panel's
// table change does when its edits hold the record's VenderID, ProductID,
// StringA, StringB and String3 (and, with MapToHDName, the two halves of
// StringA in the drive-identity edits). Returns the messages the panel
// would show (a serial number it refuses), none when all went in.
std::vector<std::string> BuildEepromImage(records::ProductionSettings& settings,
                                          const EepromTableChoice& choice);

}  // namespace bridge
