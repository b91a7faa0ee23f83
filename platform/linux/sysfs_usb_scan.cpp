/*
 * Turns the entries of bus/usb/devices into device records with their parent, port and peer links.
 * The name drives the work: parsing it filters out interfaces, yields bus and port path, tells the
 * parent hub and later gives the sort key. The attributes are read from the resolved folder, and a
 * hub's port count must be known before its peers can be looked up. A missing attribute leaves a
 * default; a device is dropped only if its name does not parse or its folder cannot be resolved or
 * has gone by the end.
 */
#include "platform/linux/sysfs_usb_scan.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <tuple>

#include "platform/linux/sysfs_attributes.h"

namespace linuxbackend {
namespace {

constexpr std::string_view kRootHubPrefix = "usb";
constexpr std::string_view kPortInfix = "-port";
constexpr int kMostPorts = 255;  // bNbrPorts is one byte

// The "speed" attribute's texts; anything else is unknown (0).
struct SpeedText {
    std::string_view text;
    std::uint32_t mbps;
};
constexpr SpeedText kSpeeds[] = {
    {"1.5", 1}, {"12", 12}, {"480", 480}, {"5000", 5000}, {"10000", 10000}, {"20000", 20000},
};

// Accepts 0, so callers for which a bus or port counts from 1 refuse it themselves.
std::optional<int> ParseSmall(std::string_view text) {
    const auto value = ParseNumber(text, 10, kMostPorts);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

// "4.1" -> {4, 1}; every part a port number from 1.
std::optional<std::vector<int>> ParsePortPath(std::string_view text) {
    std::vector<int> ports;
    for (std::size_t start = 0;;) {
        const auto dot = text.find('.', start);
        // Without a further dot, dot is npos and the count is merely larger than what is left, so
        // substr takes the rest. "4.1" yields "4" from position 0 and "1" from position 2.
        const auto port = ParseSmall(text.substr(start, dot - start));
        if (!port || *port == 0) {
            return std::nullopt;
        }
        ports.push_back(*port);
        if (dot == std::string_view::npos) {
            return ports;
        }
        start = dot + 1;
    }
}

// The hub device a device name hangs on, and its port there.
std::pair<std::string, int> ParentOf(const std::string& name, const UsbDeviceName& parsed) {
    // One port means the device sits on the root hub: "1-3" gives "usb1" and port 3. With more
    // ports the last one is cut off: "1-3.2" gives "1-3" and port 2. The port list must not be
    // empty, so root hubs may not be passed here.
    if (parsed.ports.size() == 1) {
        return {std::string(kRootHubPrefix) + std::to_string(parsed.bus), parsed.ports.front()};
    }
    return {name.substr(0, name.rfind('.')), parsed.ports.back()};
}

std::uint32_t ParseSpeed(const std::optional<std::string>& text) {
    for (const auto& speed : kSpeeds) {
        if (text && *text == speed.text) {
            return speed.mbps;
        }
    }
    return 0;
}

std::optional<std::array<std::uint8_t, kUsbDeviceDescriptorBytes>> ReadDescriptor(
    const std::string& folder) {
    const auto bytes = ReadBytes(folder + "/descriptors", kUsbDeviceDescriptorBytes);
    // A short file is refused as a whole rather than padded with zeros.
    if (!bytes || bytes->size() < kUsbDeviceDescriptorBytes) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kUsbDeviceDescriptorBytes> descriptor{};
    std::copy(bytes->begin(), bytes->end(), descriptor.begin());
    return descriptor;
}

// A hub's port folders sit in its hub interface: "usb1/1-0:1.0/usb1-port3",
// "1-4/1-4:1.0/1-4-port3".
std::optional<std::string> PortFolder(const UsbDevice& hub, int port) {
    const std::string portName = hub.name + std::string(kPortInfix) + std::to_string(port);
    for (const auto& entry : FolderEntries(hub.folder)) {
        const std::string candidate = hub.folder + "/" + entry + "/" + portName;
        // The colon marks an interface folder; child devices such as "1-4.2" lie beside it in the
        // hub's folder and are passed over.
        if (entry.find(':') != std::string::npos && IsFolder(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// A peer link leads to the other half's port folder, named "<hub>-port<N>".
std::optional<UsbPortPeer> ReadPeer(const std::string& portFolder) {
    const auto target = ResolvedPath(portFolder + "/peer");
    const std::string name = target ? std::filesystem::path(*target).filename().string() : "";
    // Searched from the end: "usb2-port3" splits into hub "usb2" and port 3. The hub part must
    // then parse as a device name, so a link to anything else gives no peer.
    const auto infix = name.rfind(kPortInfix);
    if (infix == std::string::npos) {
        return std::nullopt;
    }
    const std::string hub = name.substr(0, infix);
    const auto port = ParseSmall(std::string_view(name).substr(infix + kPortInfix.size()));
    if (!port || *port == 0 || !ParseUsbDeviceName(hub)) {
        return std::nullopt;
    }
    return UsbPortPeer{hub, *port};
}

// Port 3 is stored at index 2. The list is sized first, so a port without a folder or peer still
// keeps its slot as nullopt, and a device with no ports gets an empty list.
void ReadPeers(UsbDevice& hub) {
    hub.peers.assign(static_cast<std::size_t>(hub.portCount), std::nullopt);
    for (int port = 1; port <= hub.portCount; ++port) {
        const auto folder = PortFolder(hub, port);
        if (folder) {
            hub.peers[static_cast<std::size_t>(port - 1)] = ReadPeer(*folder);
        }
    }
}

// The ids and the class are hexadecimal text, the other numbers decimal; reading one as the other
// would often succeed with a wrong value.
void ReadNumbers(UsbDevice& device) {
    const std::string& folder = device.folder;
    device.busNumber = ReadDecimal<std::uint8_t>(folder + "/busnum").value_or(0);
    device.deviceNumber = ReadDecimal<std::uint8_t>(folder + "/devnum").value_or(0);
    device.vendorId = ReadHex<std::uint16_t>(folder + "/idVendor").value_or(0);
    device.productId = ReadHex<std::uint16_t>(folder + "/idProduct").value_or(0);
    device.deviceClass = ReadHex<std::uint8_t>(folder + "/bDeviceClass").value_or(0);
    device.speedMbps = ParseSpeed(ReadTrimmed(folder + "/speed"));
    device.portCount = ReadDecimal<std::uint8_t>(folder + "/maxchild").value_or(0);
}

std::optional<UsbDevice> ReadDevice(const std::string& link, const std::string& name) {
    // Interfaces share this folder with devices; "1-3:1.0" fails because "3:1" is not a port
    // number.
    const auto parsed = ParseUsbDeviceName(name);
    auto folder = parsed ? ResolvedPath(link) : std::nullopt;
    if (!folder) {
        return std::nullopt;
    }
    UsbDevice device;
    device.name = name;
    device.folder = std::move(*folder);
    // A root hub has no ports in its name and keeps an empty parent, which is what isRootHub
    // tests.
    if (!parsed->ports.empty()) {
        std::tie(device.parent, device.parentPort) = ParentOf(name, *parsed);
    }
    // Must come before ReadPeers, which takes portCount from it.
    ReadNumbers(device);
    device.descriptor = ReadDescriptor(device.folder);
    device.manufacturer = ReadLine(device.folder + "/manufacturer");
    device.product = ReadLine(device.folder + "/product");
    device.serial = ReadLine(device.folder + "/serial");
    ReadPeers(device);
    // Gone while it was read: whatever was read may be half a device.
    return IsFolder(device.folder) ? std::optional(std::move(device)) : std::nullopt;
}

// Root hubs (no ports) sort before every other device, then by bus and path.
auto SortKey(const UsbDevice& device) {
    const auto parsed = ParseUsbDeviceName(device.name).value_or(UsbDeviceName{});
    // false sorts before true, which puts root hubs first. Port lists compare number by number, so
    // 1-2 comes before 1-10, and a hub such as 1-3 comes before its child 1-3.2.
    return std::make_tuple(!parsed.ports.empty(), parsed.bus, parsed.ports);
}

}  // namespace

// "usb1" gives bus 1 with no ports, "1-4.1" gives bus 1 with ports 4 and 1. Bus 0 is refused in
// both forms.
std::optional<UsbDeviceName> ParseUsbDeviceName(const std::string& name) {
    const std::string_view view(name);
    if (view.starts_with(kRootHubPrefix)) {
        const auto bus = ParseSmall(view.substr(kRootHubPrefix.size()));
        return bus && *bus > 0 ? std::optional(UsbDeviceName{*bus, {}}) : std::nullopt;
    }
    const auto dash = view.find('-');
    const auto bus =
        dash == std::string_view::npos ? std::nullopt : ParseSmall(view.substr(0, dash));
    // bus has a value only if a dash was found, so dash + 1 is a real position here.
    const auto ports = bus ? ParsePortPath(view.substr(dash + 1)) : std::nullopt;
    if (!ports || *bus == 0) {
        return std::nullopt;
    }
    return UsbDeviceName{*bus, *ports};
}

std::vector<UsbDevice> ScanUsbDevices(const std::string& sysfsRoot) {
    const std::string devices = sysfsRoot + "/bus/usb/devices";
    std::vector<UsbDevice> found;
    for (const auto& name : FolderEntries(devices)) {
        auto device = ReadDevice(devices + "/" + name, name);
        if (device) {
            found.push_back(std::move(*device));
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const UsbDevice& a, const UsbDevice& b) {
        return SortKey(a) < SortKey(b);
    });
    return found;
}

}  // namespace linuxbackend
