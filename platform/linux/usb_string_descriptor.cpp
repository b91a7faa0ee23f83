/*
 * Builds USB string descriptors as raw bytes in a std::string; they may contain zeros, so the
 * string's size gives the length, not a terminator.
 */
#include "platform/linux/usb_string_descriptor.h"

namespace linuxbackend {
namespace {
void AppendUnit(std::string& bytes, char16_t unit) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

std::string StringDescriptorOf(std::u16string_view text) {
    // At most (254 - 2) / 2 = 126 units fit. If the cut would end on a high surrogate, that unit
    // goes too, leaving 125 units and a length byte of 252.
    std::size_t units = std::min(text.size(), (kMaxStringDescriptorBytes - 2) / 2);
    if (units < text.size() && units > 0 && IsHighSurrogate(text[units - 1])) {
        --units;
    }
    std::string bytes;
    bytes += static_cast<char>(2 + 2 * units);
    bytes += static_cast<char>(kStringDescriptorType);
    for (const char16_t unit : text.substr(0, units)) {
        AppendUnit(bytes, unit);
    }
    return bytes;
}

std::string LanguageListDescriptor(std::span<const std::uint16_t> languages) {
    return StringDescriptorOf(std::u16string(languages.begin(), languages.end()));
}

}  // namespace linuxbackend
