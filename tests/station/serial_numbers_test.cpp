#include "station/serial_numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using station::CompareSerials;
using station::IncrementSerial;
using station::SerialIncrement;

struct IncrementCase {
    std::string before;
    std::string after;
    SerialIncrement outcome;
};

TEST(SerialNumbers, IncrementsInHexadecimalWithCarry) {
    const IncrementCase cases[] = {
        {"0", "1", SerialIncrement::Advanced},
        {"0008", "0009", SerialIncrement::Advanced},
        {"0009", "000A", SerialIncrement::Advanced},
        {"000E", "000F", SerialIncrement::Advanced},
        {"00FF", "0100", SerialIncrement::Advanced},
        {"0ff", "100", SerialIncrement::Advanced},
        {"012345", "012346", SerialIncrement::Advanced},
        {"QZ2024000009", "QZ202400000A", SerialIncrement::Advanced},
        // Only the digits the carry reaches turn to upper case.
        {"abc", "abD", SerialIncrement::Advanced},
        {"a9f", "aA0", SerialIncrement::Advanced},
        // A letter beyond F (or a blank) turns to 0 and stops the carry.
        {"12G4", "12G5", SerialIncrement::Advanced},
        {"12GF", "1200", SerialIncrement::Advanced},
        {"1 F", "100", SerialIncrement::Advanced},
        {"FZ", "F0", SerialIncrement::Advanced},
        // The text ends at a line feed; what follows stays.
        {"0012\nFF", "0013\nFF", SerialIncrement::Advanced},
        {std::string("0F\0F", 4), std::string("10\0F", 4), SerialIncrement::Advanced},
        // Every digit F: one more would repeat all-zero serials.
        {"F", "F", SerialIncrement::Exhausted},
        {"FFFF", "FFFF", SerialIncrement::Exhausted},
        {"ffFF", "ffFF", SerialIncrement::Exhausted},
        {"FF\n00", "FF\n00", SerialIncrement::Exhausted},
        {"", "", SerialIncrement::Empty},
        {"\n12", "\n12", SerialIncrement::Empty},
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        EXPECT_EQ(IncrementSerial(std::span<char>(text.data(), text.size())), c.outcome)
            << c.before;
        EXPECT_EQ(text, c.after) << c.before;
    }
}

TEST(SerialNumbers, IncrementStaysInsideAFieldWithoutTerminator) {
    char field[4] = {'0', '0', '1', 'F'};
    EXPECT_EQ(IncrementSerial(field), SerialIncrement::Advanced);
    EXPECT_EQ(std::string(field, 4), "0020");

    char full[3] = {'F', 'F', 'F'};
    EXPECT_EQ(IncrementSerial(full), SerialIncrement::Exhausted);
    EXPECT_EQ(std::string(full, 3), "FFF");
}

TEST(SerialNumbers, MeasuresAndStripsTheSerialText) {
    EXPECT_EQ(station::LineLength("0123"), 4);
    EXPECT_EQ(station::LineLength("01\n23"), 2);
    EXPECT_EQ(station::LineLength(std::string_view("01\0"
                                                   "23",
                                                   5)),
              2);
    EXPECT_EQ(station::LineLength(""), 0);

    char digits[8] = {};
    EXPECT_EQ(station::StripLeadingZeros("000120\nFF", digits), 3);
    EXPECT_EQ(std::string(digits), "120");
    char zeros[8] = {};
    EXPECT_EQ(station::StripLeadingZeros("0000", zeros), 0);
    EXPECT_EQ(zeros[0], '\0');
    char small[2] = {};
    EXPECT_EQ(station::StripLeadingZeros("00ABCD", small), 2);
    EXPECT_EQ(std::string(small, 2), "AB");
}

struct CompareCase {
    const char* a;
    const char* b;
    int sign;  // of CompareSerials(a, b)
};

TEST(SerialNumbers, ComparesHexDigitsIgnoringCaseAndOtherCharactersByByte) {
    const CompareCase cases[] = {
        {"0000123", "123", 0},
        {"", "0000", 0},
        {"1000", "FFF", 1},  // four significant digits against three
        {"FFF", "1000", -1},
        {"00A1", "009F", 1},
        {"00a1", "00F0", -1},  // a byte compare would put "a" above "F"
        {"00f0", "00F0", 0},
        {"abc", "ABC", 0},
        {"0009", "000A", -1},
        {"12\nFF", "12", 0},
        {"QZ01", "QZ00", 1},
        {"G", "F", 1},  // letters beyond F rank above it
        {"g", "G", 1},  // and keep their case: only "a" to "f" fold
        {"g", "Z", 1},
        // Blanks and signs rank by their byte: below "0", and ":" below "A".
        {"1 ", "10", -1},
        {"10", "1 ", 1},
        {"1:", "1A", -1},
        {"1:", "19", 1},
        {"1-", "10", -1},
        {"1Z", "1 ", 1},
        {"1\xff", "1Z", 1},  // high bytes rank as unsigned
        {"1\xff", "1z", 1},
    };
    for (const auto& c : cases) {
        const int result = CompareSerials(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

}  // namespace
