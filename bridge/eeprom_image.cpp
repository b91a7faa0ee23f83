/*
 * Turns templates, texts and IDs into image bytes, checking the offsets it is given with InImage
 * before using them. A template goes on first, since ApplyTemplate zeroes the image; descriptors,
 * IDs and single bytes then go on top. The helpers keep no state and write straight into the
 * caller's memory through the span. BuildEepromImage leaves the table logic to an EepromEditor,
 * which it loads from the settings before triggering the table change.
 */
#include "bridge/eeprom_image.h"

#include <algorithm>

#include "base/byte_order.h"
#include "bridge/eeprom_editing.h"
#include "records/fixed_text.h"

namespace bridge {

namespace {

constexpr std::int32_t kImageEnd = static_cast<std::int32_t>(kEepromBytes);

// Subtracting count from the end, rather than adding it to offset, keeps a huge offset from
// overflowing. For two bytes, offset 126 passes (126 <= 128 - 2) and 127 fails.
bool InImage(std::int32_t offset, std::int32_t count) {
    return offset >= 0 && count >= 0 && offset <= kImageEnd - count;
}

}  // namespace

void ApplyTemplate(const EepromTemplate& eepromTemplate, EepromBytes image) {
    std::fill(image.begin(), image.end(), std::uint8_t{0});
    ApplyFixedEntries(eepromTemplate, image);
}

void ApplyFixedEntries(const EepromTemplate& eepromTemplate, EepromBytes image) {
    for (std::size_t i = 0; i < kEepromBytes; ++i) {
        if (IsFixedEntry(eepromTemplate[i])) {
            image[i] = static_cast<std::uint8_t>(eepromTemplate[i]);
        }
    }
}

std::uint8_t DescriptorLengthFor(std::size_t chars) {
    // Counts two bytes per character even where the layout stores one: 5 characters give 12. No
    // characters and one character both give 4, so the length byte alone does not tell them apart.
    return chars == 0 ? kEmptyDescriptorLength : static_cast<std::uint8_t>(2 * chars + 2);
}

// offset: length, offset + 1: 0x03, offset + 2...: the characters.
std::size_t WriteStringDescriptor(EepromBytes image, const DescriptorPlace& place,
                                  std::string_view text) {
    if (place.offset == kNoEepromField || !InImage(place.offset, 2)) {
        return 0;
    }
    const auto width = static_cast<std::size_t>(place.width);
    const auto start = static_cast<std::size_t>(place.offset) + 2;
    const std::size_t room = kEepromBytes - start;
    // A negative maxChars counts as 0, and the area stops at the image's end. For 30 one-byte
    // characters at offset 84, start is 86, room 42 and area 30.
    const std::size_t area =
        std::min(static_cast<std::size_t>(std::max(place.maxChars, 0)) * width, room);
    const std::size_t chars = std::min(text.size(), area / width);
    // Clears the full area, not just the part text will fill, so the tail of a longer earlier
    // string and the high bytes of wide characters become 0.
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(start), area, std::uint8_t{0});
    image[start - 2] = DescriptorLengthFor(chars);
    image[start - 1] = kStringDescriptorType;
    for (std::size_t i = 0; i < chars; ++i) {
        image[start + i * width] = static_cast<std::uint8_t>(text[i]);  // UTF-16LE: high byte 0
    }
    return chars;
}

void SetImageByte(EepromBytes image, std::int32_t offset, std::uint8_t value) {
    if (InImage(offset, 1)) {
        image[static_cast<std::size_t>(offset)] = value;
    }
}

void PutUsbId(EepromBytes image, std::int32_t offset, std::uint16_t value) {
    if (InImage(offset, 2)) {
        base::PutLe16(image.data() + offset, value);
    }
}

std::uint16_t UsbIdAt(ConstEepromBytes image, std::int32_t offset) {
    if (!InImage(offset, 2)) {
        return 0;
    }
    return base::GetLe16(image.data() + offset);
}

int IsNullText(std::string_view text) {
    return text.empty() || text == kNullText ? 1 : 0;
}

int IsStringUnset(std::string_view text, std::int32_t descriptorOffset, ConstEepromBytes image) {
    constexpr std::uint8_t kNoCharacters = 2;
    if (IsNullText(text) != 0) {
        return 1;
    }
    return InImage(descriptorOffset, 1) &&
                   image[static_cast<std::size_t>(descriptorOffset)] == kNoCharacters
               ? 1
               : 0;
}

std::vector<std::string> BuildEepromImage(records::ProductionSettings& settings,
                                          const EepromTableChoice& choice) {
    EepromEditor editor(settings);
    editor.SetFamily(choice.family);
    editor.SetTableItemIndex(choice.itemIndex);
    const bool mapToHdd = settings.MapToHDName != 0;
    editor.PresetChecked(EepromCheck::MapToSerial, choice.mapToSerial);
    editor.PresetChecked(EepromCheck::MapToHddString, mapToHdd);
    editor.PresetChecked(EepromCheck::EnableUsbFirst, choice.enableUsbFirst);
    const std::string_view stringA = records::FieldText(settings.StringA);
    editor.PresetText(EepromEdit::VendorId, records::FieldText(settings.VenderID));
    editor.PresetText(EepromEdit::ProductId, records::FieldText(settings.ProductID));
    editor.PresetText(EepromEdit::StringA, stringA);
    editor.PresetText(EepromEdit::StringB, records::FieldText(settings.StringB));
    editor.PresetText(EepromEdit::String3, records::FieldText(settings.String3));
    if (mapToHdd) {
        editor.PresetText(EepromEdit::VendorStr, stringA.substr(0, kHddVendorChars));
        // substr throws when its start lies past the end, so the start is capped at the text's
        // size; a short StringA then gives an empty product half.
        editor.PresetText(
            EepromEdit::ProdStr,
            stringA.substr(std::min(stringA.size(), kHddVendorChars), kHddProductChars));
    }
    // Has to follow the presets, because the table change works from what the edits hold at that
    // moment.
    editor.EEPROMTypeChange();
    return editor.TakeMessages();
}

}  // namespace bridge
