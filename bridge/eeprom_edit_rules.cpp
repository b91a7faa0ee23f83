// The character and text rules of the identity edits.
#include <algorithm>

#include "bridge/eeprom_editing.h"

namespace bridge {

namespace {

constexpr unsigned char kEnter = 13;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kFirstPrintable = 0x20;

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// The letters a serial number may hold, in one case.
bool IsSerialLetter(unsigned char c, char first, bool lettersAToZ) {
    // With first 'A' the upper bound is 'F' (first + 5) or 'Z' (first + 25).
    return c >= first && c <= (lettersAToZ ? first + 25 : first + 5);
}

int HexDigitValue(unsigned char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

char StringAEditKeyPress(char key, bool lettersAToZ) {
    // Where char is signed, bytes from 0x80 up would be negative and pass below as control
    // characters; unsigned, they are discarded.
    const auto c = static_cast<unsigned char>(key);
    if (c == kEnter || c == kBackspace || IsDigit(c) || IsSerialLetter(c, 'A', lettersAToZ)) {
        return key;
    }
    if (IsSerialLetter(c, 'a', lettersAToZ)) {
        return static_cast<char>(c - 'a' + 'A');
    }
    return c >= kFirstPrintable ? '\0' : key;
}

bool IsSerialText(std::string_view text, bool lettersAToZ) {
    // An empty text gives true, as no character fails the test.
    return std::all_of(text.begin(), text.end(), [lettersAToZ](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return IsDigit(c) || IsSerialLetter(c, 'A', lettersAToZ) ||
               IsSerialLetter(c, 'a', lettersAToZ);
    });
}

bool ParseUsbIdText(std::string_view text, std::uint16_t& value) {
    // Checked before the loop, so that four digits at most, 0xFFFF, reach number and the narrowing
    // cast loses nothing.
    if (text.size() > kUsbIdChars) {
        return false;
    }
    std::uint32_t number = 0;
    for (char ch : text) {
        const int digit = HexDigitValue(static_cast<unsigned char>(ch));
        if (digit < 0) {
            return false;
        }
        // "1F4" runs through 1, 31 and 500.
        number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    // Reached only on success; a refused text leaves the caller's value as it was.
    value = static_cast<std::uint16_t>(number);
    return true;
}

std::string HddIdentityText(std::string_view vendor, std::string_view product) {
    std::string text(vendor.substr(0, kHddVendorChars));
    // The padding keeps the product at index 8, where MapStringAToHddParts splits: "ABC" and "X1"
    // give "ABC", five spaces, "X1".
    text.resize(kHddVendorChars, ' ');
    text.append(product);
    return text;
}

}  // namespace bridge
