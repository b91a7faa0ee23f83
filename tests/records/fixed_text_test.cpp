/*
 * Checks the helpers that copy text into character fields of fixed size and read it back. CopyText
 * keeps the last byte for a NUL, while CopyFixedWidth may use each byte, so FieldText has to stop
 * at the first NUL or at the end of the field, whichever comes first. Both copies clear the rest
 * of the field and report whether the whole text fitted. CopyTextIfFits changes nothing when the
 * text is too long.
 */
#include "records/fixed_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace records {
namespace {

// Exact-size heap blocks, so that AddressSanitizer sees any byte past the end.
std::span<char> HeapField(std::unique_ptr<char[]>& block, std::size_t size) {
    // The caller's pointer owns the bytes. A second call with the same pointer frees the old
    // block, and spans into it dangle.
    block = std::make_unique<char[]>(size);
    // make_unique leaves zeros, which would hide a byte the copy forgot to clear, so the block is
    // filled with a visible character.
    std::fill_n(block.get(), size, '#');
    return {block.get(), size};
}

TEST(FixedText, CopyTextCutsToOneLessThanTheFieldAndTerminates) {
    struct Case {
        std::size_t fieldSize;
        std::string text;
        std::string kept;
        bool fit;
    };
    const std::string longValue(2047, 'v');  // the longest INI value
    const Case cases[] = {
        {8, "", "", true},
        {8, "abc", "abc", true},
        {8, "1234567", "1234567", true},
        {8, "12345678", "1234567", false},
        {10, longValue, std::string(9, 'v'), false},
        {1, "x", "", false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<char[]> block;
        std::span<char> field = HeapField(block, c.fieldSize);
        EXPECT_EQ(CopyText(field, c.text), c.fit) << c.text.size();
        EXPECT_EQ(FieldText(field), c.kept);
        // Covers the terminator and the padding: for "abc" in 8 bytes these are bytes 3 to 7.
        for (std::size_t i = c.kept.size(); i < c.fieldSize; ++i) {
            EXPECT_EQ(field[i], '\0') << "byte " << i << " of " << c.fieldSize;
        }
    }
}

TEST(FixedText, ShorterTextClearsWhatALongerOneLeft) {
    char field[16];
    CopyText(field, "a long old text");
    CopyText(field, "new");
    EXPECT_EQ(FieldText(field), "new");
    // Compares all 16 bytes. The old text has 15 characters, so writing just "new" and one NUL
    // would leave its tail behind the terminator.
    EXPECT_EQ(std::string(field, sizeof field), std::string("new") + std::string(13, '\0'));
}

TEST(FixedText, FixedWidthFieldUsesEveryByteAndIsReadWithoutTerminator) {
    std::unique_ptr<char[]> block;
    std::span<char> vendor = HeapField(block, 8);
    // 14 characters go into 8 bytes: the first 8 stay, with no NUL, and the result is false.
    EXPECT_FALSE(CopyFixedWidth(vendor, "QUAZENT-DRIVES"));
    EXPECT_EQ(FieldText(vendor), "QUAZENT-");  // a terminated read would run past the block

    EXPECT_TRUE(CopyFixedWidth(vendor, "AB"));
    EXPECT_EQ(FieldText(vendor), "AB");
    EXPECT_EQ(std::string(vendor.data(), vendor.size()), std::string("AB") + std::string(6, '\0'));
}

TEST(FixedText, FullFixedWidthFieldDoesNotRunIntoItsNeighbour) {
    // A full vendor has no NUL and product follows it, so a read that looked for a terminator
    // would give "VENDOR12PRODUCT".
    struct {
        char vendor[8];
        char product[16];
    } identity{};
    CopyFixedWidth(identity.vendor, "VENDOR12");
    CopyFixedWidth(identity.product, "PRODUCT");
    EXPECT_EQ(FieldText(identity.vendor), "VENDOR12");
    EXPECT_EQ(FieldText(identity.product), "PRODUCT");
}

TEST(FixedText, CopyTextIfFitsRefusesATextItWouldHaveToCut) {
    char path[8];
    ASSERT_TRUE(CopyTextIfFits(path, "\\\\.\\E:"));
    EXPECT_EQ(FieldText(path), "\\\\.\\E:");
    // The refused copy must leave the earlier path whole, since a cut path could name another
    // device.
    EXPECT_FALSE(CopyTextIfFits(path, "12345678"));  // 8 characters leave no room for the NUL
    EXPECT_EQ(FieldText(path), "\\\\.\\E:");
    EXPECT_TRUE(CopyTextIfFits(path, "1234567"));
    EXPECT_EQ(FieldText(path), "1234567");
}

// Without a byte for the NUL, CopyText still accepts an empty text because nothing is cut, while
// CopyTextIfFits refuses it because the terminator does not fit.
TEST(FixedText, EmptyFieldTakesNothing) {
    std::span<char> none;
    EXPECT_TRUE(CopyText(none, ""));
    EXPECT_FALSE(CopyText(none, "x"));
    EXPECT_FALSE(CopyFixedWidth(none, "x"));
    EXPECT_FALSE(CopyTextIfFits(none, ""));
    EXPECT_EQ(FieldText(std::span<const char>()), "");
}

}  // namespace
}  // namespace records
