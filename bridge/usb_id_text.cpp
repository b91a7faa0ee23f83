/*
 * Parses a hexadecimal ID independently of the locale; leading zeros are accepted, a sign is not.
 */
#include "bridge/usb_id_text.h"

#include <charconv>
#include <system_error>

namespace bridge {

std::optional<std::uint16_t> ParseUsbIdText(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    // The stop test rejects trailing text: "0x1F" parses as 0 and stops at the x.
    if (error != std::errc{} || stop != end || value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace bridge
