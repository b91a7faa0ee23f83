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
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
}

// The length of the UTF-8 sequence lead starts, or 0 when it starts none.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The code point of a whole sequence, or nothing for a malformed one.
std::optional<char32_t> DecodeSequence(std::string_view bytes) {
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t code = static_cast<unsigned char>(bytes[0]) & kLeadMask[bytes.size()];
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (byte & 0x3F);
    }
    if (code < kSmallest[bytes.size()] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return code;
}

void AppendCodePoint(std::u16string& text, char32_t code) {
    if (code < 0x10000) {
        text += static_cast<char16_t>(code);
        return;
    }
    code -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (code >> 10));
    text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

}  // namespace

DeviceDescriptor BridgeDeviceDescriptor(const BridgeSpec& bridge, const UsbIdentity& identity,
                                        platform::UsbSpeed speed) {
    const bool super = speed == platform::UsbSpeed::Super;
    const auto index = [&](std::uint8_t which) -> std::uint8_t {
        return BridgeString(bridge, identity, which) ? which : 0;
    };
    // SuperSpeed devices give EP0's size as a power of two (2^9 = 512).
    return Descriptor(super ? 0x0300 : 0x0210, 0, super ? 9 : 64, identity.vid, identity.pid,
                      {index(kManufacturerString), index(kProductString), index(kSerialString)});
}

DeviceDescriptor HubDeviceDescriptor(const HubSpec& hub) {
    return Descriptor(0x0200, kHubClass, 64, hub.vid, hub.pid, {0, 0, 0});
}

std::optional<std::string> BridgeString(const BridgeSpec& bridge, const UsbIdentity& identity,
                                        std::uint8_t index) {
    switch (index) {
        case kManufacturerString:
            return bridge.manufacturer.empty() ? std::nullopt : std::optional(bridge.manufacturer);
        case kProductString:
            return bridge.product.empty() ? std::nullopt : std::optional(bridge.product);
        case kSerialString:
            return identity.serial;
        default:
            return std::nullopt;
    }
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
        const auto code = length != 0 && at + length <= text.size()
                              ? DecodeSequence(text.substr(at, length))
                              : std::nullopt;
        AppendCodePoint(result, code.value_or(U'\uFFFD'));
        at += code ? length : 1;
    }
    return result;
}

std::string LanguageTableDescriptor(std::span<const std::uint16_t> languages) {
    return StringDescriptor(std::u16string(languages.begin(), languages.end()));
}

std::string StringDescriptor(std::u16string_view text) {
    const std::size_t count = std::min(text.size(), kMaxStringUnits);
    std::string bytes;
    bytes += static_cast<char>(2 + 2 * count);
    bytes += static_cast<char>(kStringDescriptorType);
    for (std::size_t i = 0; i < count; ++i) {
        AppendUnit(bytes, text[i]);
    }
    return bytes;
}

}  // namespace sim
