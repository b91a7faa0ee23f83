#include "bridge/usb_topology.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bridge/device_enumeration.h"
#include "bridge/usb_device_descriptor.h"
#include "bridge/usb_driver_keys.h"
#include "bridge/usb_string_descriptors.h"
#include "platform/platform.h"
#include "records/fixed_text.h"

namespace bridge {
namespace {

using platform::HubHandle;
using records::PortRecord;
using records::PortRecords;

constexpr std::uint32_t kDeviceConnected = 1;

constexpr std::string_view kStatusTexts[] = {
    "No device connected",    "Device connected",          "Device FAILED enumeration",
    "Device general FAILURE", "Device caused overcurrent", "Not enough power for device",
};

constexpr std::string_view kConnectionPrefix = "\\\\.\\";
// The part of a hub's connection name that goes into its path.
constexpr std::size_t kMaxConnectionNameBytes = 252;

platform::UsbHubs& Hubs() {
    return platform::current().usbHubs();
}

bool IsRootHubPath(std::string_view path) {
    for (const auto filter : kRootHubFilters) {
        if (path.find(filter) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

void ShowMessage(const std::string& text, const char* caption, platform::MessageIcon icon) {
    platform::MessageRequest request;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    request.hasOwner = false;
    platform::current().dialogs().messageBox(request);
}

std::string Formatted(const char* format, int value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Station port n is in use when its record holds a device; numbers outside
// 1 to 20 have no record and count as free.
bool InUse(int stationPort) {
    const auto index = records::PortIndexOfStationPort(stationPort);
    const auto record = index ? PortRecords.Snapshot(*index) : std::nullopt;
    return record && record->inUse != 0;
}

void TakeNextNumber(int& counter) {
    ++counter;
    while (InUse(counter)) {
        ++counter;
    }
}

// A connected port past 20 takes the lowest free number; false when there is
// none.
bool WrapToFreeNumber(int& counter) {
    counter = 1;
    while (InUse(counter)) {
        ++counter;
    }
    return counter <= records::kStationPortCount;
}

platform::UsbConnectionInfo ReadConnection(HubHandle hub, std::uint32_t portIndex) {
    platform::UsbConnectionInfo info;
    if (!Hubs().connection(hub, portIndex, info).ok) {
        std::puts(" *** ERROR *** Node connection information not returned");
        info = {};  // reads as status 0: nothing connected
    }
    return info;
}

std::string ConnectionName(HubHandle hub, std::uint32_t portIndex) {
    const auto name = Hubs().connectionName(hub, portIndex);
    if (!name) {
        std::puts(" *** ERROR *** Node connection name not returned");
        return {};
    }
    std::string text = WideToAnsiAlloc(std::u16string_view(*name).substr(0, name->find(u'\0')));
    std::printf("CONECTION NAME: %s\n", text.c_str());
    return text;
}

void TraceStatus(std::uint32_t status) {
    const std::string_view text = ConnectionStatusText(status);
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
}

void TracePort(int hubDepth, std::uint32_t portIndex) {
    for (int level = 0; level < hubDepth; ++level) {
        std::fputs("+1", stdout);
    }
    std::printf("        Port[%u] = ", portIndex);
}

// Opens a hub, reads its port count and walks it; the error code of a hub
// that cannot be opened or queried, else 0.
platform::ErrorCode WalkHub(const char* hubPath, int hubDepth, int& counter) {
    platform::ErrorCode error = platform::kErrorNone;
    const HubHandle hub = Hubs().openHub(hubPath, &error);
    if (hub == platform::kInvalidHub) {
        return error != platform::kErrorNone ? error : platform::kErrorGenFailure;
    }
    std::uint8_t ports = 0;
    const auto outcome = Hubs().portCount(hub, ports);
    if (outcome.ok) {
        GetPortData(hub, ports, hubDepth, hubPath, counter);
    } else {
        std::puts(" *** ERROR *** Node information not returned");
    }
    Hubs().closeHub(hub);
    return outcome.ok ? platform::kErrorNone : outcome.error;
}

// The hub on a port gives its number back, so that its first port takes it.
void WalkHubBelow(HubHandle hub, std::uint32_t portIndex, int hubDepth, int& counter) {
    std::puts("Hub connected");
    std::string name = ConnectionName(hub, portIndex);
    name.resize(std::min(name.size(), kMaxConnectionNameBytes));
    const std::string path = std::string(kConnectionPrefix) + name;
    --counter;
    WalkHub(path.c_str(), hubDepth + 1, counter);
}

// The driver key and instance ID of the device on a port, into record;
// false when the hub reports no driver key.
bool ReadDeviceKeys(HubHandle hub, std::uint32_t portIndex, PortRecord& record) {
    ConnectionName(hub, portIndex);
    const auto driverKey = QueryDriverKeyName(hub, portIndex);
    if (!driverKey) {
        return false;
    }
    records::CopyText(record.driverKeyName, *driverKey);
    if (const auto id = GetDeviceIdFromDriverKey(*driverKey)) {
        // A cut ID would tie to no disk, or the wrong one: one that does not
        // fit stays empty.
        records::CopyTextIfFits(record.deviceInstanceId, *id);
    }
    return true;
}

void PlaceOnHub(PortRecord& record, HubHandle hub, const char* hubPath, std::uint32_t portIndex,
                int stationPort) {
    record.inUse = 1;
    record.hubHandle = hub;
    records::CopyTextIfFits(record.hubPath, hubPath);
    record.stationPort = stationPort;
    record.hubPortIndex = static_cast<std::int32_t>(portIndex);
}

// A device keeps the number the counter holds unless it has no driver key
// or no serial number; then the number goes on to the next port.
void NumberDevice(HubHandle hub, std::uint32_t portIndex, const char* hubPath,
                  const platform::UsbConnectionInfo& info, int& counter) {
    PortRecord record;
    if (!ReadDeviceKeys(hub, portIndex, record)) {
        --counter;
        return;
    }
    PlaceOnHub(record, hub, hubPath, portIndex, counter);
    std::puts("I/O device connected");
    DisplayDeviceDescriptor(hub, portIndex, record, 0, info.deviceDescriptor);
    if (records::FieldText(record.serial) == "?") {
        --counter;
        return;
    }
    PortRecords.Update(counter - 1, [&](PortRecord& live) { live = record; });
}

// One port of the walk; false when it ends the walk of its hub.
bool WalkPort(HubHandle hub, std::uint32_t portIndex, int hubDepth, const char* hubPath,
              int& counter) {
    TakeNextNumber(counter);
    const auto info = ReadConnection(hub, portIndex);
    TracePort(hubDepth, portIndex);
    if (info.connectionStatus != kDeviceConnected) {
        TraceStatus(info.connectionStatus);
        return true;
    }
    if (counter > records::kStationPortCount && !WrapToFreeNumber(counter)) {
        ShowMessage(
            Formatted("Error: Port index exceeds maximum value %d.", records::kStationPortCount),
            "Error", platform::MessageIcon::Error);
        return false;
    }
    if (info.deviceIsHub) {
        WalkHubBelow(hub, portIndex, hubDepth, counter);
    } else {
        NumberDevice(hub, portIndex, hubPath, info, counter);
    }
    return true;
}

}  // namespace

std::string_view ConnectionStatusText(std::uint32_t status) {
    return status < std::size(kStatusTexts) ? kStatusTexts[status] : std::string_view();
}

int ScanDevices(int supportOdd) {
    PortRecords.ClearAll();
    EnumerateUsbPorts();
    return BridgeDevices.Rewrite([supportOdd](records::BridgeDeviceTable& table) {
        int count = static_cast<int>(records::kMaxBridgeDevices);
        if (EnumerateBridgeDisks(table, &count) == 0) {
            count = 0;
        }
        if (supportOdd != 0) {
            (void)EnumerateBridgeCdroms(table, count, &count);  // failed: the disks count
        }
        return count;
    });
}

int EnumerateUsbPorts() {
    const auto paths =
        platform::current().deviceTree().listInterfaces(platform::InterfaceClass::UsbHub);
    if (!paths) {
        return 0;
    }
    int counter = 0;
    int handled = 0;
    for (const auto& path : *paths) {
        if (IsRootHubPath(path)) {
            EnumerateRootHub(path.c_str(), counter);
        }
        if (++handled == kMaxHubInterfaces) {
            ShowMessage(Formatted("Warning: Root device count exceeds maximum device count:%d.",
                                  kMaxHubInterfaces),
                        "WARNING", platform::MessageIcon::Warning);
            break;
        }
    }
    return handled;
}

platform::ErrorCode EnumerateRootHub(const char* hubPath, int& counter) {
    return WalkHub(hubPath, 0, counter);
}

void GetPortData(HubHandle hub, std::uint8_t portCount, int hubDepth, const char* hubPath,
                 int& counter) {
    for (std::uint32_t port = 1; port <= portCount; ++port) {
        if (!WalkPort(hub, port, hubDepth, hubPath, counter)) {
            return;
        }
    }
}

void GetOnePortData(const char* hubPath, std::uint32_t hubPortIndex, PortRecord& record,
                    int stationPort) {
    const HubHandle hub = Hubs().openHub(hubPath, nullptr);
    if (hub == platform::kInvalidHub) {
        return;
    }
    const auto info = ReadConnection(hub, hubPortIndex);
    if (info.connectionStatus != kDeviceConnected) {
        TraceStatus(info.connectionStatus);
    } else if (!info.deviceIsHub) {
        ReadDeviceKeys(hub, hubPortIndex, record);
        if (records::FieldText(record.deviceInstanceId).empty()) {
            platform::current().system().debugOutput(
                "GetOnePortData: no device instance ID for driver key \"" +
                std::string(records::FieldText(record.driverKeyName)) + "\" of station port " +
                std::to_string(stationPort));
        }
        PlaceOnHub(record, hub, hubPath, hubPortIndex, stationPort);
        DisplayDeviceDescriptor(hub, hubPortIndex, record, 0, info.deviceDescriptor);
    }
    Hubs().closeHub(hub);
}

}  // namespace bridge
