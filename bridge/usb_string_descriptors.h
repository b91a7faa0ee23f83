#pragma once
// String descriptors of the USB devices on the hub ports: the language
// table at index 0, each string as UTF-16 text, and that text in the
// station's 8-bit code page (Windows-1252), which is what the port records
// hold.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/usb_hubs.h"

namespace bridge {

// wLength of the two requests: one language of the table, or a whole string.
inline constexpr std::uint16_t kLanguageTableRequestLength = 4;
inline constexpr std::uint16_t kStringRequestLength = 255;

// The first language ID of a language table reply (bytes 2-3, little-endian);
// missing bytes read as 0.
std::uint16_t FirstLanguageOf(std::string_view reply);

// The UTF-16 text of a string descriptor reply: the units after the two
// header bytes, up to the first zero unit or the end of the reply (an odd
// last byte is a unit of its own). bLength is not trusted.
std::u16string StringDescriptorText(std::string_view reply);

// The text in Windows-1252; a character without a mapping there (a surrogate
// pair counts as one character, a lone surrogate too) becomes "?".
std::string WideToAnsiAlloc(std::u16string_view text);

// Reads string `index` of the device on the port in languageId, first
// reading the device's language table when languageId is 0, and traces it.
// Returns the language ID in use afterwards (still 0 when the table could not
// be read).
std::uint16_t DisplayStringDescriptor(platform::HubHandle hub, std::uint32_t portIndex,
                                      std::uint16_t languageId, std::uint8_t index);

// Reads string `index` the same way into text as 8-bit text, cut to the
// field; a failed request gives an empty text. The language ID it may have
// read is not handed back.
void ReadStringDescriptorAnsi(platform::HubHandle hub, std::uint32_t portIndex,
                              std::uint16_t languageId, std::uint8_t index, std::span<char> text);

}  // namespace bridge
