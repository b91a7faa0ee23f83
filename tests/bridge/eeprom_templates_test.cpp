// Self-check of the configuration-memory templates and layouts: every field
// a layout names lies inside the 128 bytes on entries of the right kind, no
// two fields share a byte, and the chip defaults leave the identity to the
// settings.
#include "bridge/eeprom_templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bridge::EepromCharWidth;
using bridge::EepromTable;
using bridge::EepromTemplate;
using bridge::kEepromBytes;
using bridge::kEepromVariable;
using Entry = records::EepromLayoutEntry;

// Signed copy of the image size, so that Claim can compare it with the signed layout offsets
// without mixing signedness.
constexpr std::int32_t kImageEnd = static_cast<std::int32_t>(kEepromBytes);

struct TableCase {
    const char* name;
    EepromTable table;
    std::int32_t templateIndex;
    std::int32_t tableType;
    // Entry expected at the table's serial index position. It differs between tables: 0x05 for
    // StandardType1, 0x0C for Qz60413Normal and 0x03 for the rest.
    std::uint8_t serialIndex;
    char lastLetter;  // of the closing mark "QZ" or "QK"
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs each check below once per TableCase. The accessors look the table up through the parameter,
// so no test names a table itself, and Claim keeps the record of which bytes are taken.
class TableSelfCheck : public ::testing::TestWithParam<TableCase> {
  protected:
    const bridge::EepromTableInfo& info() const { return bridge::TableInfo(GetParam().table); }
    const EepromTemplate& entries() const { return *info().eepromTemplate; }
    std::int32_t layout(std::size_t entry) const { return info().layout[entry]; }
    std::int32_t width() const { return static_cast<std::int32_t>(info().charWidth); }

    // Marks the bytes [from, from + count) as taken by `what`, failing on a
    // byte outside the image or one some other field took already.
    void Claim(std::int32_t from, std::int32_t count, const std::string& what) {
        // The two ASSERTs come before the loop because they leave Claim early, so owner_ is never
        // indexed outside its bounds.
        ASSERT_GE(from, 0) << what;
        // The end is exclusive, so a one-byte field at 127 gives 128 and still passes.
        ASSERT_LE(from + count, kImageEnd) << what << " reaches past the image";
        for (std::int32_t i = from; i < from + count; ++i) {
            // EXPECT rather than ASSERT, so every shared byte is reported and not just the first.
            // The later field then becomes the owner, and a third claimant would be reported
            // against it.
            EXPECT_TRUE(owner_[i].empty()) << what << " and " << owner_[i] << " share byte " << i;
            owner_[i] = what;
        }
    }

    // Checks a string descriptor at its largest size: a length byte, a type byte, then maxChars
    // characters of width() bytes. With a width of 2, 10 characters claim 2 + 2 * 10 = 22 bytes.
    void ExpectDescriptor(std::size_t offsetEntry, std::size_t maxEntry, const std::string& what) {
        const std::int32_t offset = layout(offsetEntry);
        const std::int32_t maxChars = layout(maxEntry);
        Claim(offset, 2 + width() * maxChars, what);
        // The length depends on the string that is filled in, so the template has to leave it
        // open, while the type byte is the same for every string descriptor.
        EXPECT_EQ(entries()[offset], kEepromVariable) << what << " length byte";
        EXPECT_EQ(entries()[offset + 1], 0x03) << what << " type byte";
        for (std::int32_t c = 0; c < maxChars; ++c) {
            // Skips the two header bytes, then steps by the character width: for an offset of 40
            // and a width of 2, character 3 is at 40 + 2 + 6 = 48.
            const std::int32_t at = offset + 2 + c * width();
            EXPECT_EQ(entries()[at], kEepromVariable) << what << " character " << c;
            // UTF-16 characters are stored low byte first. The high byte is fixed at zero, so only
            // the low byte is left open.
            if (info().charWidth == EepromCharWidth::Utf16) {
                EXPECT_EQ(entries()[at + 1], 0x00) << what << " high byte of character " << c;
            }
        }
    }

