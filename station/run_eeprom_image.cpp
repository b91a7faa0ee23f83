/*
 * Builds the configuration-memory image for a run inside the settings record, in two stages. First
 * an EepromEditor is preset with the controls and the settings' texts and carries out the table
 * change; the table in use comes back as an EepromRunTable. Then the run's rules edit the same
 * settings, reaching the ID, index and flag bytes through the offsets in EepromLayout, so the
 * table change has to come first. Among the rules, the manufacturer index is decided before the
 * serial index and the padding, and IndexOutcome carries its decision to them.
 */
#include "station/run_eeprom_image.h"

#include <charconv>
#include <string>
#include <string_view>

#include "bridge/eeprom_editing.h"
#include "bridge/eeprom_image.h"
#include "records/chip_traits.h"
#include "records/fixed_text.h"
#include "station/run_serials.h"
#include "station/standby_minutes.h"

namespace station {
namespace {

using bridge::EepromCheck;
using bridge::EepromEdit;
using records::FieldText;
using records::ProductionSettings;
using Entry = records::EepromLayoutEntry;

constexpr std::uint8_t kMappedIndex = bridge::kIndexMappedString;  // 0x01
constexpr std::uint8_t kUnsetProductIndex = bridge::kIndexNoProductString;
constexpr std::uint8_t kSerialIndexType1 = bridge::kIndexSerialType1;  // 0x05
constexpr std::uint8_t kSerialIndexOtherTypes = 0x03;
// Used for every family other than 1, as long as String3 is set.
constexpr std::uint8_t kSerialIndexQz60413 = 0x0C;
constexpr std::uint8_t kSerialIndexMappedToManufacturer = bridge::kIndexManufacturer;  // 0x0A
// Map to HDD String without drive-identity texts: bits 1 and 3 cleared, bit 0 set.
constexpr std::uint8_t kHddFlagsKeepMask = 0xF5;
constexpr std::uint8_t kHddFlagsBlank = 0x01;
constexpr std::string_view kEightBlanks = "        ";
constexpr std::string_view kProductIdPrefix = "2";
// The QZT705 family keeps bits 6 and 7 of the standby byte and takes the
// minutes plus one in bits 0 to 5 (kQzt705StandbyMinutesMask).
constexpr std::uint8_t kQzt705StandbyKeptBits = 0xC0;

// What the manufacturer index rule decided for the rules after it.
struct IndexOutcome {
    // Starts true and is only ever cleared, by the manufacturer rule or the serial rule; either
    // one is enough to stop the padding.
    bool addZeros = true;
    bool mapToSerialRule = false;  // the manufacturer string serves as serial number
};

std::int32_t LayoutAt(const ProductionSettings& settings, std::size_t entry) {
    return settings.EepromLayout[entry];
}

// Takes the field as an array reference, so its size is still known when FieldText reads it. The
// answer depends on the text, the descriptor's place in the layout and the image together.
template <std::size_t N>
bool Unset(const ProductionSettings& settings, const char (&text)[N], std::size_t descriptorEntry) {
    return bridge::IsStringUnset(FieldText(text), LayoutAt(settings, descriptorEntry),
                                 settings.EepromImage) != 0;
}

void SetIndex(ProductionSettings& settings, std::size_t indexEntry, std::uint8_t value) {
    bridge::SetImageByte(settings.EepromImage, LayoutAt(settings, indexEntry), value);
}

// Map to HDD String: the flag byte says whether the manufacturer string is
// the drive's identity, or (with neither identity text given) the bridge's own.
void ApplyHddFlagsRule(ProductionSettings& settings, const EepromRunTable& table) {
    const std::int32_t offset = LayoutAt(settings, Entry::flagByteOffset);
    // The image is indexed directly below, so a table without a flag byte, or an offset past the
    // end of the image, must leave here.
    if (offset == bridge::kNoEepromField ||
        offset >= static_cast<std::int32_t>(bridge::kEepromBytes)) {
        return;
    }
    auto& flags = settings.EepromImage[static_cast<std::size_t>(offset)];
    const bool vendorBlank =
        bridge::IsNullText(table.vendorStrText) != 0 || table.vendorStrText == kEightBlanks;
    // Both identity texts have to be missing for this branch; one given text is enough for the
    // other. As an example, a flag byte of 0x8A becomes 0x80 under the keep mask and 0x81 once bit
    // 0 is set.
    if (vendorBlank && bridge::IsNullText(table.prodStrText) != 0) {
        flags = static_cast<std::uint8_t>((flags & kHddFlagsKeepMask) | kHddFlagsBlank);
    } else {
        flags = static_cast<std::uint8_t>(flags | bridge::kFlagHddString);
    }
}

// Each ID is judged by its own text, so one can be defaulted while the other stays as the table
// set it. Only the image changes; the empty text fields remain empty.
void ApplyDefaultIds(ProductionSettings& settings, records::ChipType chipType) {
    if (FieldText(settings.VenderID).empty()) {
        bridge::PutUsbId(settings.EepromImage, LayoutAt(settings, Entry::vidOffset),
                         kDefaultVendorId);
    }
    if (FieldText(settings.ProductID).empty()) {
        bridge::PutUsbId(settings.EepromImage, LayoutAt(settings, Entry::pidOffset),
                         DefaultProductId(chipType));
    }
}

// The two mappings exclude each other, because one needs template 0 and the other template 3.
IndexOutcome ApplyManufacturerIndex(ProductionSettings& settings, const EepromRunTable& table) {
    IndexOutcome outcome;
    const bool mapToSerial = table.templateIndex == 0 && table.mapToSerialTicked;
    const bool mapToHdd = table.templateIndex == 3 && table.mapToHddTicked;
    if (Unset(settings, settings.StringA, Entry::manufacturerOffset)) {
        SetIndex(settings, Entry::manufacturerIndexOffset, kMappedIndex);
        if (table.family == 1 && mapToSerial) {
            SetIndex(settings, Entry::serialIndexOffset, kSerialIndexType1);
            // The string that would serve as serial number is unset here. Without this,
            // PadSerialNumber would go on to pad StringA.
            outcome.addZeros = false;
        } else if (table.family == 1 && mapToHdd) {
            ApplyHddFlagsRule(settings, table);
        }
        return outcome;
    }
    // This is the plain case; either mapping below overwrites it with the mapped index.
    SetIndex(settings, Entry::manufacturerIndexOffset, bridge::kIndexManufacturer);
    if (mapToSerial) {
        SetIndex(settings, Entry::manufacturerIndexOffset, kMappedIndex);
        SetIndex(settings, Entry::serialIndexOffset, kSerialIndexMappedToManufacturer);
        // Tells ApplySerialIndex, which runs later, to leave the serial index just written in
        // place for family 1.
        outcome.mapToSerialRule = true;
    } else if (mapToHdd) {
        SetIndex(settings, Entry::manufacturerIndexOffset, kMappedIndex);
        ApplyHddFlagsRule(settings, table);
    }
    return outcome;
}

void ApplyProductIndex(ProductionSettings& settings) {
    const bool unset = Unset(settings, settings.StringB, Entry::productOffset);
    SetIndex(settings, Entry::productIndexOffset,
             unset ? kUnsetProductIndex : bridge::kIndexProduct);
}

// An unset string is decided before the family. A family other than 1 therefore gets 0x05 without
// String3 and 0x0C with it, while family 1 with String3 set gets 0x05 for template 0 and 0x03 for
// the other templates.
std::uint8_t SerialIndexFor(bool unset, const EepromRunTable& table) {
    if (unset) {
        return kSerialIndexType1;
    }
    if (table.family != 1) {
        return kSerialIndexQz60413;
    }
    return table.templateIndex == 0 ? kSerialIndexType1 : kSerialIndexOtherTypes;
}

// Under Map to S/N in standard Type 1 the manufacturer string is the serial
// number: the mapped index stays, and String3 (whose edit is hidden then)
// has no say in the padding either.
void ApplySerialIndex(ProductionSettings& settings, const EepromRunTable& table,
                      IndexOutcome& outcome) {
    const bool keepsMappedIndex =
        table.family == 1 && table.templateIndex == 0 && outcome.mapToSerialRule;
    if (keepsMappedIndex) {
        return;
    }
    const bool unset = Unset(settings, settings.String3, Entry::serialOffset);
    // With no String3 there is nothing to pad, whatever the manufacturer rule decided.
    if (unset) {
        outcome.addZeros = false;
    }
    SetIndex(settings, Entry::serialIndexOffset, SerialIndexFor(unset, table));
}

// The serial number the bridge reports: the manufacturer string under Map
// to S/N in standard Type 1, String3 in every other table.
void PadSerialNumber(ProductionSettings& settings, const EepromRunTable& table) {
    if (table.family == 1 && table.templateIndex == 0) {
        // With the box clear, standard Type 1 pads nothing at all: the return below also keeps
        // String3 as it is.
        if (table.mapToSerialTicked) {
            PadSerialWithZeros(settings.StringA);
        }
        return;
    }
    PadSerialWithZeros(settings.String3);
}

bool StandbyBytePlusOne(records::ChipType chipType) {
    return records::ChipTraitsOf(chipType).standbyPlusOne;
}

}  // namespace

// The presets have to be complete before EEPROMTypeChange, which works on the editor's state.
// Afterwards the template index and both identity texts are read back from the editor, so the
// rules see what the change left there, while the two boxes are passed on as the controls gave
// them. Messages are appended, and those already in the list stay.
EepromRunTable ApplyEepromTable(ProductionSettings& settings, const LiveControls& controls,
                                std::vector<std::string>& messages) {
    bridge::EepromEditor editor(settings);
    editor.SetFamily(controls.eepromFamily);
    editor.SetTableItemIndex(controls.eepromTypeIndex);
    editor.PresetChecked(EepromCheck::MapToSerial, controls.strA2SnTicked);
    editor.PresetChecked(EepromCheck::MapToHddString, controls.strA2DiskStrTicked);
    editor.PresetChecked(EepromCheck::EnableUsbFirst, controls.enableUsbFirstTicked);
    editor.PresetText(EepromEdit::StringA, FieldText(settings.StringA));
    editor.PresetText(EepromEdit::StringB, FieldText(settings.StringB));
    editor.PresetText(EepromEdit::String3, FieldText(settings.String3));
    editor.PresetText(EepromEdit::VendorStr, controls.vendorStrText);
    editor.PresetText(EepromEdit::ProdStr, controls.prodStrText);
    editor.PresetText(EepromEdit::VendorId, FieldText(settings.VenderID));
    editor.PresetText(EepromEdit::ProductId, FieldText(settings.ProductID));
    editor.EEPROMTypeChange();
    for (auto& message : editor.TakeMessages()) {
        messages.push_back(std::move(message));
    }
    return EepromRunTable{controls.eepromFamily,
                          editor.TemplateIndex(),
                          controls.strA2SnTicked,
                          controls.strA2DiskStrTicked,
                          editor.Text(EepromEdit::VendorStr),
                          editor.Text(EepromEdit::ProdStr)};
}

std::uint16_t DefaultProductId(records::ChipType chipType) {
    std::string text(kProductIdPrefix);
    text.append(records::ChipNumberOf(chipType));
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Parsing stops at the first character that is not a hexadecimal digit, so the end pointer
    // shows whether the whole text was used. A chip number of 41X would give 241X, stop at the X
    // and return 0; 1234 would give 0x21234, which exceeds 16 bits and also returns 0.
    if (error != std::errc{} || end != text.data() + text.size() || value > 0xFFFF) {
        return 0;
    }
    return static_cast<std::uint16_t>(value);
}

void ApplyRunEepromRules(ProductionSettings& settings, const EepromRunTable& table,
                         records::ChipType chipType) {
    ApplyDefaultIds(settings, chipType);
    IndexOutcome outcome = ApplyManufacturerIndex(settings, table);
    ApplyProductIndex(settings);
    // Needs the outcome of ApplyManufacturerIndex; run before it, this step could not know that a
    // mapped serial index has to be kept.
    ApplySerialIndex(settings, table, outcome);
    if (FieldText(settings.StringC).empty()) {
        records::CopyText(settings.StringC, kDefaultStringC);
    }
    // Tested only after both index rules, since each of them can still clear it.
    if (outcome.addZeros) {
        PadSerialNumber(settings, table);
    }
    // Follows the StringC default and the padding, so that it works on settings whose strings are
    // already final.
    SetIdentitySerial(settings);
    ApplyStandbyByte(settings, chipType);
}

void ApplyStandbyByte(ProductionSettings& settings, records::ChipType chipType) {
    if (records::StandbyTimerSupported == 0) {
        return;
    }
    auto& standby = settings.EepromImage[kStandbyByteOffset];
    const std::int32_t minutes = settings.StandbyTimer;
    // This choice goes by a batch-wide flag, not by chipType, which matters only in the other
    // branch.
    if (records::Qzt705FamilyPresent != 0) {
        standby &= kQzt705StandbyKeptBits;
        // With 10 minutes, a byte of 0xC5 is first cut to 0xC0 and then takes 11, giving 0xCB.
        // Zero minutes leaves bits 0 to 5 clear. The largest count that fits is 62, stored as 63.
        if (minutes > 0) {
            standby =
                static_cast<std::uint8_t>(standby | ((minutes + 1) & kQzt705StandbyMinutesMask));
        }
        return;
    }
    // Here the whole byte is replaced and no earlier bits survive. The mask is applied before the
    // plus one, so a chip that takes minutes plus one stores 0 minutes as 1.
    standby = static_cast<std::uint8_t>(minutes & kStandbyByteMinutesMask);
    if (StandbyBytePlusOne(chipType)) {
        standby = standby != 0 ? static_cast<std::uint8_t>(standby + 1) : 1;
    }
}

// The finished image stays in settings; only the messages of the table change are returned.
// chipType decides the default product ID and the form of the standby byte.
std::vector<std::string> PrepareRunEepromImage(ProductionSettings& settings,
                                               const LiveControls& controls,
                                               records::ChipType chipType) {
    std::vector<std::string> messages;
    const EepromRunTable table = ApplyEepromTable(settings, controls, messages);
    ApplyRunEepromRules(settings, table, chipType);
    return messages;
}

}  // namespace station
