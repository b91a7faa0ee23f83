// The settings panel's editing of the configuration-memory image, without a
// window: what typing, ticking and choosing a table do to the image, the
// edits and the controls, as a table of cases and a few sequences.
#include "bridge/eeprom_editing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using bridge::EepromCheck;
using bridge::EepromEdit;
using bridge::EepromEditor;
using bridge::EepromTable;

constexpr std::int32_t kStandard = 1;
constexpr std::int32_t kQz60413 = 2;
// Item indexes have a meaning only together with a family: index 1 is Type 2 in the standard
// family but Type 3 in the Qz60413 family.
constexpr std::int32_t kType1 = 0;
constexpr std::int32_t kType2 = 1;
constexpr std::int32_t kType3 = 2;
constexpr std::int32_t kNormal = 0;
constexpr std::int32_t kQzType3 = 1;
constexpr std::int32_t kNoSelection = -1;

// Puts MPSnAToZ back, whatever a test did to it.
class SnAToZ {
  public:
    explicit SnAToZ(bool on) { records::MPSnAToZ = on ? 1 : 0; }
    // The switch is global and outlives the test. It goes back to 0, not to the value found on
    // entry, so nested instances would end the outer one's setting early.
    ~SnAToZ() { records::MPSnAToZ = 0; }
    // A copy would have its own destructor and reset the global switch while the first object
    // still needs it.
    SnAToZ(const SnAToZ&) = delete;
    SnAToZ& operator=(const SnAToZ&) = delete;
};

// Stands in for the settings window: the tests change things through the editor and then read the
// result from the settings it was given, so both have to be the same pair throughout a test.
class Panel {
  public:
    // The change event runs last because it works from the family and the item together. Called
    // earlier, it would lay out the image for a mixture of the old and the new choice.
    void Choose(std::int32_t family, std::int32_t itemIndex) {
        editor.SetFamily(family);
        editor.SetTableItemIndex(itemIndex);
        editor.EEPROMTypeChange();
    }
    // Returns a copy, so the result stays valid after later edits. There is no range check: from +
    // count must not pass the end of the image.
    std::vector<std::uint8_t> Bytes(std::size_t from, std::size_t count) const {
        return {settings.EepromImage.begin() + from, settings.EepromImage.begin() + from + count};
    }
    // Taking the messages also removes them, so a second call reports only what has come up since
    // the first.
    std::vector<std::string> Messages() { return editor.TakeMessages(); }

    // Declared before the editor because members are built in this order and the editor is
    // constructed from it.
    records::ProductionSettings settings;
    EepromEditor editor{settings};
};

// In the wide form each character is followed by a zero byte, which is UTF-16 with the low byte
// first. That holds for plain ASCII only, which is what these tests use.
std::vector<std::uint8_t> Chars(const std::string& text, bool wide) {
    std::vector<std::uint8_t> bytes;
    for (char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        if (wide) {
            bytes.push_back(0);
        }
    }
    return bytes;
}

std::vector<std::uint8_t> Concat(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// ---------------------------------------------------------------------------
// The edits as a table: a table, then texts typed in order, then the bytes
// expected from an offset.

struct Typed {
    EepromEdit edit;
    std::string text;
};

struct EditCase {
    const char* name;
    std::int32_t family;
    std::int32_t itemIndex;
    std::vector<Typed> typed;
    // Counts from the start of the image. Only as many bytes as expected holds are compared, so
    // several cases add bytes behind the string to show that its neighbour was not overwritten.
    std::size_t offset;
    std::vector<std::uint8_t> expected;
};

// Found by GoogleTest through the parameter's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class EditRule : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditRule, WritesTheImage) {
    // Each case gets a fresh panel, so the texts typed by one case are not rewritten into the
    // image of the next.
    Panel panel;
    const EditCase& c = GetParam();
    panel.Choose(c.family, c.itemIndex);
    for (const Typed& t : c.typed) {
        panel.editor.SetText(t.edit, t.text);
    }
    EXPECT_EQ(panel.Bytes(c.offset, c.expected.size()), c.expected);
    // Cutting an overlong text is silent: these cases include several cuts, and none of them may
    // leave a message.
    EXPECT_TRUE(panel.Messages().empty());
}

