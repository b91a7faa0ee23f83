#pragma once
// The USB device descriptor of a device on a hub port, and the identity a
// port record takes from it: idVendor, idProduct and the manufacturer,
// product and serial-number strings.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/usb_hubs.h"
#include "records/port_record.h"

namespace bridge {

using UsbDeviceDescriptor = std::array<std::uint8_t, 18>;

// 12 01 Ul Uh Cl Sc Pr M0 Vl Vh Pl Ph Dl Dh iM iP iS Nc
inline constexpr std::size_t kIdVendorOffset = 8;  // 16-bit fields little-endian
inline constexpr std::size_t kIdProductOffset = 10;
inline constexpr std::size_t kManufacturerIndexOffset = 14;
inline constexpr std::size_t kProductIndexOffset = 15;
inline constexpr std::size_t kSerialIndexOffset = 16;

// What the station takes from a descriptor: the IDs, and the indices of the
// manufacturer, product and serial-number strings (0: no such string).
struct DeviceDescriptorIds {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint8_t manufacturerIndex = 0;
    std::uint8_t productIndex = 0;
    std::uint8_t serialIndex = 0;
};

DeviceDescriptorIds DecodeDeviceDescriptor(const UsbDeviceDescriptor& descriptor);

// Traces the descriptor and stores vid, pid, manufacturer, product and serial
// (in that order) into record; record.stationPort only names the port in the
// trace. A string index of 0 reads the language table as text, so a device
// without a serial-number string gets the serial "?". Returns the language ID
// in use afterwards.
std::uint16_t DisplayDeviceDescriptor(platform::HubHandle hub, std::uint32_t portIndex,
                                      records::PortRecord& record, std::uint16_t languageId,
                                      const UsbDeviceDescriptor& descriptor);

}  // namespace bridge
