#include "station/serial_numbers.h"

#include <algorithm>
#include <cctype>

namespace station {
namespace {

char Upper(char c) noexcept {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string_view SerialDigits(std::string_view text) noexcept {
    return text.substr(0, static_cast<std::size_t>(LineLength(text)));
}

std::string_view Significant(std::string_view text) noexcept {
    const std::string_view digits = SerialDigits(text);
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// The rank of one character: its byte, with "a" to "f" counted as "A" to
// "F" so that hexadecimal digits compare whatever their case. Blanks and
// signs stay below "0" and ":" below "A", as in a plain byte compare.
std::int32_t CharacterRank(char c) noexcept {
    const auto code = static_cast<unsigned char>(c);
    return code >= 'a' && code <= 'f' ? code - 'a' + 'A' : code;
}

// True when the carry of an increment would run past the first digit.
bool AllDigitsF(std::string_view digits) noexcept {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return Upper(c) == 'F'; });
}

// One digit advanced; true when it carries into the digit on its left.
bool AdvanceDigit(char& digit) noexcept {
    const char c = Upper(digit);
    if (c == 'F') {
        digit = '0';
        return true;
    }
    if ((c >= '0' && c <= '8') || (c >= 'A' && c <= 'E')) {
        digit = static_cast<char>(c + 1);
    } else if (c == '9') {
        digit = 'A';
    } else {
        digit = '0';  // a letter beyond F, a blank or a sign: no carry
    }
    return false;
}

}  // namespace

std::int32_t LineLength(std::string_view text) noexcept {
    const std::size_t end = text.find_first_of(std::string_view("\0\n", 2));
    return static_cast<std::int32_t>(end == std::string_view::npos ? text.size() : end);
}

SerialIncrement IncrementSerial(std::span<char> text) noexcept {
    const std::string_view digits = SerialDigits(std::string_view(text.data(), text.size()));
    if (digits.empty()) {
        return SerialIncrement::Empty;
    }
    if (AllDigitsF(digits)) {
        return SerialIncrement::Exhausted;
    }
    for (std::size_t position = digits.size(); position-- > 0;) {
        if (!AdvanceDigit(text[position])) {
            break;
        }
    }
    return SerialIncrement::Advanced;
}

std::int32_t StripLeadingZeros(std::string_view text, std::span<char> digits) noexcept {
    const std::string_view significant = Significant(text);
    const std::size_t count = std::min(significant.size(), digits.size());
    std::copy_n(significant.begin(), count, digits.begin());
    return static_cast<std::int32_t>(count);
}

std::int32_t CompareSerials(std::string_view a, std::string_view b) noexcept {
    const std::string_view left = Significant(a);
    const std::string_view right = Significant(b);
    if (left.size() != right.size()) {
        return left.size() > right.size() ? 1 : -1;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        const std::int32_t difference = CharacterRank(left[i]) - CharacterRank(right[i]);
        if (difference != 0) {
            return difference;
        }
    }
    return 0;
}

}  // namespace station
