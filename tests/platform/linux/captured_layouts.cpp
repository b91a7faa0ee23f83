/*
 * Builds fake sysfs trees from the top down: a root hub, then the hubs and bridges behind it, then
 * a USB interface and its SCSI device. Small helpers fill in device records, and the Build
 * functions add them to the tree, passing the name returned for a parent on to its children. The
 * xHCI and EHCI layouts both name their first root hub "usb1", so one tree takes one of them. The
 * SATA disk uses host 0 and sg0, which neither of them does, and can be added beside either.
 */
#include "captured_layouts.h"

#include <cstdint>

namespace linuxtest {
namespace {

constexpr std::uint16_t kLinuxFoundation = 0x1d6b;
constexpr std::uint16_t kUsb2RootHub = 0x0002;
constexpr std::uint16_t kUsb3RootHub = 0x0003;
constexpr std::uint8_t kHubClass = 0x09;
// Binary-coded decimal: 0x0608 is 6.8, in step with the release in the manufacturer string that
// RootHub makes.
constexpr std::uint16_t kKernelVersion = 0x0608;  // root hubs report the kernel's version
constexpr std::uint16_t kBridgeVendor = 0x1f3c;
constexpr std::uint16_t kBridgeProduct = 0x6a21;

struct PortPair {
    int usb2Port;
    int usb3Port;
};
// Beyond port 4 the two sides number the same connector differently, 9 with 5 and 10 with 6, so
// code that takes equal port numbers for peers fails on this table.
constexpr PortPair kXhciPortPairs[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 5}, {10, 6}};

// The kernel makes up the strings of a root hub itself: the manufacturer holds its release and the
// driver, and the serial is the controller's PCI address. The driver must be spelt "ehci_hcd"
// exactly, or the hub is called xHCI.
FakeUsbDevice RootHub(std::uint16_t product, const std::string& speed, int ports,
                      const std::string& driver, const std::string& controller) {
    FakeUsbDevice hub;
    hub.vendorId = kLinuxFoundation;
    hub.productId = product;
    hub.deviceClass = kHubClass;
    hub.usbVersion = product == kUsb3RootHub ? 0x0300 : 0x0200;
    hub.deviceVersion = kKernelVersion;
    hub.speed = speed;
    hub.ports = ports;
    hub.manufacturer = "Linux 6.8.0-45-generic " + driver;
    hub.product = driver == "ehci_hcd" ? "EHCI Host Controller" : "xHCI Host Controller";
    hub.serial = controller;
    return hub;
}

// Makes one half of a USB 3 hub, which shows up as two devices, one on each bus. The number is the
// device number on that half's own bus.
FakeUsbDevice Hub(std::uint16_t vendor, std::uint16_t product, bool superSpeed, int number) {
    FakeUsbDevice hub;
    hub.vendorId = vendor;
    hub.productId = product;
    hub.deviceClass = kHubClass;
    hub.usbVersion = superSpeed ? 0x0320 : 0x0210;
    hub.deviceVersion = 0x9226;
    hub.speed = superSpeed ? "5000" : "480";
    hub.deviceNumber = number;
    hub.ports = 4;
    hub.manufacturer = "GenesysLogic";
    hub.product = superSpeed ? "USB3.1 Hub" : "USB2.1 Hub";
    return hub;
}

// Both speeds share vendor and product id, so a scan can tell them apart by speed and USB version
// alone. A nullopt serial stands for a bridge that reports none.
FakeUsbDevice Bridge(bool superSpeed, int number, std::optional<std::string> serial) {
    FakeUsbDevice bridge;
    bridge.vendorId = kBridgeVendor;
    bridge.productId = kBridgeProduct;
    bridge.usbVersion = superSpeed ? 0x0300 : 0x0200;
    bridge.deviceVersion = 0x0107;
    bridge.speed = superSpeed ? "5000" : "480";
    bridge.deviceNumber = number;
    bridge.manufacturer = "QZ Technology";
    bridge.product = "USB3.0 SATA Bridge";
    bridge.serial = std::move(serial);
    return bridge;
}

FakeUsbDevice Keyboard() {
    FakeUsbDevice keyboard;
    keyboard.vendorId = 0x046d;
    keyboard.productId = 0xc31c;
    keyboard.interfaceClass = 0x03;
    keyboard.usbVersion = 0x0110;
    keyboard.deviceVersion = 0x6400;
    keyboard.speed = "1.5";
    keyboard.deviceNumber = 2;
    keyboard.manufacturer = "Logitech";
    keyboard.product = "USB Keyboard";
    return keyboard;
}

FakeScsiDevice Disk(int host, const std::string& vendor, const std::string& model,
                    const std::string& revision) {
    FakeScsiDevice disk;
    disk.host = host;
    disk.vendor = vendor;
    disk.model = model;
    disk.revision = revision;
    return disk;
}

// Joins the address in the kernel's order, host:channel:target:lun. With the other parts at 0,
// host 6 gives "6:0:0:0".
std::string HctlOf(const FakeScsiDevice& device) {
    return std::to_string(device.host) + ":" + std::to_string(device.channel) + ":" +
           std::to_string(device.target) + ":" + std::to_string(device.lun);
}

std::string AddUsbStorageDisk(FakeSysfs& sysfs, XhciWithUsb3Hub& layout) {
    layout.usbStorageBridge =
        sysfs.AddUsbDevice(layout.usb3Hub, 1, Bridge(true, 3, "0123456789AB"));
    FakeScsiDevice disk = Disk(6, "ST1000LM", "048-2E7172", "0001");
    disk.block = "sdb";
    // Each sd disk owns 16 minors: sdb starts at 16 and its first partition is 17, sdc starts at
    // 32, sdd at 48.
    disk.minor = 16;
    disk.size = 1953525168;
    // A partition is name, number, minor, start and size in sectors. This one fills the disk: 2048
    // + 1953523120 = 1953525168.
    disk.partitions = {{"sdb1", 1, 17, 2048, 1953523120}};
    disk.generic = 1;
    // The interface must exist before the disk, which hangs below it; the inner call returns that
    // parent.
    sysfs.AddScsiDevice(sysfs.AddUsbInterface(layout.usbStorageBridge, 0, "usb-storage"), disk);
    return HctlOf(disk);
}

std::string AddUasDisk(FakeSysfs& sysfs, XhciWithUsb3Hub& layout) {
    layout.uasBridge = sysfs.AddUsbDevice(layout.usb3Hub, 3, Bridge(true, 4, "0123456789CD"));
    FakeScsiDevice disk = Disk(7, "Samsung", "SSD 860 EVO 250G", "2B6Q");
    disk.block = "sdc";
    disk.minor = 32;
    disk.size = 488397168;
    // The partitions adjoin: 2048 + 1048576 = 1050624, where sdc2 starts. It ends at sector
    // 488394752, inside the disk's 488397168.
    disk.partitions = {{"sdc1", 1, 33, 2048, 1048576}, {"sdc2", 2, 34, 1050624, 487344128}};
    disk.generic = 2;
    sysfs.AddScsiDevice(sysfs.AddUsbInterface(layout.uasBridge, 0, "uas"), disk);
    return HctlOf(disk);
}

std::string AddUsb2Disk(FakeSysfs& sysfs, XhciWithUsb3Hub& layout) {
    // Device number 4 is also the uas bridge's, but that one is on the other bus, and numbers are
    // unique within a bus only.
    layout.usb2Bridge = sysfs.AddUsbDevice(layout.usb2Hub, 2, Bridge(false, 4, std::nullopt));
    FakeScsiDevice disk = Disk(8, "QZMP", "USB2 Disk", "1.00");
    disk.block = "sdd";
    disk.minor = 48;
    disk.removable = true;
    disk.size = 15649200;
    disk.generic = 3;
    sysfs.AddScsiDevice(sysfs.AddUsbInterface(layout.usb2Bridge, 0, "usb-storage"), disk);
    return HctlOf(disk);
}

}  // namespace

