#pragma once
// The descriptors a simulated USB device answers with: its 18-byte device
// descriptor and its string descriptors (the language table at index 0, then
// each string in UTF-16LE), byte for byte as a device sends them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/sim/world_spec.h"
#include "platform/usb_hubs.h"

namespace sim {

// String descriptor indices of a bridge; 0 in the device descriptor when the
// bridge has no such string.
inline constexpr std::uint8_t kManufacturerString = 1;
inline constexpr std::uint8_t kProductString = 2;
inline constexpr std::uint8_t kSerialString = 3;

// A descriptor's length byte caps it at 255 bytes: 126 UTF-16 units of text.
inline constexpr std::size_t kMaxStringUnits = 126;

using DeviceDescriptor = std::array<std::uint8_t, 18>;

// With the IDs and serial the bridge reports now (UsbIdentity).
DeviceDescriptor BridgeDeviceDescriptor(const BridgeSpec& bridge, const UsbIdentity& identity,
                                        platform::UsbSpeed speed);
DeviceDescriptor HubDeviceDescriptor(const HubSpec& hub);

// The text of string `index` of a bridge, or nothing when it has no such
// string.
std::optional<std::string> BridgeString(const BridgeSpec& bridge, const UsbIdentity& identity,
                                        std::uint8_t index);

// bLength, 3, then the languages (or the text) little-endian; text longer
// than a descriptor holds is cut.
std::string LanguageTableDescriptor(std::span<const std::uint16_t> languages);
std::string StringDescriptor(std::u16string_view text);

}  // namespace sim
