/*
 * Turns the 18 raw bytes of a device descriptor into trace lines and the identity fields of a port
 * record. DisplayDeviceDescriptor prints the bytes through a table of offsets, decodes the IDs and
 * string indices, then asks the device for the strings one by one. The language ID is carried from
 * string to string, so once a traced read has found it, the later reads need not fetch the
 * language table again.
 */
#include "bridge/usb_device_descriptor.h"

#include <cstdio>

#include "base/byte_order.h"
#include "bridge/usb_string_descriptors.h"

namespace bridge {
namespace {

struct DescriptorField {
    const char* name;
    std::size_t offset;
    int width;  // bytes, little-endian
};

constexpr DescriptorField kTracedFields[] = {
    {"bLength", 0, 1},        {"bDescriptorType", 1, 1},     {"bcdUSB", 2, 2},
    {"bDeviceClass", 4, 1},   {"bDeviceSubClass", 5, 1},     {"bDeviceProtocol", 6, 1},
    {"bMaxEP0Size", 7, 1},    {"wVendorID", 8, 2},           {"wProductID", 10, 2},
    {"wDeviceID", 12, 2},     {"iManufacturer", 14, 1},      {"iProduct", 15, 1},
    {"iSerialNumber", 16, 1}, {"bNumConfigurations", 17, 1},
};

using TextField = char (records::PortRecord::*)[80];

// Pairs the index of a string with the 80-byte record field it fills, so that one loop serves all
// three strings.
struct StringField {
    std::uint8_t DeviceDescriptorIds::*index;
    TextField field;
};

// The order the strings are read in.
constexpr StringField kStringFields[] = {
    {&DeviceDescriptorIds::manufacturerIndex, &records::PortRecord::manufacturer},
    {&DeviceDescriptorIds::productIndex, &records::PortRecord::product},
    {&DeviceDescriptorIds::serialIndex, &records::PortRecord::serial},
};

std::uint16_t Little16(const UsbDeviceDescriptor& descriptor, std::size_t offset) {
    return base::GetLe16(descriptor.data() + offset);
}

void TraceDescriptor(const UsbDeviceDescriptor& descriptor, int stationPort) {
    std::printf(" Device descriptor of station port %d:\n", stationPort);
    for (const auto& field : kTracedFields) {
        const unsigned value =
            field.width == 2 ? Little16(descriptor, field.offset) : descriptor[field.offset];
        // The width in bytes, doubled, is the number of hex digits: bytes 3C 1F at offset 8 print
        // as 0x1F3C, a one-byte zero as 0x00.
        std::printf("   %-18s 0x%0*X\n", field.name, field.width * 2, value);
    }
}

}  // namespace

DeviceDescriptorIds DecodeDeviceDescriptor(const UsbDeviceDescriptor& descriptor) {
    return {Little16(descriptor, kIdVendorOffset), Little16(descriptor, kIdProductOffset),
            descriptor[kManufacturerIndexOffset], descriptor[kProductIndexOffset],
            descriptor[kSerialIndexOffset]};
}

std::uint16_t DisplayDeviceDescriptor(platform::HubHandle hub, std::uint32_t portIndex,
                                      records::PortRecord& record, std::uint16_t languageId,
                                      const UsbDeviceDescriptor& descriptor) {
    TraceDescriptor(descriptor, record.stationPort);
    const DeviceDescriptorIds ids = DecodeDeviceDescriptor(descriptor);
    record.vid = ids.vid;
    record.pid = ids.pid;
    for (const auto& string : kStringFields) {
        const std::uint8_t index = ids.*string.index;
        if (index != 0) {
            languageId = DisplayStringDescriptor(hub, portIndex, languageId, index);
        }
        // Index 0 skips the trace but is still read: a table reply of 04 03 09 04 yields the unit
        // 0x0409, which Windows-1252 lacks, so the field becomes "?".
        ReadStringDescriptorAnsi(hub, portIndex, languageId, index, record.*string.field);
    }
    return languageId;
}

}  // namespace bridge
