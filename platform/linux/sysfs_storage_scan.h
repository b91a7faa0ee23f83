#pragma once
// The storage half of a sysfs scan: the SCSI disks and optical drives whose
// sysfs folder lies below a USB device, and which of them hold the running
// system.
#include <string>
#include <vector>

#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {

// The units below the given USB devices, by host, channel, target and LUN.
std::vector<StorageUnit> ScanStorageUnits(const std::string& sysfsRoot,
                                          const std::vector<UsbDevice>& usb);

// Marks each unit that holds one of the system's devices: its block device
// or one of its partitions is such a device, lies under one (the slaves of a
// device mapper or md device, followed down), or is another device of a
// btrfs file system that spans one (fs/btrfs/<uuid>/devices).
void MarkSystemUnits(const std::string& sysfsRoot, const std::vector<DevNumber>& systemDevices,
                     std::vector<StorageUnit>& units);

}  // namespace linuxbackend
