/*
 * Converts strictly, one sequence at a time: the lead byte gives a length, Decode joins the value
 * bits and rejects bad ones, and Append writes one or two units. Bad input never stops the
 * conversion.
 */
#include "base/utf8_to_utf16.h"

#include <optional>

namespace base {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

struct SequenceShape {
    unsigned char leadMask;  // the lead byte's value bits
    char32_t smallest;       // anything below is an overlong form
};

// By sequence length - 1.
constexpr SequenceShape kShapes[] = {{0x7F, 0}, {0x1F, 0x80}, {0x0F, 0x800}, {0x07, 0x10000}};

std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    // Leads above 0xF4 would pass U+10FFFF.
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

std::optional<char32_t> Decode(std::string_view sequence) {
    // The sequence must hold 1 to 4 bytes.
    const SequenceShape& shape = kShapes[sequence.size() - 1];
    char32_t code = static_cast<unsigned char>(sequence[0]) & shape.leadMask;
    for (const char c : sequence.substr(1)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // E2 82 AC: 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (byte & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < shape.smallest || surrogate || code > 0x10FFFF) {
        return std::nullopt;
    }
    return code;
}

void Append(std::u16string& text, char32_t code) {
    if (code < 0x10000) {
        text += static_cast<char16_t>(code);
        return;
    }
    // U+1F600 leaves 0xF600, which gives D83D DE00.
    code -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (code >> 10));
    text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string result;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
        const auto code = length != 0 && at + length <= text.size()
                              ? Decode(text.substr(at, length))
                              : std::nullopt;
        Append(result, code.value_or(kReplacement));
        // After a failure only one byte is skipped, so E2 82 41 yields two U+FFFD and then the
        // intact "A".
        at += code ? length : 1;
    }
    return result;
}

}  // namespace base
