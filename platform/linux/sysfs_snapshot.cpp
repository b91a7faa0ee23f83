/*
 * Builds the snapshot by running the USB scan, the storage scan and the system marking in turn,
 * and answers small questions about its values.
 */
#include "platform/linux/sysfs_snapshot.h"

#include <algorithm>

#include "platform/linux/sysfs_storage_scan.h"
#include "platform/linux/sysfs_usb_scan.h"

namespace linuxbackend {

platform::UsbSpeed UsbDevice::speed() const {
    if (isSuperSpeed()) {
        return platform::UsbSpeed::Super;
    }
    if (speedMbps >= 480) {
        return platform::UsbSpeed::High;
    }
    // An unknown speed (0) reads as the zero value, as a failed query leaves it.
    return speedMbps >= 12 ? platform::UsbSpeed::Full : platform::UsbSpeed::Low;
}

std::string StorageUnit::hctl() const {
    return std::to_string(host) + ":" + std::to_string(channel) + ":" + std::to_string(target) +
           ":" + std::to_string(lun);
}

// The pointer leads into the snapshot's own vector, so it lasts only while that snapshot lives and
// its usb list is unchanged.
const UsbDevice* SysfsSnapshot::findUsb(const std::string& name) const {
    const auto found = std::find_if(usb.begin(), usb.end(),
                                    [&](const UsbDevice& device) { return device.name == name; });
    return found == usb.end() ? nullptr : &*found;
}

SysfsSnapshot ScanSysfs(const ScanRoots& roots) {
    SysfsSnapshot snapshot;
    // The order matters: storage units are placed by the folders of the USB devices found here,
    // and marking needs the block numbers the storage scan read.
    snapshot.usb = ScanUsbDevices(roots.sysfsRoot);
    snapshot.storage = ScanStorageUnits(roots.sysfsRoot, snapshot.usb);
    MarkSystemUnits(roots.sysfsRoot, roots.systemDevices, snapshot.storage);
    return snapshot;
}

}  // namespace linuxbackend
