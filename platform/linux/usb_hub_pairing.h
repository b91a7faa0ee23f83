#pragma once
// The logical hubs of a snapshot. Linux shows a USB 3 hub (and an xHCI root)
// as two hub devices, the USB 2 half and the SuperSpeed half, whose ports are
// tied by `peer` links. The station sees one hub per pair, so that a socket
// keeps its number at every speed: the USB 2 half gives the identity and the
// port numbers, a SuperSpeed port without a peer is appended after them, and
// a port answers for whichever half holds a device. A hub without peers
// stands alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {

// One port of one hub device.
struct HubPort {
    std::string hub;  // sysfs name of the hub device
    int port = 0;
    friend bool operator==(const HubPort&, const HubPort&) = default;
};

// A socket as the station numbers it: the port of each half that serves it.
struct LogicalPort {
    std::optional<HubPort> usb2;  // the identity half's port (nullopt: SuperSpeed only)
    std::optional<HubPort> superSpeed;
    friend bool operator==(const LogicalPort&, const LogicalPort&) = default;
};

struct LogicalHub {
    std::string name;                // the identity half: USB 2, or the hub alone
    std::string superSpeedHalf;      // empty for a hub alone
    std::vector<LogicalPort> ports;  // index = logical port - 1
};

// Every hub of the snapshot once, in the order of their identity devices
// (root hubs first).
std::vector<LogicalHub> LogicalHubs(const SysfsSnapshot& snapshot);

// The logical hub a hub device belongs to (either half); nullptr when none.
const LogicalHub* LogicalHubOf(const std::vector<LogicalHub>& hubs, std::string_view device);

// The device on a logical port: the identity half's first, else the
// SuperSpeed half's; nullptr for an empty socket.
const UsbDevice* DeviceOnPort(const SysfsSnapshot& snapshot, const LogicalPort& port);

}  // namespace linuxbackend
