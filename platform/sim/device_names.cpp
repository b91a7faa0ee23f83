/*
 * Turns bridge and hub specs into device ID strings, and finished IDs into interface paths and
 * driver keys. The functions keep no state and use only their arguments, so the same spec and
 * depth give the same string on each call. Where a device has no serial, its name is hashed by
 * InstanceHash to stand in for one. InterfacePath and Reenumerated work on the finished text, so
 * they depend on where the builders put their backslashes and "&".
 */
#include "platform/sim/device_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sim {
namespace {

std::string Upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An INQUIRY field as the storage drivers put it into an ID: cut to its
// width, trailing blanks dropped, other blanks as "_".
std::string IdField(const std::string& text, std::size_t width) {
    std::string field = text.substr(0, width);
    // Trimming must come before the blanks become "_", or padding would survive as underscores.
    // For an all-blank field the search gives npos, and npos + 1 wraps to 0, so the whole field is
    // erased.
    field.erase(field.find_last_not_of(' ') + 1);
    std::replace(field.begin(), field.end(), ' ', '_');
    return Upper(field);
}

std::string Hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string HubPrefix(int depth) {
    // Hubs count from 4, so depth 1 gives "5&"; serial-less USB devices start at 5 and storage at
    // 6.
    return std::to_string(depth + 4) + "&";
}

}  // namespace

std::string InstanceHash(std::string_view text) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : text) {
        // The cast stops bytes above 0x7F from sign-extending into the upper hash bits; the
        // multiplication wraps modulo 2^32 by design.
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

std::string StorageDeviceName(const BridgeSpec& bridge, bool cdrom) {
    return std::string(cdrom ? "CDROM" : "DISK") + "&VEN_" + IdField(bridge.inquiryVendor, 8) +
           "&PROD_" + IdField(bridge.inquiryProduct, 16) + "&REV_" +
           IdField(bridge.inquiryRevision, 4);
}

std::string UsbDeviceInstanceId(const BridgeSpec& bridge, int depth) {
    const std::string head = "USB\\VID_" + Hex4(bridge.vid) + "&PID_" + Hex4(bridge.pid) + "\\";
    // A serial makes the ID independent of depth and port; without one, both are part of it.
    if (bridge.serial) {
        return head + *bridge.serial;
    }
    return head + std::to_string(depth + 5) + "&" + InstanceHash(bridge.name) + "&0&" +
           std::to_string(bridge.place.port);
}

std::string StorageInstanceId(const BridgeSpec& bridge, bool cdrom, int lun, int depth) {
    const std::string device = StorageDeviceName(bridge, cdrom);
    if (bridge.transport == BridgeTransport::Uas) {
        return "SCSI\\" + device + "\\" + std::to_string(depth + 6) + "&" +
               InstanceHash(bridge.name) + "&0&00000" + std::to_string(lun);
    }
    // The "#storage" suffix gives the storage node a different hash input from its USB parent,
    // which hashes the bare name.
    const std::string serial = bridge.serial ? *bridge.serial
                                             : std::to_string(depth + 6) + "&" +
                                                   InstanceHash(bridge.name + "#storage") + "&0";
    return "USBSTOR\\" + device + "\\" + serial + "&" + std::to_string(lun);
}

std::string RootHubInstanceId(const HubSpec& hub) {
    return "USB\\" + Upper(hub.rootKind) + "\\" + HubPrefix(0) + InstanceHash(hub.name) + "&0";
}

std::string ExternalHubInstanceId(const HubSpec& hub, int depth) {
    return "USB\\VID_" + Hex4(hub.vid) + "&PID_" + Hex4(hub.pid) + "\\" + HubPrefix(depth) +
           InstanceHash(hub.name) + "&0&" + std::to_string(hub.place.port);
}

std::string ControllerInstanceId(const HubSpec& rootHub) {
    const bool usb3 = rootHub.rootKind.find("30") != std::string::npos;
    return std::string("PCI\\VEN_8086&DEV_") + (usb3 ? "A36D" : "3A3A") +
           "&SUBSYS_86941043&REV_10\\3&" + InstanceHash(rootHub.name + "#pci") + "&0&A0";
}

std::string InterfacePath(std::string_view instanceId, std::string_view classGuid, bool keepCase) {
    std::string path = keepCase ? std::string(instanceId) : Lower(std::string(instanceId));
    std::replace(path.begin(), path.end(), '\\', '#');
    std::replace(path.begin(), path.end(), '/', '#');
    return "\\\\?\\" + path + "#" + std::string(classGuid);
}

std::string Reenumerated(std::string_view name, std::uint32_t generation) {
    std::string renamed(name);
    // The class GUIDs in the header contain no "&", so the last one is the LUN separator in a path
    // too.
    const auto lun = renamed.rfind('&');
    if (generation != 0 && lun != std::string::npos) {
        renamed.insert(lun, "_" + std::to_string(generation));
    }
    return renamed;
}

std::string DriverKey(std::string_view classGuid, int index) {
    char number[8];
    // Index 7 becomes "0007"; longer numbers are not cut to four digits.
    std::snprintf(number, sizeof number, "%04d", index);
    return std::string(classGuid) + "\\" + number;
}

}  // namespace sim
