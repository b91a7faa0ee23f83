/*
 * Builds USB device and string descriptors as raw bytes from a bridge's or hub's specification.
 * BridgeDeviceDescriptor() asks BridgeString() which strings exist, so the indices it announces
 * agree with the texts that can be fetched. The language table and the texts share one encoder,
 * StringDescriptor().
 */
#include "platform/sim/usb_descriptors.h"

#include <algorithm>

#include "base/byte_order.h"

namespace sim {
namespace {

constexpr std::uint8_t kDeviceDescriptorType = 1;
constexpr std::uint8_t kStringDescriptorType = 3;
constexpr std::uint8_t kHubClass = 9;

// 12 01 Ul Uh Cl Sc Pr M0 Vl Vh Pl Ph Dl Dh iM iP iS Nc
// (bcdUSB, class, subclass, protocol, EP0 size, idVendor, idProduct,
//  bcdDevice, string indices, configurations; 16-bit fields little-endian)
DeviceDescriptor Descriptor(std::uint16_t bcdUsb, std::uint8_t deviceClass, std::uint8_t maxPacket0,
                            std::uint16_t vid, std::uint16_t pid,
                            std::array<std::uint8_t, 3> strings) {
    // The low byte goes first: 0x0210 is sent as 10 02.
    const auto low = [](std::uint16_t value) { return base::ByteAt(value, 0); };
    const auto high = [](std::uint16_t value) { return base::ByteAt(value, 8); };
    return {18,          kDeviceDescriptorType,
            low(bcdUsb), high(bcdUsb),
            deviceClass, 0,
            0,           maxPacket0,
            low(vid),    high(vid),
            low(pid),    high(pid),
            0x00,        0x01,
            strings[0],  strings[1],
            strings[2],  1};
}

void AppendUnit(std::string& bytes, char16_t unit) {
    // Low byte first, as UTF-16LE needs: 0x0041 becomes 41 00.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
}

}  // namespace

DeviceDescriptor BridgeDeviceDescriptor(const BridgeSpec& bridge, const UsbIdentity& identity,
                                        platform::UsbSpeed speed) {
    const bool super = speed == platform::UsbSpeed::Super;
    // A missing string gets index 0, which tells the host not to ask for it.
    const auto index = [&](std::uint8_t which) -> std::uint8_t {
        return BridgeString(bridge, identity, which) ? which : 0;
    };
    // SuperSpeed devices give EP0's size as a power of two (2^9 = 512).
    return Descriptor(super ? 0x0300 : 0x0210, 0, super ? 9 : 64, identity.vid, identity.pid,
                      {index(kManufacturerString), index(kProductString), index(kSerialString)});
}

DeviceDescriptor HubDeviceDescriptor(const HubSpec& hub) {
    // The three zero indices announce a hub without strings.
    return Descriptor(0x0200, kHubClass, 64, hub.vid, hub.pid, {0, 0, 0});
}

std::optional<std::string> BridgeString(const BridgeSpec& bridge, const UsbIdentity& identity,
                                        std::uint8_t index) {
    switch (index) {
        case kManufacturerString:
            // An empty manufacturer or product counts as no string at all, not as a string of
            // length zero. Index 0 falls to the default, since it belongs to the language table.
            return bridge.manufacturer.empty() ? std::nullopt : std::optional(bridge.manufacturer);
        case kProductString:
            return bridge.product.empty() ? std::nullopt : std::optional(bridge.product);
        case kSerialString:
            return identity.serial;
        default:
            return std::nullopt;
    }
}

std::string LanguageTableDescriptor(std::span<const std::uint16_t> languages) {
    // Each language ID fills one 16-bit unit, just like a character, so a single language gives
    // four bytes: 4, 3, then the ID.
    return StringDescriptor(std::u16string(languages.begin(), languages.end()));
}

std::string StringDescriptor(std::u16string_view text) {
    const std::size_t count = std::min(text.size(), kMaxStringUnits);
    std::string bytes;
    // The length counts its own two-byte header. The cut to 126 units keeps it at 2 + 2 * 126 =
    // 254 at most, which fits the byte; empty text gives 2.
    bytes += static_cast<char>(2 + 2 * count);
    bytes += static_cast<char>(kStringDescriptorType);
    for (std::size_t i = 0; i < count; ++i) {
        AppendUnit(bytes, text[i]);
    }
    return bytes;
}

}  // namespace sim
