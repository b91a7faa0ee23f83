#pragma once
// A vendor or product ID as the settings hold it: hexadecimal digits
// without a prefix.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bridge {

// Hexadecimal digits of a vendor or product ID.
inline constexpr std::size_t kUsbIdChars = 4;

// The ID a text stands for: an empty text is 0, as the settings window
// takes it; anything but hexadecimal digits of a value up to 0xFFFF is no ID.
[[nodiscard]] std::optional<std::uint16_t> ParseUsbIdText(std::string_view text);

}  // namespace bridge