const std::string k25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
const std::string k40(40, 'x');
// The standard tables accept only hexadecimal characters in a serial number, so the overlong text
// for them consists of C. The x in k40 would be refused there, but the Qz60413 tables take it.
const std::string kHex40(40, 'C');

// A string starts with a length byte and the type byte 0x03. The length is 2 + 2 x characters even
// in the layouts that store one byte per character: ACME gives 2 + 8 = 0x0A either way. Cuts
// follow the same sum, so 18 characters give 38, 30 give 62 and 31 give 64. An emptied string has
// length 4 and zeroed characters, while the null marker sets length 4 and leaves the old
// characters standing. The vendor part is padded with blanks to 8 characters, so the product part
// starts at the ninth.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditRule,
    ::testing::Values(
        EditCase{"Type3ManufacturerOneBytePerChar",
                 kStandard,
                 kType3,
                 {{EepromEdit::StringA, "ACME"}},
                 12,
                 {0x0A, 0x03, 'A', 'C', 'M', 'E', 0x00}},
        EditCase{"Type2ManufacturerUtf16",
                 kStandard,
                 kType2,
                 {{EepromEdit::StringA, "ACME"}},
                 12,
                 {0x0A, 0x03, 'A', 0, 'C', 0, 'M', 0, 'E', 0, 0}},
        EditCase{"EmptiedManufacturerHasLength4",
                 kStandard,
                 kType3,
                 {{EepromEdit::StringA, "ACME"}, {EepromEdit::StringA, ""}},
                 12,
                 {0x04, 0x03, 0, 0, 0, 0}},
        EditCase{"NullMarkerChangesOnlyTheLengthByte",
                 kStandard,
                 kType2,
                 {{EepromEdit::StringB, "Disk"}, {EepromEdit::StringB, "<<<< NULL >>>>"}},
                 52,
                 {0x04, 0x03, 'D', 0, 'i', 0, 's', 0, 'k', 0}},
        EditCase{"Type2ManufacturerCutTo18",
                 kStandard,
                 kType2,
                 {{EepromEdit::StringA, k25}},
                 12,
                 Concat({{38, 0x03}, Chars(k25.substr(0, 18), true), {0, 0, 0x00, 0x03}})},
        EditCase{"Type1ProductAt64",
                 kStandard,
                 kType1,
                 {{EepromEdit::StringB, "Disk"}},
                 64,
                 {0x0A, 0x03, 'D', 0, 'i', 0, 's', 0, 'k', 0}},
        EditCase{"Type2SerialAt96",
                 kStandard,
                 kType2,
                 {{EepromEdit::String3, "00aF"}},
                 96,
                 {0x0A, 0x03, '0', 0, '0', 0, 'a', 0, 'F', 0}},
        EditCase{"Type3SerialCutTo30",
                 kStandard,
                 kType3,
                 {{EepromEdit::String3, kHex40.substr(0, 31)}},
                 84,
                 Concat({{62, 0x03}, Chars(kHex40.substr(0, 30), false), {0x00}})},
        EditCase{"Qz60413Type3TakesAll31",
                 kQz60413,
                 kQzType3,
                 {{EepromEdit::String3, k40}},
                 84,
                 Concat({{64, 0x03}, Chars(k40.substr(0, 31), false), {0x00}})},
        EditCase{"Qz60413NormalSerialAt88",
                 kQz60413,
                 kNormal,
                 {{EepromEdit::String3, "xyz-"}},
                 88,
                 {0x0A, 0x03, 'x', 'y', 'z', '-', 0}},
        EditCase{"VendorIdLowByteFirst",
                 kStandard,
                 kType3,
                 {{EepromEdit::VendorId, "1F3C"}},
                 0,
                 {0x3C, 0x1F, 0x00, 0x00}},
        EditCase{"ProductIdBehindTheVendorId",
                 kStandard,
                 kType1,
                 {{EepromEdit::VendorId, "4a7"}, {EepromEdit::ProductId, "6A21"}},
                 8,
                 {0xA7, 0x04, 0x21, 0x6A}},
        EditCase{"EmptiedIdIsZero",
                 kQz60413,
                 kNormal,
                 {{EepromEdit::VendorId, "1F3C"}, {EepromEdit::VendorId, ""}},
                 8,
                 {0x00, 0x00}},
        EditCase{"LongIdIsCutTo4",
                 kStandard,
                 kType2,
                 {{EepromEdit::ProductId, "6A21FF"}},
                 2,
                 {0x21, 0x6A}},
        // The drive-identity parts outside the Type 3 layouts: the 24
        // characters are cut to the manufacturer string's room, and the
        // product string behind it stays whole.
        EditCase{"HddPartsInType1StayOutOfTheProduct",
                 kStandard,
                 kType1,
                 {{EepromEdit::StringB, "Disk"}, {EepromEdit::VendorStr, "AB"}},
                 20,
                 Concat({{44, 0x03},
                         Chars("AB      ", true),
                         std::vector<std::uint8_t>(26, 0),
                         {0x0A, 0x03, 'D', 0}})},
        EditCase{"HddPartsInType2StayOutOfTheProduct",
                 kStandard,
                 kType2,
                 {{EepromEdit::StringB, "Disk"}, {EepromEdit::ProdStr, "DISK"}},
                 12,
                 Concat({{38, 0x03},
                         Chars("        DISK", true),
                         std::vector<std::uint8_t>(12, 0),
                         {0, 0},  // the 19th slot, which the layout leaves unused
                         {0x0A, 0x03, 'D', 0}})},
        EditCase{"HddPartsInQz60413NormalKeep22",
                 kQz60413,
                 kNormal,
                 {{EepromEdit::VendorStr, "AB"}},
                 24,
                 Concat({{46, 0x03},
                         Chars("AB      ", false),
                         std::vector<std::uint8_t>(14, 0),
                         {0x00, 0x00}})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Table changes

TEST(TableChange, ClearsWhatTheLastTableLeft) {
    Panel panel;
    panel.Choose(kStandard, kType3);
    panel.editor.SetText(EepromEdit::StringA, "ACME");
    // Type 3 keeps the manufacturer string at byte 12 and Type 1 at byte 20. The change has to
    // clear the old place and write the kept text at the new one, now with two bytes per
    // character.
    panel.Choose(kStandard, kType1);
    EXPECT_EQ(panel.Bytes(12, 2), (std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_EQ(panel.Bytes(20, 4), (std::vector<std::uint8_t>{0x0A, 0x03, 'A', 0x00}));
}

TEST(TableChange, AnEmptyEditKeepsLengthZero) {
    Panel panel;
    panel.Choose(kStandard, kType3);
    panel.editor.SetText(EepromEdit::StringA, "ACME");
    panel.editor.SetText(EepromEdit::StringA, "");
    // Choosing the same table again still rebuilds the image. Typing an empty text gives length 4,
    // but the rebuild skips empty texts, so the length byte ends at 0 with the type byte behind
    // it.
    panel.Choose(kStandard, kType3);
    EXPECT_EQ(panel.Bytes(12, 3), (std::vector<std::uint8_t>{0x00, 0x03, 0x00}));
}

TEST(TableChange, Type1HasNoSerialDescriptor) {
    Panel panel;
    panel.Choose(kStandard, kType1);
    // The whole image is compared, since a stray serial write could land anywhere in it.
    const bridge::EepromImage before = panel.settings.EepromImage;
    panel.editor.SetText(EepromEdit::String3, "0123456789");
    // The null marker takes a path of its own that touches only the length byte, so it needs the
    // same guard as ordinary text.
    panel.editor.SetText(EepromEdit::String3, "<<<< NULL >>>>");
    EXPECT_EQ(panel.settings.EepromImage, before);
    EXPECT_EQ(panel.editor.Text(EepromEdit::String3), "<<<< NULL >>>>");
    // An offset of 0 marks the missing serial string. Used as a real position it would send the
    // writes to the first bytes of the image.
    EXPECT_EQ(panel.settings.EepromLayout[records::EepromLayoutEntry::serialOffset], 0);
}

TEST(TableChange, RewritesTheTextsAtTheNewLayoutAndCutsThem) {
    Panel panel;
    panel.Choose(kStandard, kType3);
    panel.editor.SetText(EepromEdit::StringA, std::string(30, 'M'));
    panel.editor.SetText(EepromEdit::VendorId, "1F3C");
    panel.Choose(kStandard, kType2);
    // The text in the edit is cut too, not just the bytes, so the edit and the image agree: 18
    // characters give the length 2 + 36 = 38 below.
    EXPECT_EQ(panel.editor.Text(EepromEdit::StringA), std::string(18, 'M'));
    EXPECT_EQ(panel.Bytes(0, 2), (std::vector<std::uint8_t>{0x3C, 0x1F}));
    EXPECT_EQ(panel.Bytes(12, 4), (std::vector<std::uint8_t>{38, 0x03, 'M', 0x00}));
    // No product text was ever typed, so its string at byte 52 keeps length 0 and only the type
    // byte is set.
    EXPECT_EQ(panel.Bytes(52, 2), (std::vector<std::uint8_t>{0x00, 0x03}));
}

TEST(TableChange, NoSelectionKeepsTheTableInUse) {
    Panel panel;
    panel.Choose(kStandard, kType2);
    panel.editor.SetText(EepromEdit::VendorId, "1F3C");
    panel.editor.SetText(EepromEdit::StringA, "ACME");
    // With nothing selected and the family unchanged, the table in use stays, but the change still
    // runs and has to write the typed texts again.
    panel.Choose(kStandard, kNoSelection);
    EXPECT_EQ(panel.editor.TableInUse(), EepromTable::StandardType2);
    // The template index is not the item index: Type 2 is item 1 in its list but template 2.
    EXPECT_EQ(panel.editor.TemplateIndex(), 2);
    EXPECT_EQ(panel.settings.TableType, 2);
    // The bytes between the vendor ID and the manufacturer string come from the table itself, so
    // this also shows that the rebuild started from the Type 2 template. Bytes 12 and 13 are the
    // head of ACME.
    EXPECT_EQ(panel.Bytes(0, 14), (std::vector<std::uint8_t>{0x3C, 0x1F, 0, 0, 0, 0, 0x0A, 0x0B,
                                                             0x03, 0x01, 0x00, 0x00, 0x0A, 0x03}));
}

TEST(TableChange, NoSelectionInTheOtherFamilyTakesItsFirstTable) {
    Panel panel;
    panel.Choose(kQz60413, kQzType3);
    // The table in use belongs to the family just left and cannot be kept, so the first table of
    // the new family is taken.
    panel.Choose(kStandard, kNoSelection);
    EXPECT_EQ(panel.editor.TableInUse(), EepromTable::StandardType1);
    panel.Choose(kStandard, kType3);
    // Index 2 is valid in the standard family but has no table in this one, so it is treated like
    // no selection instead of being used to look up a table.
    panel.Choose(kQz60413, 2);  // a list of the other family left in place
    EXPECT_EQ(panel.editor.TableInUse(), EepromTable::Qz60413Normal);
    EXPECT_EQ(panel.settings.EepromImage[127], 'K');
}

TEST(TableChange, ShowsTheControlsOfTheTable) {
    Panel panel;
    panel.Choose(kStandard, kType1);
    // The flags are copied, so this set still describes Type 1 after the next table is chosen.
    const bridge::EepromPanelFlags type1 = panel.editor.Flags();
    // Type 1 has no serial string, so the serial panel is hidden and the box that maps the
    // manufacturer text to the serial number is offered instead.
    EXPECT_FALSE(type1.panel4Visible);
    EXPECT_TRUE(type1.strA2SnChkVisible);
    EXPECT_TRUE(type1.strA2SnChkAtHddPlace);
    EXPECT_FALSE(type1.strA2DiskStrChkVisible);
    panel.Choose(kStandard, kType3);
    const bridge::EepromPanelFlags type3 = panel.editor.Flags();
    EXPECT_TRUE(type3.panel4Visible);
    EXPECT_TRUE(type3.string3EditVisible && type3.string3EditEnabled && type3.str3AutoIncVisible);
    EXPECT_TRUE(type3.strA2DiskStrChkVisible);
    EXPECT_FALSE(type3.strA2SnChkVisible);  // the two boxes share one place
    panel.Choose(kQz60413, kNormal);
    EXPECT_FALSE(panel.editor.Flags().strA2DiskStrChkVisible);
    EXPECT_FALSE(panel.editor.Flags().enableUsbFirstVisible);
}

// ---------------------------------------------------------------------------
// Serial content and the key filter

TEST(SerialContent, RefusedTextLeavesTheImageAndShowsTheMessage) {
    Panel panel;
    panel.Choose(kStandard, kType2);
    panel.editor.SetText(EepromEdit::String3, "12AB");
    const bridge::EepromImage before = panel.settings.EepromImage;
    // The hyphen is not hexadecimal, so the whole text is refused. The edit keeps showing 12-4
    // while the image still holds 12AB, which means the two can differ after a refusal.
    panel.editor.SetText(EepromEdit::String3, "12-4");
    EXPECT_EQ(panel.settings.EepromImage, before);
    EXPECT_EQ(panel.editor.Text(EepromEdit::String3), "12-4");
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{std::string(bridge::kSerialContentError)});
}

TEST(SerialContent, AllLettersWithMPSnAToZ) {
    // Declared before the panel, so the switch is on for the panel's whole life and is reset only
    // after the panel is gone.
    const SnAToZ aToZ(true);
    Panel panel;
    panel.Choose(kStandard, kType3);
    // X, Y and Z are not hexadecimal and would be refused as in the test above if the switch were
    // off.
    panel.editor.SetText(EepromEdit::String3, "XYZ9");
    EXPECT_EQ(panel.Bytes(84, 6), (std::vector<std::uint8_t>{0x0A, 0x03, 'X', 'Y', 'Z', '9'}));
    EXPECT_TRUE(panel.Messages().empty());
}

TEST(SerialContent, CutTextPutsTheCaretBeforeTheLastCharacter) {
    Panel panel;
    panel.Choose(kStandard, kType2);
    panel.editor.SetText(EepromEdit::StringA, k25);
    EXPECT_EQ(panel.editor.Text(EepromEdit::StringA), k25.substr(0, 18));
    // The caret request is taken here, before the second edit. Left in place, it could be mistaken
    // for one made by the cut at the end of the test.
    const auto caret = panel.editor.TakeCaret();
    ASSERT_TRUE(caret.has_value());
    EXPECT_EQ(caret->edit, EepromEdit::StringA);
    // The text was cut to 18 characters, so the caret stands at 17, one before the end.
    EXPECT_EQ(caret->position, 17u);
    panel.Choose(kQz60413, kNormal);
    panel.editor.SetText(EepromEdit::StringB, k40);
    // The Qz60413 Normal product string is cut to 22 characters, but this family's cut asks for no
    // caret move.
    EXPECT_EQ(panel.editor.Text(EepromEdit::StringB).size(), 22u);
    EXPECT_FALSE(panel.editor.TakeCaret().has_value());
}

TEST(KeyFilter, PassesHexDigitsAndControlsUpperCasesAndDropsTheRest) {
    struct Case {
        char key;
        char hexOnly;
        char allLetters;
    };
    // A result of 0 means that the key is dropped. Control characters such as Enter, Backspace and
    // Ctrl+C pass in both modes, or editing would stop working. 0x7F is not among them. 0xE4 is
    // negative where char is signed, so a plain comparison with the blank would take it for a
    // control character; it has to be dropped as well.
    const std::vector<Case> cases = {
        {'0', '0', '0'},
        {'9', '9', '9'},
        {'A', 'A', 'A'},
        {'F', 'F', 'F'},
        {'a', 'A', 'A'},
        {'f', 'F', 'F'},
        {'g', 0, 'G'},
        {'G', 0, 'G'},
        {'z', 0, 'Z'},
        {'-', 0, 0},
        {' ', 0, 0},
        {'~', 0, 0},
        {'\r', '\r', '\r'},
        {'\b', '\b', '\b'},
        {'\x03', '\x03', '\x03'},
        {'\x7F', 0, 0},
        {static_cast<char>(0xE4), 0, 0},
    };
    for (const Case& c : cases) {
        // The key is printed as a number because control characters would be unreadable in the
        // failure message.
        EXPECT_EQ(bridge::StringAEditKeyPress(c.key, false), c.hexOnly) << int(c.key);
        EXPECT_EQ(bridge::StringAEditKeyPress(c.key, true), c.allLetters) << int(c.key);
    }
}

TEST(UsbIdText, HexadecimalUpToFourDigits) {
    struct Case {
        std::string text;
        bool ok;
        std::uint16_t value;
    };
    // The parser is stricter than the usual library conversions, which skip leading blanks and
    // accept a sign or a 0x prefix. Five digits are refused here, although typing six into the
    // edit works, because SetText cuts to four before the text is parsed. An empty text is valid
    // and means 0.
    const std::vector<Case> cases = {
        {"", true, 0},          {"0", true, 0},   {"4A7", true, 0x04A7}, {"ffff", true, 0xFFFF},
        {"1f3C", true, 0x1F3C}, {"G1", false, 0}, {"0x12", false, 0},    {"12345", false, 0},
        {" 12", false, 0},      {"-1", false, 0},
    };
    for (const Case& c : cases) {
        // A start value that none of the accepted texts stands for, so an empty text has to write
        // its 0 and cannot pass by leaving the variable alone.
        std::uint16_t value = 0xBEEF;
        EXPECT_EQ(bridge::ParseUsbIdText(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(UsbIdText, NotHexadecimalKeepsThePreviousValue) {
    Panel panel;
    panel.Choose(kStandard, kType3);
    panel.editor.SetText(EepromEdit::VendorId, "1F3C");
    // The message shows the text with 0x in front, although the prefix was not typed and would
    // itself be refused as input.
    panel.editor.SetText(EepromEdit::VendorId, "1F3G");
    EXPECT_EQ(panel.Bytes(0, 2), (std::vector<std::uint8_t>{0x3C, 0x1F}));
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{"'0x1F3G' is not a valid integer value"});
}

// ---------------------------------------------------------------------------
// Map to S/N

TEST(MapToSerial, TickingSetsTheIndexBytesAndUpperCasesTheText) {
    Panel panel;
    panel.Choose(kStandard, kType1);
    panel.editor.SetText(EepromEdit::StringA, "00ab12cd");
    // Ticking makes the manufacturer string serve as the serial number: the serial index at byte
    // 16 becomes 0x0A, the value the manufacturer index at byte 14 held, and that index becomes
    // 0x01. The text is converted to upper case and written again, with the length 2 + 2 x 8 = 18.
    panel.editor.SetChecked(EepromCheck::MapToSerial, true);
    EXPECT_EQ(panel.editor.Text(EepromEdit::StringA), "00AB12CD");
    EXPECT_EQ(panel.settings.EepromImage[14], 0x01);
    EXPECT_EQ(panel.settings.EepromImage[16], 0x0A);
    EXPECT_EQ(panel.Bytes(20, 8), (std::vector<std::uint8_t>{18, 0x03, '0', 0, '0', 0, 'A', 0}));
    EXPECT_TRUE(panel.editor.Flags().stringAKeyFilter);
    EXPECT_TRUE(panel.editor.Flags().strAAutoIncVisible);
    // Unticking has to restore both index bytes. With only one put back, the manufacturer and
    // serial indexes would not match the table again.
    panel.editor.SetChecked(EepromCheck::MapToSerial, false);
    EXPECT_EQ(panel.settings.EepromImage[14], 0x0A);
    EXPECT_EQ(panel.settings.EepromImage[16], 0x05);
    EXPECT_FALSE(panel.editor.Flags().stringAKeyFilter);
}

TEST(MapToSerial, StopsAtTheFirstNonHexCharacter) {
    Panel panel;
    panel.Choose(kStandard, kType1);
    panel.editor.SetText(EepromEdit::StringA, "ab-cd");
    // The conversion runs from left to right and ends at the hyphen, so ab is already in upper
    // case and cd is not. What was converted stays converted although the text is then refused.
    panel.editor.SetChecked(EepromCheck::MapToSerial, true);
    EXPECT_EQ(panel.editor.Text(EepromEdit::StringA), "AB-cd");
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{std::string(bridge::kSerialContentError)});
    // While ticked, the manufacturer edit takes serial numbers only.
    panel.editor.SetText(EepromEdit::StringA, "Quazent");
    EXPECT_EQ(panel.Messages(), std::vector<std::string>{std::string(bridge::kSerialContentError)});
    // Five characters give 2 + 2 x 5 = 12. The seven of the refused text would have given 16.
    EXPECT_EQ(panel.Bytes(20, 2), (std::vector<std::uint8_t>{12, 0x03}));  // "ab-cd" written before
}

TEST(MapToSerial, HasNoHoldInType3OrTheOtherFamily) {
    Panel panel;
    panel.Choose(kStandard, kType1);
    panel.editor.SetChecked(EepromCheck::MapToSerial, true);
    // The tick is not cleared by leaving Type 1, but it has no effect here: ordinary text is
    // accepted, with the length 2 + 2 x 7 = 16.
    panel.Choose(kStandard, kType3);
    panel.editor.SetText(EepromEdit::StringA, "Quazent");
    EXPECT_TRUE(panel.Messages().empty());
    EXPECT_EQ(panel.Bytes(12, 3), (std::vector<std::uint8_t>{16, 0x03, 'Q'}));
    panel.Choose(kStandard, kType1);
    // Back in Type 1 the remembered tick applies again without having been set a second time.
    EXPECT_TRUE(panel.editor.Flags().stringAKeyFilter);
    // Discards whatever the return to Type 1 reported, since the text now in the edit is not a
    // serial number. That report is not under test.
    panel.Messages();
    panel.Choose(kQz60413, kNormal);
    EXPECT_FALSE(panel.editor.Flags().stringAKeyFilter);
}

// ---------------------------------------------------------------------------
// Map to HDD String

TEST(MapToHdd, TwoPartsMakeThe24CharacterManufacturerString) {
    Panel panel;
    panel.Choose(kStandard, kType3);
    panel.editor.SetChecked(EepromCheck::MapToHddString, true);
    panel.editor.SetText(EepromEdit::VendorStr, "AB");
    panel.editor.SetText(EepromEdit::ProdStr, "DISK");
    // The drive identity is always 24 characters long here, so the length is 2 + 2 x 24 = 0x32
    // however little was typed. AB is padded with blanks to 8, DISK fills 4 of the remaining 16,
    // and zeros take the other 12. The two zeros at the end show that nothing was written behind
    // it.
    EXPECT_EQ(panel.Bytes(12, 28), Concat({{0x32, 0x03},
                                           Chars("AB      DISK", false),
                                           std::vector<std::uint8_t>(12, 0),
                                           {0x00, 0x00}}));
    // The edit gets the joined text without the zero fill, so its length does not tell the length
    // stored in the image.
    EXPECT_EQ(panel.editor.Text(EepromEdit::StringA), "AB      DISK");
    // The index bytes swap roles as with the serial mapping, but at the Type 3 positions: byte 6
    // goes from 0x0A to 0x01 and byte 10 from 0x00 to 0x0A.
    EXPECT_EQ(panel.settings.EepromImage[6], 0x01);
    EXPECT_EQ(panel.settings.EepromImage[10], 0x0A);
    EXPECT_TRUE(panel.editor.Flags().hddPartsVisible);
    EXPECT_FALSE(panel.editor.Flags().stringAEditVisible);
}

TEST(MapToHdd, TickingSplitsTheManufacturerText) {
    Panel panel;
    panel.Choose(kStandard, kType3);
    panel.editor.SetText(EepromEdit::StringA, "WDC     WD5000AAKX-001CA0");
    // The split is by position, not at a blank: the first 8 characters, padding included, go to
    // the vendor part and the next 16 to the product part. The text has 25 characters, so its last
    // 0 is lost, and the manufacturer text is rewritten from the two parts.
    panel.editor.SetChecked(EepromCheck::MapToHddString, true);
    EXPECT_EQ(panel.editor.Text(EepromEdit::VendorStr), "WDC     ");
    EXPECT_EQ(panel.editor.Text(EepromEdit::ProdStr), "WD5000AAKX-001CA");
    EXPECT_EQ(panel.Bytes(12, 2), (std::vector<std::uint8_t>{0x32, 0x03}));
    EXPECT_EQ(panel.editor.Text(EepromEdit::StringA), "WDC     WD5000AAKX-001CA");
}

TEST(MapToHdd, SurvivesATableChangeAsFlagAndIndex) {
    Panel panel;
    panel.Choose(kStandard, kType3);
    panel.editor.SetChecked(EepromCheck::MapToHddString, true);
    panel.editor.SetText(EepromEdit::VendorStr, "AB");
    // The rebuild starts from the table's template, which holds the unmapped index values, so the
    // ticked state has to be applied once more afterwards.
    panel.Choose(kStandard, kType3);
    EXPECT_EQ(panel.settings.EepromImage[6], 0x01);
    EXPECT_EQ(panel.settings.EepromImage[10], 0x0A);
}

TEST(MapToHdd, APartHoldsTheNullMarkerOnlyWithTheOther) {
    Panel panel;
    panel.Choose(kStandard, kType3);
    panel.editor.SetChecked(EepromCheck::MapToHddString, true);
    panel.editor.SetText(EepromEdit::VendorStr, "AB");
    // The vendor part still holds AB, so the string exists and keeps its 24 characters; a marker
    // in one half has no meaning then.
    panel.editor.SetText(EepromEdit::ProdStr, "<<<< NULL >>>>");
    EXPECT_EQ(panel.editor.Text(EepromEdit::ProdStr), "");  // alone it is emptied
    EXPECT_EQ(panel.Bytes(12, 2), (std::vector<std::uint8_t>{0x32, 0x03}));
    // Both null (as a settings file can leave them): no drive identity.
    panel.editor.PresetText(EepromEdit::VendorStr, "<<<< NULL >>>>");
    // PresetText only fills the vendor edit, so it is this call that finds both parts null. Only
    // the length byte changes, to 4, and the A and B written earlier stay in the image.
    panel.editor.SetText(EepromEdit::ProdStr, "<<<< NULL >>>>");
    EXPECT_EQ(panel.editor.Text(EepromEdit::ProdStr), "<<<< NULL >>>>");
    EXPECT_EQ(panel.Bytes(12, 4), (std::vector<std::uint8_t>{0x04, 0x03, 'A', 'B'}));
}

TEST(MapToHdd, UntickingJoinsThePartsIntoTheManufacturerEdit) {
    Panel panel;
    panel.Choose(kStandard, kType3);
    panel.editor.SetChecked(EepromCheck::MapToHddString, true);
    panel.editor.SetText(EepromEdit::VendorStr, "<<<< NULL >>>>");
    panel.editor.SetText(EepromEdit::ProdStr, "DISK");
    // The vendor part counts as 8 blanks, so DISK keeps its position in the joined text. Without
    // the zero fill that is 12 characters, and the length becomes 2 + 2 x 12 = 26.
    panel.editor.SetChecked(EepromCheck::MapToHddString, false);
    EXPECT_EQ(panel.editor.Text(EepromEdit::StringA), "        DISK");
    EXPECT_EQ(panel.Bytes(12, 3), (std::vector<std::uint8_t>{26, 0x03, ' '}));
    EXPECT_EQ(panel.settings.EepromImage[6], 0x0A);
    EXPECT_EQ(panel.settings.EepromImage[10], 0x00);
    EXPECT_TRUE(panel.editor.Flags().stringAEditVisible);
}

TEST(ProductIndex, FollowsFromHddSerialAndTheProductText) {
    Panel panel;
    panel.Choose(kStandard, kType2);
    // The index at byte 7 is 0x02 only when the product text is empty and the product does not
    // come from the drive. Either one alone is enough for 0x0B, which the two later calls show one
    // at a time.
    panel.editor.ApplyProductIndex(false);
    EXPECT_EQ(panel.settings.EepromImage[7], 0x02);
    panel.editor.ApplyProductIndex(true);
    EXPECT_EQ(panel.settings.EepromImage[7], 0x0B);
    panel.editor.SetText(EepromEdit::StringB, "Disk");
    panel.editor.ApplyProductIndex(false);
    EXPECT_EQ(panel.settings.EepromImage[7], 0x0B);
}

}  // namespace
