#pragma once
// Fake sysfs trees shaped like what real machines show: the controllers, hubs
// and bridges a station PC has, with the names, numbers and links the kernel
// gives them. Each builder adds to a FakeSysfs and returns the sysfs names it
// made, so that tests of the scan, the device tree, the hub service and the
// whole backend can start from the same machines.
#include <string>

#include "fake_sysfs.h"
#include "platform/linux/sysfs_snapshot.h"

namespace linuxtest {

// An Intel xHCI controller (0000:00:14.0): the USB 2 root hub "usb1" with 12
// ports and the SuperSpeed root hub "usb2" with 6, whose ports pair as the
// board wires them: usb1 ports 1-4 with usb2 ports 1-4, usb1 port 9 with usb2
// port 5, usb1 port 10 with usb2 port 6. The other USB 2 ports have no peer.
struct XhciController {
    std::string usb2Root;  // "usb1"
    std::string usb3Root;  // "usb2"
};
XhciController BuildXhciController(FakeSysfs& sysfs);

// The xHCI controller with a keyboard on usb1 port 1 and a 4-port USB 3 hub
// (Genesys 05e3:0610 USB 2 half "1-4", 05e3:0626 SuperSpeed half "2-4", ports
// paired 1-1 .. 4-4) on root port 4. On the hub: a usb-storage bridge on SS
// port 1 (unit 6:0:0:0, sdb with one partition, sg1), a uas bridge on SS port
// 3 (7:0:0:0, sdc with two partitions, sg2) and a USB 2 bridge without a
// serial on USB 2 port 2 (8:0:0:0, removable sdd without partitions, sg3).
struct XhciWithUsb3Hub {
    XhciController controller;
    std::string keyboard;          // "1-1"
    std::string usb2Hub;           // "1-4"
    std::string usb3Hub;           // "2-4"
    std::string usbStorageBridge;  // "2-4.1"
    std::string uasBridge;         // "2-4.3"
    std::string usb2Bridge;        // "1-4.2"
    std::string usbStorageUnit;    // "6:0:0:0"
    std::string uasUnit;           // "7:0:0:0"
    std::string usb2Unit;          // "8:0:0:0"
};
XhciWithUsb3Hub BuildXhciWithUsb3Hub(FakeSysfs& sysfs);

// The machine's own SATA disk "sda" (0:0:0:0 on ata1 at 0000:00:17.0, sg0):
// sda1 the EFI partition, sda2 the root file system.
struct AtaSystemDisk {
    std::string unit;                        // "0:0:0:0"
    std::string block;                       // "sda"
    linuxbackend::DevNumber rootFileSystem;  // 8:2
};
AtaSystemDisk BuildAtaSystemDisk(FakeSysfs& sysfs);

// An older machine with only EHCI (0000:00:1d.0): root hub "usb1" with 2
// ports, Intel's rate-matching hub "1-1" (8087:0024, 6 ports, no strings) on
// port 1, and a usb-storage optical drive bridge on its port 3 (4:0:0:0, sr0,
// sg1). No port has a peer.
struct EhciOnly {
    std::string root;             // "usb1"
    std::string rateMatchingHub;  // "1-1"
    std::string opticalBridge;    // "1-1.3"
    std::string opticalUnit;      // "4:0:0:0"
};
EhciOnly BuildEhciOnly(FakeSysfs& sysfs);

}  // namespace linuxtest
