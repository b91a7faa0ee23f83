#pragma once
// The table of bridge devices: every disk interface behind a USB bridge,
// then every bridge optical drive, each with its interface path (the device
// path of every later command), the USB parent device it hangs off, its
// instance handles, the drives behind the bridge and their drive letters.
//
// Order: EnumerateBridgeDisks clears the whole table and fills the disks;
// EnumerateBridgeCdroms appends the optical drives. A record's index is valid
// until the next disk enumeration. The station's own table, BridgeDevices,
// is enumerated into only through its Rewrite, so both run under its lock.
#include <cstdint>

#include "bridge/device_instances.h"
#include "bridge/drive_letters.h"
#include "bridge/shared_bridge_devices.h"
#include "bridge/text_case.h"
#include "records/bridge_device_record.h"

namespace bridge {

// Serialises disk enumerations, drive letters included, with every other
// process that opens the same name.
inline constexpr char kEnumerationMutexName[] = "RAREVEvari";

// The size field of an interface detail block: the size of its fixed part.
inline constexpr std::uint32_t kInterfaceDetailFixedSize = 5;

// The station's table: enumerated into only under its own lock.
extern SharedBridgeDevices BridgeDevices;

// *count: in the capacity (at most 256), out the number of disk records.
// 1, or 0 without a count or when the disk interfaces cannot be listed
// (*count is then 0). Runs under the named mutex.
[[nodiscard]] int EnumerateBridgeDisks(records::BridgeDeviceTable& table, int* count);

// Appends the bridge optical drives behind the first diskCount records and
// adds their number to *total. 1, or 0 when the optical-drive interfaces
// cannot be listed (table and total untouched). Runs without the mutex.
[[nodiscard]] int EnumerateBridgeCdroms(records::BridgeDeviceTable& table, int diskCount,
                                        int* total);

// Presence and ATAPI flags from the bridge's register 0x720F, and the
// IDENTIFY (PACKET) DEVICE data of each drive present. A failed register
// read leaves both drives absent; a failed IDENTIFY leaves zero data.
void IdentifyAttachedDrives(records::BridgeDeviceRecord& record);

}  // namespace bridge
