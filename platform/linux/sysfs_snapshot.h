#pragma once
// What sysfs shows of the USB side of the machine at one moment: the USB
// devices with their hubs and ports, and the SCSI storage units (disks and
// optical drives) behind USB devices, with their block and generic nodes.
//
// A snapshot is a plain value: the device tree, the hub service, the volumes
// and the path mapper all answer from the same one, so one scan gives one
// consistent view. Anything sysfs does not show (a missing or malformed
// attribute) is left empty or 0 rather than guessed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb_hubs.h"  // UsbSpeed

namespace linuxbackend {

// A block device's number (major:minor), as /sys/dev/block names it.
struct DevNumber {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    friend bool operator==(const DevNumber&, const DevNumber&) = default;
};

// The other half of a USB 3 hub port: the hub device and port number its
// `peer` link names.
struct UsbPortPeer {
    std::string hub;  // sysfs name of the hub device: "usb1", "1-2"
    int port = 0;
    friend bool operator==(const UsbPortPeer&, const UsbPortPeer&) = default;
};

inline constexpr std::uint8_t kUsbHubClass = 0x09;
inline constexpr std::size_t kUsbDeviceDescriptorBytes = 18;

struct UsbDevice {
    std::string name;              // sysfs name: "usb1" (a root hub), "1-3", "1-3.2"
    std::string parent;            // the hub it hangs on; empty for a root hub
    int parentPort = 0;            // its port on that hub; 0 for a root hub
    int busNumber = 0;             // "busnum"
    int deviceNumber = 0;          // "devnum"
    std::uint16_t vendorId = 0;    // "idVendor"
    std::uint16_t productId = 0;   // "idProduct"
    std::uint8_t deviceClass = 0;  // "bDeviceClass"
    std::uint32_t speedMbps = 0;   // "speed": 1 (1.5), 12, 480, 5000, 10000, 20000; 0 unknown
    // The first 18 bytes of "descriptors"; nullopt when the file is missing
    // or shorter than a device descriptor (the device did not enumerate).
    std::optional<std::array<std::uint8_t, kUsbDeviceDescriptorBytes>> descriptor;
    std::optional<std::string> manufacturer;  // the string attributes, as the kernel read them
    std::optional<std::string> product;
    std::optional<std::string> serial;
    int portCount = 0;  // "maxchild": the hub's ports; 0 for other devices
    // Per port (index = port - 1), the USB 3 peer of that port, if any. Sized
    // portCount for hubs.
    std::vector<std::optional<UsbPortPeer>> peers;
    std::string folder;  // the device's sysfs folder (the resolved path under the root)
    // Whether its serial names it (linux_device_names.h); nullopt until decided.
    std::optional<bool> namedBySerial;  // decided once per attachment (SysfsView)

    bool isRootHub() const { return parent.empty(); }
    bool isHub() const { return deviceClass == kUsbHubClass; }
    bool isSuperSpeed() const { return speedMbps >= 5000; }
    platform::UsbSpeed speed() const;
};

struct BlockPartition {
    std::string name;  // "sdb1"
    int number = 0;    // "partition"
    DevNumber device;
    std::uint64_t startSector = 0;  // "start", in 512-byte units
    std::uint64_t sectors = 0;      // "size", in 512-byte units
};

enum class StorageTransport { UsbStorage, Uas };

// One SCSI device (host:channel:target:lun) whose parent chain reaches a USB
// device.
struct StorageUnit {
    std::string usbDevice;  // sysfs name of the USB device it hangs below
    StorageTransport transport = StorageTransport::UsbStorage;  // the USB interface's driver
    bool cdrom = false;                                         // SCSI "type" 5
    std::string vendor;  // "vendor", "model", "rev": trailing blanks dropped
    std::string model;
    std::string revision;
    int host = 0, channel = 0, target = 0, lun = 0;
    std::string blockName;  // "sdb", "sr0"; empty when no block device is bound
    DevNumber blockDevice;
    std::string genericName;  // "sg2"; empty when none
    DevNumber genericDevice;
    bool removable = false;                  // the block device's "removable"
    std::uint64_t sectors = 0;               // the block device's "size", in 512-byte units
    std::vector<BlockPartition> partitions;  // by partition number
    // Holds one of the system's devices (directly, under a device mapper or
    // md device, or in a btrfs file system over several): never offered as
    // a bridge disk.
    bool system = false;
    std::string folder;  // the SCSI device's sysfs folder

    std::string hctl() const;  // "6:0:0:0"
};

struct SysfsSnapshot {
    std::vector<UsbDevice> usb;  // root hubs by bus number, then the rest by bus and port path
    std::vector<StorageUnit> storage;

    const UsbDevice* findUsb(const std::string& name) const;
};

// Where to look, and the block devices the running system stands on (from
// the mount table and the swaps: SystemDevices in mount_table.h; none marks
// nothing as the system's).
struct ScanRoots {
    std::string sysfsRoot = "/sys";
    std::vector<DevNumber> systemDevices;
};

// Reads /sys/bus/usb/devices and the SCSI devices below them. Never fails: a
// device that vanishes while it is read, or whose attributes make no sense,
// is left out or left with empty fields.
SysfsSnapshot ScanSysfs(const ScanRoots& roots);

}  // namespace linuxbackend
