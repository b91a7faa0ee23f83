#pragma once
// The USB topology scan and the station's port numbers.
//
// The station numbers its sockets 1 to 20 by their place in the hub tree,
// so a socket keeps its number whatever sits in the others. The walk takes
// the root hubs in the system's interface order and their ports depth-first,
// with one counter for the whole walk:
// - every port takes the next number not in use, empty or not (a number
//   above 20 counts as free);
// - a hub gives its number back, so its first port takes it;
// - a device without driver key, or whose serial text is "?" (no serial
//   string), gives its number back to the next port;
// - a connected port past 20 takes the lowest free number; with none free
//   the walk of that hub ends with a message.
// A device keeps its whole instance ID in its record, so the callers can tie
// it to a bridge disk's USB device ID (device_enumeration.h).
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/usb_hubs.h"
#include "records/port_record.h"

namespace bridge {

// An interface path is walked as a root hub when it contains one of these
// (letter case as given).
inline constexpr std::array<std::string_view, 6> kRootHubFilters = {
    "root_hub20", "root_hub30", "asmediausbd_hub", "root_hub_fl30", "tiusbd_hub", "via_root_hub",
};

// The walk looks at this many hub interfaces at most, and warns once it has.
inline constexpr int kMaxHubInterfaces = 64;

// The trace text of a connection status; empty above 5.
std::string_view ConnectionStatusText(std::uint32_t status);

// Clears the 20 port records, numbers the devices of the hub tree into them,
// then enumerates the bridge disks and, when supportOdd is non-zero, the
// bridge optical drives. Returns the number of bridge devices found.
int ScanDevices(int supportOdd);

// Walks every root hub; returns the number of hub interfaces looked at.
int EnumerateUsbPorts();

// Walks one root hub from the counter on. 0, or the system's error code when
// the hub cannot be opened or its port count read (nothing walked).
platform::ErrorCode EnumerateRootHub(const char* hubPath, int& counter);

// Walks ports 1 to portCount of an open hub, and the hubs below it.
void GetPortData(platform::HubHandle hub, std::uint8_t portCount, int hubDepth, const char* hubPath,
                 int& counter);

// Reads one hub port again into record, and into no other: the driver key,
// instance ID, hub, vid, pid and strings of the device there, with inUse = 1
// for a connected device that is no hub. A hub that cannot be opened leaves
// record as it was. stationPort names the port in the record and the traces.
void GetOnePortData(const char* hubPath, std::uint32_t hubPortIndex, records::PortRecord& record,
                    int stationPort);

}  // namespace bridge
