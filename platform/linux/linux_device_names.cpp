// The instance part of each ID carries the sysfs identity after a "LNX" mark:
//
//   USB\VID_1F3C&PID_6A21\0123456789            a usable serial
//   USB\VID_1F3C&PID_6A21\LNX&1-3.2&0           else: the sysfs device
//   USB\ROOT_HUB30\LNX&usb1&0                   root hubs and other hubs: always
//   USBSTOR\DISK&VEN_QZ&PROD_6041&REV_0100\0123456789&6.0.0.0
//   SCSI\DISK&...\LNX&2-1&7.0.0.0                the storage unit's H:C:T:L last
//
// A serial is usable when it is unique among the present devices with the
// same VID and PID when the device arrives (letter case ignored: paths are
// lower-cased; the choice then stays while it is attached) and holds
// only printable ASCII other than '\', '/', '#', '&' and ','. Those split
// paths and instance parts, or are refused in instance IDs; a serial holding
// one gives the port-based ID rather than a changed serial that could meet
// another device's.
#include "platform/linux/linux_device_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/linux/usb_hub_pairing.h"

namespace linuxbackend {
namespace {

constexpr std::string_view kDiskInterfaceGuid = "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
constexpr std::string_view kCdromInterfaceGuid = "{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";
constexpr std::string_view kHubInterfaceGuid = "{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
constexpr std::string_view kUsbClassGuid = "{36fc9e60-c465-11cf-8056-444553540000}";

constexpr std::string_view kInterfacePrefix = "\\\\?\\";
constexpr std::string_view kConnectionPrefix = "\\\\.\\";
constexpr std::string_view kSysfsMark = "LNX&";
constexpr std::string_view kPortPartEnd = "&0";
constexpr std::string_view kUnsafeIdCharacters = "\\/#&,";
// So that "USB\VID_xxxx&PID_xxxx\<serial>" fits the station's 128-character
// ID fields.
constexpr std::size_t kMaxSerialChars = 100;

// INQUIRY field widths as the storage drivers cut them.
constexpr std::size_t kVendorChars = 8;
constexpr std::size_t kProductChars = 16;
constexpr std::size_t kRevisionChars = 4;

struct StoragePrefix {
    std::string_view id;    // as the instance ID starts
    std::string_view path;  // the first part of the interface path
};
constexpr StoragePrefix kUsbStoragePrefix{"USBSTOR\\", "usbstor"};
constexpr StoragePrefix kUasPrefix{"SCSI\\", "scsi"};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

bool IsIdSafe(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && kUnsafeIdCharacters.find(c) == std::string_view::npos;
}

bool SerialIsUsable(const std::optional<std::string>& serial) {
    return serial && !serial->empty() && serial->size() <= kMaxSerialChars &&
           std::all_of(serial->begin(), serial->end(), IsIdSafe);
}

bool SharesSerial(const UsbDevice& a, const UsbDevice& b) {
    return &a != &b && a.vendorId == b.vendorId && a.productId == b.productId && b.serial &&
           Lower(*a.serial) == Lower(*b.serial);
}

bool SerialNamesDevice(const UsbDevice& device, const SysfsSnapshot& snapshot) {
    if (device.isHub() || !SerialIsUsable(device.serial)) {
        return false;
    }
    return std::none_of(snapshot.usb.begin(), snapshot.usb.end(),
                        [&](const UsbDevice& other) { return SharesSerial(device, other); });
}

// The serial when it may stand for the device in an ID.
std::optional<std::string> IdSerial(const UsbDevice& device, const SysfsSnapshot& snapshot) {
    const bool named = device.namedBySerial ? *device.namedBySerial && SerialIsUsable(device.serial)
                                            : SerialNamesDevice(device, snapshot);
    return named ? device.serial : std::nullopt;
}

bool SameAttachment(const UsbDevice& a, const UsbDevice& b) {
    return a.name == b.name && a.busNumber == b.busNumber && a.deviceNumber == b.deviceNumber;
}

std::string PortPart(std::string_view sysfsName) {
    return std::string(kSysfsMark) + std::string(sysfsName) + std::string(kPortPartEnd);
}

std::string Hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string RootKind(const UsbDevice& root, const SysfsSnapshot& snapshot) {
    const auto hubs = LogicalHubs(snapshot);
    const LogicalHub* pair = LogicalHubOf(hubs, root.name);
    if (root.isSuperSpeed() || (pair != nullptr && !pair->superSpeedHalf.empty())) {
        return "ROOT_HUB30";
    }
    return root.speedMbps == 480 ? "ROOT_HUB20" : "ROOT_HUB";
}

// An INQUIRY field as the storage drivers put it into an ID: cut to its
// width, trailing blanks dropped, other blanks (and anything an ID may not
// hold) as "_", upper case.
std::string IdField(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    field.erase(field.find_last_not_of(' ') + 1);
    std::replace_if(
        field.begin(), field.end(), [](char c) { return !IsIdSafe(c); }, '_');
    return Upper(field);
}

std::string StorageDeviceName(const StorageUnit& unit) {
    return std::string(unit.cdrom ? "CDROM" : "DISK") + "&VEN_" +
           IdField(unit.vendor, kVendorChars) + "&PROD_" + IdField(unit.model, kProductChars) +
           "&REV_" + IdField(unit.revision, kRevisionChars);
}

// "6:0:0:0" as it stands in an instance part: "6.0.0.0".
std::string DottedHctl(const StorageUnit& unit) {
    std::string dotted = unit.hctl();
    std::replace(dotted.begin(), dotted.end(), ':', '.');
    return dotted;
}

std::string InterfacePathOf(std::string_view instanceId, std::string_view classGuid) {
    std::string path = Lower(instanceId);
    std::replace(path.begin(), path.end(), '\\', '#');
    return std::string(kInterfacePrefix) + path + "#" + std::string(classGuid);
}

// The lower-cased parts of a path between "#", without its prefix and its
// class GUID; nullopt when it has neither.
std::optional<std::vector<std::string>> PathParts(std::string_view path,
                                                  std::initializer_list<std::string_view> prefixes,
                                                  std::initializer_list<std::string_view> guids) {
    const auto prefix = std::find_if(prefixes.begin(), prefixes.end(),
                                     [&](std::string_view p) { return path.starts_with(p); });
    if (prefix == prefixes.end()) {
        return std::nullopt;
    }
    const std::string rest = Lower(path.substr(prefix->size()));
    const auto guid = std::find_if(guids.begin(), guids.end(), [&](std::string_view g) {
        return rest.size() > g.size() && rest.ends_with(g) &&
               rest[rest.size() - g.size() - 1] == '#';
    });
    if (guid == guids.end()) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    const std::string_view body(rest.data(), rest.size() - guid->size() - 1);
    for (std::size_t at = 0;;) {
        const auto hash = body.find('#', at);
        parts.emplace_back(body.substr(at, hash - at));
        if (hash == std::string_view::npos) {
            return parts;
        }
        at = hash + 1;
    }
}

bool IsNumber(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "6.0.0.0" -> "6:0:0:0"; nullopt for anything else.
std::optional<std::string> HctlOfDotted(std::string_view dotted) {
    std::string hctl;
    int fields = 0;
    for (std::size_t at = 0; at <= dotted.size(); ++fields) {
        const auto dot = std::min(dotted.find('.', at), dotted.size());
        if (!IsNumber(dotted.substr(at, dot - at))) {
            return std::nullopt;
        }
        hctl += std::string(fields != 0 ? ":" : "") + std::string(dotted.substr(at, dot - at));
        at = dot + 1;
    }
    return fields == 4 ? std::optional(hctl) : std::nullopt;
}

}  // namespace

std::string UsbInstanceId(const UsbDevice& device, const SysfsSnapshot& snapshot) {
    if (device.isRootHub()) {
        return "USB\\" + RootKind(device, snapshot) + "\\" + PortPart(device.name);
    }
    const auto serial = IdSerial(device, snapshot);
    return "USB\\VID_" + Hex4(device.vendorId) + "&PID_" + Hex4(device.productId) + "\\" +
           (serial ? *serial : PortPart(device.name));
}

void DecideSerialNames(SysfsSnapshot& fresh, const SysfsSnapshot& previous) {
    for (auto& device : fresh.usb) {
        const UsbDevice* before = previous.findUsb(device.name);
        const bool attached =
            before != nullptr && SameAttachment(*before, device) && before->namedBySerial;
        device.namedBySerial = attached ? *before->namedBySerial : SerialNamesDevice(device, fresh);
    }
}

std::string StorageInstanceId(const StorageUnit& unit, const SysfsSnapshot& snapshot) {
    const UsbDevice* usb = snapshot.findUsb(unit.usbDevice);
    const auto serial = usb != nullptr ? IdSerial(*usb, snapshot) : std::nullopt;
    const std::string base = serial ? *serial : std::string(kSysfsMark) + unit.usbDevice;
    const auto& prefix = unit.transport == StorageTransport::Uas ? kUasPrefix : kUsbStoragePrefix;
    return std::string(prefix.id) + StorageDeviceName(unit) + "\\" + base + "&" + DottedHctl(unit);
}

std::string StorageInterfacePath(const StorageUnit& unit, const SysfsSnapshot& snapshot) {
    return InterfacePathOf(StorageInstanceId(unit, snapshot),
                           unit.cdrom ? kCdromInterfaceGuid : kDiskInterfaceGuid);
}

std::string HubInterfacePath(const UsbDevice& hub, const SysfsSnapshot& snapshot) {
    return InterfacePathOf(UsbInstanceId(hub, snapshot), kHubInterfaceGuid);
}

std::string HubConnectionName(const UsbDevice& hub, const SysfsSnapshot& snapshot) {
    return HubInterfacePath(hub, snapshot).substr(kInterfacePrefix.size());
}

std::optional<std::string> HubNameOfPath(std::string_view path) {
    const auto parts = PathParts(path, {kInterfacePrefix, kConnectionPrefix}, {kHubInterfaceGuid});
    if (!parts || parts->size() != 3 || parts->front() != "usb") {
        return std::nullopt;
    }
    const std::string& instance = parts->back();
    const std::string mark = Lower(kSysfsMark);
    if (!instance.starts_with(mark) || !instance.ends_with(kPortPartEnd) ||
        instance.size() <= mark.size() + kPortPartEnd.size()) {
        return std::nullopt;
    }
    std::string name =
        instance.substr(mark.size(), instance.size() - mark.size() - kPortPartEnd.size());
    return name.find('&') == std::string::npos ? std::optional(name) : std::nullopt;
}

std::optional<std::string> StorageHctlOfPath(std::string_view path) {
    const auto parts =
        PathParts(path, {kInterfacePrefix}, {kDiskInterfaceGuid, kCdromInterfaceGuid});
    if (!parts || parts->size() != 3 ||
        (parts->front() != kUsbStoragePrefix.path && parts->front() != kUasPrefix.path)) {
        return std::nullopt;
    }
    const std::string& instance = parts->back();
    const auto amp = instance.rfind('&');
    return amp != std::string::npos ? HctlOfDotted(std::string_view(instance).substr(amp + 1))
                                    : std::nullopt;
}

std::string UsbDriverKey(const UsbDevice& device) {
    return std::string(kUsbClassGuid) + "\\" + PortPart(device.name);
}

}  // namespace linuxbackend
