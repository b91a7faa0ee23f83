#pragma once
// What one device event of the kernel (or of udev) means to the station: a
// disk or optical drive behind USB came or went, a USB device came or went,
// or nothing the station cares about.
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_events.h"

namespace linuxbackend {

// The facts of one event that the translation looks at.
struct Uevent {
    std::string action;         // "add", "remove", "change", "bind", ...
    std::string subsystem;      // "block", "usb", ...
    std::string devtype;        // "disk", "partition", "usb_device", "usb_interface", ...
    std::string sysname;        // "sdb", "sr0", "1-3.2"
    std::string devpath;        // "/devices/pci0000:00/.../usb2/2-1/.../block/sdb"
    bool usbParent = false;     // a USB device is among its parents
    bool opticalDrive = false;  // an optical drive's block device
};

// A whole disk (not a partition) below USB gives a device-interface event
// (Disk, or Cdrom for an optical drive); a USB device gives one with no
// interface class, which the window takes without a rescan of its own, so
// a bridge's plug-in (its USB device, then its disk) rescans once. The path
// stays empty: the window rescans, and a removed device's name is gone.
std::optional<platform::DeviceEvent> TranslateUevent(const Uevent& event);

// The event posted when the kernel dropped events (the socket overflowed):
// any of them might have been a disk, so the window rescans.
platform::DeviceEvent RescanAfterLostEvents();

// True when a component of the device path before the last one is a USB root
// hub ("usb2"): every USB device hangs below one. The path alone answers it,
// so a removed device (whose sysfs folders are gone) is judged as an added one.
bool DevpathBelowUsb(std::string_view devpath);

// SCSI optical drives are bound by the sr driver: "sr0", "sr12".
bool IsOpticalDriveName(std::string_view sysname);

}  // namespace linuxbackend
