#pragma once
// Serial numbers are texts of hexadecimal digits that the run advances once
// per started port and checks against the highest allowed serial number.
//
// A serial text ends at its first NUL or line feed, or at the end of its
// field; the characters before that are its digits, the last one the least
// significant. "a" to "f" count as "A" to "F". Letters "G" to "Z" (allowed
// by the settings' "A to Z" switch) do not count: an increment that reaches
// one turns it into "0" and stops there.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace station {

// The number of characters before the first NUL or line feed.
std::int32_t LineLength(std::string_view text) noexcept;

enum class SerialIncrement {
    Advanced,
    Empty,  // nothing to advance; the text is unchanged
    // Every digit is "F": one more would wrap round to all "0" and repeat
    // serials already given out. The text is left unchanged, and the run
    // stops starting ports as it does at the maximum serial number.
    Exhausted,
};

// Advances the serial text in place by one, with carry, keeping its length.
// The digits the carry reaches are turned into upper case.
SerialIncrement IncrementSerial(std::span<char> text) noexcept;

template <std::size_t N>
SerialIncrement IncrementSerial(char (&text)[N]) noexcept {
    return IncrementSerial(std::span<char>(text));
}

// Copies the serial text without its leading "0" characters into `digits`,
// cut to its size, and returns the number of characters copied. Writes no
// terminator.
std::int32_t StripLeadingZeros(std::string_view text, std::span<char> digits) noexcept;

// Greater than 0 when serial a is greater than serial b, 0 when they are
// equal, less than 0 when a is smaller. Leading zeros do not count, more
// significant digits always win, and texts of equal count compare character by
// character as bytes, except that "a" to "f" count as "A" to "F" ("00a1" is
// below "00F0"; "1 " is below "10", "1:" below "1A").
std::int32_t CompareSerials(std::string_view a, std::string_view b) noexcept;

}  // namespace station
