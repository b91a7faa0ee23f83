#pragma once
// String descriptors made from the texts sysfs shows.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace linuxbackend {

inline constexpr std::uint16_t kEnglishLanguage = 0x0409;
inline constexpr std::uint8_t kStringDescriptorType = 3;
// bLength is one byte: 2 header bytes and at most 126 UTF-16 units.
inline constexpr std::size_t kMaxStringDescriptorBytes = 254;

// bLength, 3, then the units little-endian. A text too long for one
// descriptor is cut, never inside a surrogate pair.
std::string StringDescriptorOf(std::u16string_view text);
std::string LanguageListDescriptor(std::span<const std::uint16_t> languages);

}  // namespace linuxbackend
