/*
 * Fixes how text from a settings file is read as numbers and how numbers are written back. The
 * three parsers return an empty optional for text they refuse, so a refused value stays distinct
 * from a zero. Longer lists of inputs sit in tables of text and expected value, walked by a loop
 * that prints the text of a failing row.
 */
#include "station/ini_values.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

// Plain decimal text has to fit a signed 32-bit value, while prefixed text gives the bit pattern
// of one: $FFFFFFFF is read as -1, yet 2147483648 is refused.
TEST(IniValues, ReadsIntegersInDecimalAndWithTheHexadecimalPrefixes) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"42", 42},
        {"  42", 42},
        {"-7", -7},
        {"+7", 7},
        {"0x10", 16},
        {"0X10", 16},
        {"$10", 16},
        {"x1f", 31},
        {"X1F", 31},
        {"$FFFFFFFF", -1},  // a 32-bit pattern
        {"0x80000000", std::numeric_limits<std::int32_t>::min()},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"$123456789", std::nullopt},  // nine digits
        {"-$10", std::nullopt},        // no sign before a prefix
        {"$-10", std::nullopt},
        {"0x", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(station::ParseIniInt(c.text), c.value) << c.text;
    }
}

TEST(IniValues, ReadsFloatsAndBigNumbersTruncatedTowardZero) {
    EXPECT_EQ(station::ParseIniFloat("1.5"), 1.5);
    EXPECT_EQ(station::ParseIniFloat("+2e3"), 2000.0);
    EXPECT_EQ(station::ParseIniFloat(" -.25"), -0.25);
    EXPECT_FALSE(station::ParseIniFloat(""));
    EXPECT_FALSE(station::ParseIniFloat("1,5"));
    EXPECT_FALSE(station::ParseIniFloat("nan"));
    EXPECT_FALSE(station::ParseIniFloat("inf"));
    EXPECT_FALSE(station::ParseIniFloat("1.5x"));

    // Out of range, a big number is held at the nearest 64-bit limit, where an integer is refused.
    // A double cannot hold 2^53 + 1, so whole numbers must not pass through one.
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"1234.9", 1234},
        {"-1.5", -1},
        {"0", 0},
        {"5e9", 5000000000},
        {"9007199254740993", 9007199254740993},  // 2^53 + 1, kept exactly
        {"1e30", std::numeric_limits<std::int64_t>::max()},
        {"-1e30", std::numeric_limits<std::int64_t>::min()},
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(station::ParseIniBigNumber(c.text), c.value) << c.text;
    }
}

TEST(IniValues, WritesFloatsWithFifteenSignificantDigits) {
    // The float nearest to 1.1 differs from it in the eighth decimal, and fifteen digits are
    // enough to show that.
    EXPECT_EQ(station::FormatIniFloat(1.1f), "1.10000002384186");
    EXPECT_EQ(station::FormatIniFloat(1.0), "1");
    EXPECT_EQ(station::FormatIniFloat(-2.25), "-2.25");
    EXPECT_EQ(station::FormatIniFloat(0.0001), "0.0001");
    EXPECT_EQ(station::FormatIniFloat(0.00001), "1E-5");
    EXPECT_EQ(station::FormatIniFloat(1e20), "1E20");
    // Written as a subtraction because 9223372036854775808 alone does not fit a signed 64-bit
    // literal.
    EXPECT_EQ(station::FormatIniBigNumber(-9223372036854775807 - 1), "-9223372036854775808");
    EXPECT_EQ(station::FormatIniBigNumber(5000000000), "5000000000");
}

}  // namespace