XhciController BuildXhciController(FakeSysfs& sysfs) {
    const std::string controller = "0000:00:14.0";
    XhciController roots;
    roots.usb2Root =
        sysfs.AddRootHub(controller, 1, RootHub(kUsb2RootHub, "480", 12, "xhci-hcd", controller));
    roots.usb3Root =
        sysfs.AddRootHub(controller, 2, RootHub(kUsb3RootHub, "5000", 6, "xhci-hcd", controller));
    // Both root hubs must be in the tree before their ports can be linked. USB 2 ports outside the
    // table, such as 5 to 8, stay without a peer.
    for (const auto& pair : kXhciPortPairs) {
        sysfs.LinkPortPeers(roots.usb2Root, pair.usb2Port, roots.usb3Root, pair.usb3Port);
    }
    return roots;
}

XhciWithUsb3Hub BuildXhciWithUsb3Hub(FakeSysfs& sysfs) {
    XhciWithUsb3Hub layout;
    layout.controller = BuildXhciController(sysfs);
    layout.keyboard = sysfs.AddUsbDevice(layout.controller.usb2Root, 1, Keyboard());
    sysfs.AddUsbInterface(layout.keyboard, 0, "usbhid");
    layout.usb2Hub =
        sysfs.AddUsbDevice(layout.controller.usb2Root, 4, Hub(0x05e3, 0x0610, false, 3));
    layout.usb3Hub =
        sysfs.AddUsbDevice(layout.controller.usb3Root, 4, Hub(0x05e3, 0x0626, true, 2));
    // Inside the hub the halves pair port by port with equal numbers, unlike on the root hubs.
    for (int port = 1; port <= 4; ++port) {
        sysfs.LinkPortPeers(layout.usb2Hub, port, layout.usb3Hub, port);
    }
    // The disk helpers read usb2Hub and usb3Hub from the layout as parents, so both must be set by
    // now. They also store the bridge names there and return the unit.
    layout.usbStorageUnit = AddUsbStorageDisk(sysfs, layout);
    layout.uasUnit = AddUasDisk(sysfs, layout);
    layout.usb2Unit = AddUsb2Disk(sysfs, layout);
    return layout;
}