    // An empty string means the byte is free. GoogleTest builds a new fixture for each test, so
    // claims do not carry over from one test or table to the next.
    std::array<std::string, kEepromBytes> owner_;
};

TEST_P(TableSelfCheck, EntriesAreBytesOrTheVariableMark) {
    for (std::size_t i = 0; i < kEepromBytes; ++i) {
        const std::int32_t e = entries()[i];
        EXPECT_TRUE(bridge::IsFixedEntry(e) || e == kEepromVariable) << "entry " << i << " = " << e;
    }
}

TEST_P(TableSelfCheck, IdsAreVariableAndIndexBytesFixed) {
    // The PID must follow the VID directly, because the loop below and the four-byte claim in the
    // next test reach both from vidOffset alone.
    EXPECT_EQ(layout(Entry::pidOffset), layout(Entry::vidOffset) + 2);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries()[layout(Entry::vidOffset) + i], kEepromVariable) << "ID byte " << i;
    }
    EXPECT_EQ(entries()[layout(Entry::manufacturerIndexOffset)], bridge::kIndexManufacturer);
    EXPECT_EQ(entries()[layout(Entry::productIndexOffset)], bridge::kIndexProduct);
    EXPECT_EQ(entries()[layout(Entry::serialIndexOffset)], GetParam().serialIndex);
}

// The order of the claims does not affect whether an overlap is found, only which of the two
// fields is named as the earlier owner.
TEST_P(TableSelfCheck, FieldsLieInTheImageWithoutSharingAByte) {
    Claim(layout(Entry::vidOffset), 4, "VID/PID");
    Claim(layout(Entry::manufacturerIndexOffset), 1, "manufacturer index");
    Claim(layout(Entry::productIndexOffset), 1, "product index");
    Claim(layout(Entry::serialIndexOffset), 1, "serial index");
    // An absent field holds a marker here, which must not be used as an offset.
    if (layout(Entry::flagByteOffset) != bridge::kNoEepromField) {
        Claim(layout(Entry::flagByteOffset), 1, "flag byte");
    }
    // This position is a constant shared by the tables and not a layout entry. Claiming it shows
    // that no string at full length runs over it.
    Claim(bridge::kOptionByteOffset, 1, "option byte");
    ExpectDescriptor(Entry::manufacturerOffset, Entry::manufacturerMaxChars, "manufacturer");
    ExpectDescriptor(Entry::productOffset, Entry::productMaxChars, "product");
    // A table without a serial string must also give it no room, so the two layout entries have to
    // be changed together.
    if (layout(Entry::serialOffset) == bridge::kNoEepromField) {
        EXPECT_EQ(layout(Entry::serialMaxChars), 0);
    } else {
        ExpectDescriptor(Entry::serialOffset, Entry::serialMaxChars, "serial");
    }
}

TEST_P(TableSelfCheck, FlagByteHoldsTheDriveIdentity) {
    const std::int32_t flag = layout(Entry::flagByteOffset);
    if (flag == bridge::kNoEepromField) {
        return;  // no flag byte, no Map to HDD String
    }
    EXPECT_EQ(entries()[flag], 0x00);
    // Map to HDD String writes 8 + 16 characters as the manufacturer string.
    EXPECT_GE(layout(Entry::manufacturerMaxChars), 24);
}

