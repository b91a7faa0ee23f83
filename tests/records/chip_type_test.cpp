// Self-check of the chip number table: every code has a printable number that
// the product identifier can be built from.
#include "records/chip_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using records::ChipNumberTable;

// Checks the table that turns a chip type code into its printable number, the lookup in front of
// it, and the packing of type and revision into one 16-bit word. Code 0 reads "No", and the lookup
// gives the same text for a code past the end, so a caller gets printable text for any byte. The
// other codes hold exactly three digits.
TEST(ChipNumberTable, CodeZeroIsNoChip) {
    EXPECT_EQ(ChipNumberTable[records::kChipNone], "No");
}

TEST(ChipNumberTable, EveryOtherCodeHasThreeDigits) {
    for (std::size_t chipType = 1; chipType < records::kChipTypeCount; ++chipType) {
        const auto number = ChipNumberTable[chipType];
        EXPECT_EQ(number.size(), 3u) << "chip type " << chipType;
        // isdigit is undefined for negative values, which a plain char can have, hence the cast to
        // unsigned char.
        EXPECT_TRUE(std::all_of(number.begin(), number.end(),
                                [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            << "chip type " << chipType << ": " << number;
        EXPECT_LE(number.size(), records::kChipNumberMaxChars);
    }
}

// Numbers are not unique: 412 and 413 each belong to two codes here, so a number alone does not
// lead back to one code.
TEST(ChipNumberTable, NamedCodesSitAtTheirNumbers) {
    struct Row {
        records::ChipType chipType;
        std::string_view number;
    };
    // One code of each family, and the ends of the table.
    constexpr Row kRows[] = {
        {records::kQzt412, "412"},    {records::kQzt416E, "416"}, {records::kQzt287, "287"},
        {records::kQzt629, "629"},    {records::kQzt857, "857"},  {records::kQzt414A3, "414"},
        {records::kQzt706, "706"},    {records::kQzt939, "939"},  {records::kQzt925, "925"},
        {records::kQzt949, "949"},    {records::kQzt413, "413"},  {records::kLegacy415, "415"},
        {records::kLegacy412, "412"}, {records::kQzt413B, "413"},
    };
    for (const Row& row : kRows) {
        EXPECT_EQ(ChipNumberTable[row.chipType], row.number) << "chip type " << int(row.chipType);
    }
}

// 31 is the last code in the table, 32 the first one outside and 255 the largest byte.
TEST(ChipNumberTable, CodesOutsideTheTableReadAsNoChip) {
    EXPECT_EQ(records::ChipNumberOf(31), "413");
    EXPECT_EQ(records::ChipNumberOf(32), "No");
    EXPECT_EQ(records::ChipNumberOf(255), "No");
}

// Type 8 with revision 0xFF gives 0xFF08, so a revision with its top bit set must not spill or
// change sign. Taken apart, 0xD101 gives type 0x01 and revision 0xD1.
TEST(ChipAndRevision, TypeInTheLowByteRevisionInTheHighByte) {
    constexpr std::uint16_t packed = records::MakeChipAndRevision(records::kQzt416, 4);
    // Checked at compile time, so the packing function has to stay usable in constant expressions.
    static_assert(packed == 0x0404);
    EXPECT_EQ(records::MakeChipAndRevision(records::kQzt287, 0xFF), 0xFF08);
    EXPECT_EQ(records::ChipTypePart(0xD101), records::kQzt412);
    EXPECT_EQ(records::RevisionPart(0xD101), 0xD1);
}

}  // namespace
