#pragma once
// The USB half of a sysfs scan: every device under <root>/bus/usb/devices,
// with its place in the hub tree and the USB 3 peers of a hub's ports.
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {

// A USB device's sysfs name taken apart: "usb2" is bus 2 with no ports (a
// root hub); "2-4.1" is bus 2, port 4 of the root hub, then port 1 of that hub.
struct UsbDeviceName {
    int bus = 0;
    std::vector<int> ports;
};
// nullopt for interface names ("2-4.1:1.0") and anything else.
std::optional<UsbDeviceName> ParseUsbDeviceName(const std::string& name);

// Root hubs by bus number, then the other devices by bus and port path.
std::vector<UsbDevice> ScanUsbDevices(const std::string& sysfsRoot);

}  // namespace linuxbackend