TEST_P(TableSelfCheck, SlotTypeAndClosingMark) {
    // Template index and table type are checked separately because neither follows from the other:
    // StandardType3 and Qz60413Type3 both have index 3, but types 3 and 2.
    EXPECT_EQ(info().templateIndex, GetParam().templateIndex);
    EXPECT_EQ(info().tableType, GetParam().tableType);
    EXPECT_EQ(entries()[126], 'Q');
    EXPECT_EQ(entries()[127], GetParam().lastLetter);
    // The option entry has to agree with optionBitsFromPanel: changing the flag without the
    // template, or the reverse, fails here.
    const std::int32_t option = entries()[bridge::kOptionByteOffset];
    EXPECT_EQ(option, info().optionBitsFromPanel ? bridge::kOptionType23 : 0x00);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tables, TableSelfCheck,
    ::testing::Values(TableCase{"StandardType1", EepromTable::StandardType1, 0, 1, 0x05, 'Z'},
                      TableCase{"StandardType2", EepromTable::StandardType2, 2, 2, 0x03, 'Z'},
                      TableCase{"StandardType3", EepromTable::StandardType3, 3, 3, 0x03, 'Z'},
                      TableCase{"Qz60413Normal", EepromTable::Qz60413Normal, 0, 1, 0x0C, 'K'},
                      TableCase{"Qz60413Type3", EepromTable::Qz60413Type3, 3, 2, 0x03, 'Z'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EepromTables, DeviceDescriptorLayoutsStartWithADeviceDescriptor) {
    // The first byte is the descriptor's own length, 0x12 or 18, which puts its last byte, the
    // configuration count, at entry 17.
    const std::array<std::int32_t, 8> head = {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40};
    for (const EepromTemplate* t :
         {&bridge::kStandardType1Template, &bridge::kQz60413NormalTemplate}) {
        EXPECT_TRUE(std::equal(head.begin(), head.end(), t->begin()));
        EXPECT_EQ((*t)[17], 0x01);  // one configuration
    }
}

// The chip defaults follow the Type 3 layout: every identity byte is left to
// the image, the descriptor types are fixed.
struct ChipCase {
    const char* name;
    records::ChipType chipType;
};

void PrintTo(const ChipCase& c, std::ostream* os) {
    *os << c.name;
}

class ChipDefaults : public ::testing::TestWithParam<ChipCase> {};

TEST_P(ChipDefaults, LeaveTheType3IdentityToTheImage) {
    const EepromTemplate* entries = bridge::ChipDefaultTemplate(GetParam().chipType);
    // Ends the test here if the chip has no template, since everything below dereferences the
    // pointer.
    ASSERT_NE(entries, nullptr);
    const auto& layout = bridge::TableInfo(EepromTable::StandardType3).layout;
    // Collects the positions that must be open, so that one loop can check them all. The first
    // four are given literally, the others come from the Type 3 layout.
    std::vector<std::int32_t> variable = {0, 1, 2, 3};
    for (std::size_t e : {Entry::manufacturerIndexOffset, Entry::productIndexOffset,
                          Entry::serialIndexOffset, Entry::flagByteOffset}) {
        variable.push_back(layout[e]);
    }
    for (std::size_t e : {Entry::manufacturerOffset, Entry::productOffset, Entry::serialOffset}) {
        variable.push_back(layout[e]);
        EXPECT_EQ((*entries)[layout[e] + 1], 0x03) << "type byte at " << layout[e] + 1;
        // Relies on each maximum length directly following its offset in the layout, and on one
        // byte per character. An offset of 20 with 10 characters adds 20 and then 22 to 31; the
        // type byte at 21 is checked as fixed above.
        for (std::int32_t c = 0; c < layout[e + 1]; ++c) {
            variable.push_back(layout[e] + 2 + c);
        }
    }
    for (std::int32_t at : variable) {
        EXPECT_EQ((*entries)[at], kEepromVariable) << "byte " << at;
    }
    for (std::int32_t e : *entries) {
        EXPECT_TRUE(bridge::IsFixedEntry(e) || e == kEepromVariable);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipDefaults,
                         ::testing::Values(ChipCase{"Chip13", records::kQzt857},
                                           ChipCase{"Chip19", records::kQzt845},
                                           ChipCase{"Chip20", records::kQzt939},
                                           ChipCase{"Chip25", records::kQzt949}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChipDefaults, OnlyTheFlashResidentChipsHaveOne) {
    // Goes through the whole range of chip types, so a template that appears for another chip
    // fails as well as one that is lost.
    for (std::size_t chip = 0; chip < records::kChipTypeCount; ++chip) {
        const auto type = static_cast<records::ChipType>(chip);
        const bool has = type == 13 || type == 19 || type == 20 || type == 25;
        EXPECT_EQ(bridge::ChipDefaultTemplate(type) != nullptr, has) << "chip type " << chip;
    }
}

}  // namespace
