/*
 * Holds the constant data that decides which image bytes are fixed and where the identity fields
 * sit. Templates and layouts describe the same 128 bytes, so a template and its layout must be
 * changed together. kTables pairs them for the panel's tables and TableInfo looks a row up by enum
 * value, while ChipDefaultTemplate goes through the chip's traits and hands out a bare template
 * without a layout.
 */
#include "bridge/eeprom_templates.h"

#include "records/chip_traits.h"

namespace bridge {

namespace {

// 4095 lies above 0xFF, so IsFixedEntry rejects it and ApplyFixedEntries leaves that image byte
// alone; after ApplyTemplate the byte is 0 until something writes it. Template entries are wider
// than a byte to make room for this value.
constexpr std::int32_t V = kEepromVariable;
// The three letters are fixed entries for bytes 126 and 127: Q and Z end the three standard
// templates and the chip 13 default, Q and K the QZ60413 normal one. The other chip defaults hold
// 0 there.
constexpr std::int32_t Q = 'Q';
constexpr std::int32_t Z = 'Z';
constexpr std::int32_t K = 'K';

using Layout = records::EepromLayoutValues;
// Given this as its offset, WriteStringDescriptor returns 0 at once, so byte 0 of the image is not
// overwritten with a length.
constexpr std::int32_t kNone = kNoEepromField;

// VID, PID, the three index bytes, the flag byte, then offset and maximum
// characters of the manufacturer, product and serial-number strings.
// clang-format off
constexpr Layout kStandardType1Layout = {  8, 10, 14, 15, 16, kNone, 20, 21, 64, 21, kNone, 0};
// Characters start two bytes past each offset and take two bytes here: 18 from byte 14 end at 49,
// 21 from 54 end at 95, and 13 from 98 end at 123. One more product character would run into the
// serial-number descriptor at 96, one more serial-number character into the option byte at 124.
// The template's 19th manufacturer slot, bytes 50 and 51, stays unused.
constexpr Layout kStandardType2Layout = {  0,  2,  6,  7,  8, kNone, 12, 18, 52, 21,    96, 13};
// With one byte per character the strings fill 14 to 43, 50 to 79 and 86 to 115. The template has
// one more variable byte behind each, at 44, 80 and 116, which this layout does not reach.
constexpr Layout kStandardType3Layout = {  0,  2,  6,  7,  8,    10, 12, 30, 48, 30,    84, 30};
// The strings fill their variable bytes exactly: 26 to 47, 58 to 79 and 90 to 111. A higher limit
// would run into the fixed zeros behind them.
constexpr Layout kQz60413NormalLayout = {  8, 10, 14, 15, 16, kNone, 24, 22, 56, 22,    88, 22};
// Differs from kStandardType3Layout only in the limit of 31, which takes in bytes 44, 80 and 116
// as well. A full string gets the length byte 2 * 31 + 2 = 64, though it takes up 33 bytes.
constexpr Layout kQz60413Type3Layout  = {  0,  2,  6,  7,  8,    10, 12, 31, 48, 31,    84, 31};
// clang-format on

}  // namespace

// clang-format off

// 0-17 a USB device descriptor; strings of 21 UTF-16LE characters at 20 and 64.
const EepromTemplate kStandardType1Template = {
    0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, V, V, V, V, V, V, 0x0A, 0x0B,     //   0
    0x05, 0x01, 0x00, 0x00, V, 0x03, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,     //  16
    V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  32
    V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  48
    V, 0x03, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  64
    V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  80
    V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, 0x00, 0x00, 0x00, 0x00,     //  96
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, Q, Z,  // 112
};

// UTF-16LE strings at 12 (19 slots), 52 (21) and 96 (13).
const EepromTemplate kStandardType2Template = {
    V, V, V, V, V, V, 0x0A, 0x0B, 0x03, 0x01, 0x00, 0x00, V, 0x03, V, 0x00,           //   0
    V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  16
    V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  32
    V, 0x00, V, 0x00, V, 0x03, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  48
    V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  64
    V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  80
    V, 0x03, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00,           //  96
    V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, V, 0x00, 0x08, 0xB6, Q, Z,           // 112
};

// One byte per character: strings at 12, 48 and 84 with 31 character bytes
// each; 10 the flag byte, 45 the standby byte.
const EepromTemplate kStandardType3Template = {
    V, V, V, V, V, V, 0x0A, 0x0B, 0x03, 0x01, 0x00, 0x00, V, 0x03, V, V,              //   0
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  16
    V, V, V, V, V, V, V, V, V, V, V, V, V, 0x00, 0x00, 0x00,                          //  32
    V, 0x03, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                //  48
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  64
    V, 0x00, 0x00, 0x00, V, 0x03, V, V, V, V, V, V, V, V, V, V,                       //  80
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  96
    V, V, V, V, V, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xC0, Q, Z,        // 112
};

// 0-17 a USB device descriptor; one byte per character, strings at 24, 56 and
// 88 with 22 character bytes each.
const EepromTemplate kQz60413NormalTemplate = {
    0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, V, V, V, V, V, V, 0x0A, 0x0B,     //   0
    0x0C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, V, 0x03, V, V, V, V, V, V,        //  16
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  32
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, V, 0x03, V, V, V, V, V, V,        //  48
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  64
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, V, 0x03, V, V, V, V, V, V,        //  80
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  96
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, Q, K,  // 112
};

// The chip defaults follow the Type 3 layout.
const EepromTemplate kChip13DefaultTemplate = {
    V, V, V, V, 0x00, 0x01, V, V, V, 0x01, V, 0x00, V, 0x03, V, V,                    //   0
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  16
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, 0x30,                                //  32
    V, 0x03, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                //  48
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  64
    V, 0x00, 0x7B, 0x02, V, 0x03, V, V, V, V, V, V, V, V, V, V,                       //  80
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  96
    V, V, V, V, V, 0x00, 0xFF, 0x41, 0xFF, 0xFF, 0x00, 0x01, 0x31, 0xB0, Q, Z,        // 112
};

// Matches the chip 13 default up to byte 117; from 118 on every entry is a fixed 0. Bytes 4 and 5
// are fixed at 00 01, so ApplyFixedEntries replaces whatever the image held there.
const EepromTemplate kChip19DefaultTemplate = {
    V, V, V, V, 0x00, 0x01, V, V, V, 0x01, V, 0x00, V, 0x03, V, V,                    //   0
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  16
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, 0x30,                                //  32
    V, 0x03, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                //  48
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  64
    V, 0x00, 0x7B, 0x02, V, 0x03, V, V, V, V, V, V, V, V, V, V,                       //  80
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  96
    V, V, V, V, V, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 112
};

// Bytes 4 and 5 are variable here, unlike in the chip 19 default, so ApplyFixedEntries keeps the
// image's own values. The gaps behind the first two strings, 45 to 47 and 81 to 83, are fixed
// zeros.
const EepromTemplate kChip20DefaultTemplate = {
    V, V, V, V, V, V, V, V, V, 0x01, V, 0x00, V, 0x03, V, V,                          //   0
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  16
    V, V, V, V, V, V, V, V, V, V, V, V, V, 0x00, 0x00, 0x00,                          //  32
    V, 0x03, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                //  48
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  64
    V, 0x00, 0x00, 0x00, V, 0x03, V, V, V, V, V, V, V, V, V, V,                       //  80
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  96
    V, V, V, V, V, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 112
};

// Has the fewest fixed entries of the four chip defaults: bytes 9, 11, 13, 49, 85 and 117 to 127,
// 16 in all. The gaps at 45 to 47 and 81 to 83 are variable, so ApplyFixedEntries keeps their
// contents.
const EepromTemplate kChip25DefaultTemplate = {
    V, V, V, V, V, V, V, V, V, 0x01, V, 0x00, V, 0x03, V, V,                          //   0
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  16
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  32
    V, 0x03, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                //  48
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  64
    V, V, V, V, V, 0x03, V, V, V, V, V, V, V, V, V, V,                                //  80
    V, V, V, V, V, V, V, V, V, V, V, V, V, V, V, V,                                   //  96
    V, V, V, V, V, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 112
};

// clang-format on

namespace {

using enum EepromCharWidth;

// By EepromTable.
const std::array<EepromTableInfo, kEepromTableCount> kTables = {{
    {.eepromTemplate = &kStandardType1Template,
     .layout = kStandardType1Layout,
     .templateIndex = 0,
     .tableType = 1,
     .charWidth = Utf16,
     .optionBitsFromPanel = false},
    {.eepromTemplate = &kStandardType2Template,
     .layout = kStandardType2Layout,
     .templateIndex = 2,
     .tableType = 2,
     .charWidth = Utf16,
     .optionBitsFromPanel = true},
    {.eepromTemplate = &kStandardType3Template,
     .layout = kStandardType3Layout,
     .templateIndex = 3,
     .tableType = 3,
     .charWidth = OneByte,
     .optionBitsFromPanel = true},
    {.eepromTemplate = &kQz60413NormalTemplate,
     .layout = kQz60413NormalLayout,
     .templateIndex = 0,
     .tableType = 1,
     .charWidth = OneByte,
     .optionBitsFromPanel = false},
    // The QZ60413 family's Type 3: the standard Type 3 template, 31 characters.
    {.eepromTemplate = &kStandardType3Template,
     .layout = kQz60413Type3Layout,
     .templateIndex = 3,
     .tableType = 2,
     .charWidth = OneByte,
     .optionBitsFromPanel = true},
}};

}  // namespace

// The enum value is the row number, so the rows of kTables must stay in the order of EepromTable:
// Qz60413Type3, value 4, picks the fifth row. The index is not checked, so table must be one of
// the five enumerators.
const EepromTableInfo& TableInfo(EepromTable table) {
    return kTables[static_cast<std::size_t>(table)];
}

// The chip traits decide which chips have a default; a further default needs its own
// DefaultTemplate value and a case here.
const EepromTemplate* ChipDefaultTemplate(records::ChipType chipType) {
    switch (records::ChipTraitsOf(chipType).defaultTemplate) {
        case records::DefaultTemplate::None:
            break;
        case records::DefaultTemplate::Chip13:
            return &kChip13DefaultTemplate;
        case records::DefaultTemplate::Chip19:
            return &kChip19DefaultTemplate;
        case records::DefaultTemplate::Chip20:
            return &kChip20DefaultTemplate;
        case records::DefaultTemplate::Chip25:
            return &kChip25DefaultTemplate;
    }
    // Callers must test for this before dereferencing, since ApplyTemplate and ApplyFixedEntries
    // take a reference.
    return nullptr;
}

}  // namespace bridge