AtaSystemDisk BuildAtaSystemDisk(FakeSysfs& sysfs) {
    FakeScsiDevice disk = Disk(0, "ATA", "Samsung SSD 870", "2B6Q");
    disk.block = "sda";
    disk.minor = 0;
    disk.size = 976773168;
    // sda2 starts where sda1 ends, 2048 + 1050624 = 1052672.
    disk.partitions = {{"sda1", 1, 1, 2048, 1050624}, {"sda2", 2, 2, 1052672, 975718400}};
    disk.generic = 0;
    // The disk sits directly under the ATA port with no USB device above it, so a scan for bridges
    // has a disk to pass over.
    sysfs.AddScsiDevice(sysfs.root() + "/devices/pci0000:00/0000:00:17.0/ata1", disk);
    // The root file system is sda2: major 8 for sd disks, and minor 2 as in the partition list
    // above.
    return {HctlOf(disk), disk.block, {8, 2}};
}

EhciOnly BuildEhciOnly(FakeSysfs& sysfs) {
    const std::string controller = "0000:00:1d.0";
    EhciOnly layout;
    layout.root =
        sysfs.AddRootHub(controller, 1, RootHub(kUsb2RootHub, "480", 2, "ehci_hcd", controller));
    // Manufacturer, product and serial stay unset, so readers of the tree meet a hub without
    // strings.
    FakeUsbDevice rateMatching;
    rateMatching.vendorId = 0x8087;
    rateMatching.productId = 0x0024;
    rateMatching.deviceClass = kHubClass;
    rateMatching.deviceNumber = 2;
    rateMatching.ports = 6;
    layout.rateMatchingHub = sysfs.AddUsbDevice(layout.root, 1, rateMatching);
    layout.opticalBridge =
        sysfs.AddUsbDevice(layout.rateMatchingHub, 3, Bridge(false, 3, "000000000A47"));
    FakeScsiDevice drive = Disk(4, "HL-DT-ST", "DVDRAM GP65NB60", "PF00");
    // SCSI peripheral type 5 is a CD or DVD drive. Such drives are named sr and have major 11
    // rather than the 8 of sd disks.
    drive.type = 5;
    drive.block = "sr0";
    drive.major = 11;
    drive.removable = true;
    drive.generic = 1;
    sysfs.AddScsiDevice(sysfs.AddUsbInterface(layout.opticalBridge, 0, "usb-storage"), drive);
    layout.opticalUnit = HctlOf(drive);
    return layout;
}

}  // namespace linuxtest
