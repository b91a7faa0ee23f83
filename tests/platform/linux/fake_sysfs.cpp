/*
 * Builds an imitation of the sysfs tree in a temporary folder, from small text files and relative
 * symbolic links, so that code reading sysfs can be run against invented hardware. Each device
 * gets one real folder under devices, and the bus, class, block and dev folders only link to it.
 * Maps from names to folders connect the calls, so parents come first: a hub before its devices, a
 * disk before its partitions, block devices before whatever is stacked on them. Creating a link
 * that already exists throws, which exposes most devices added twice.
 */
#include "fake_sysfs.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace linuxtest {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kScsiGenericMajor = 21;
constexpr std::uint8_t kMaxPacketSuperSpeed = 9;  // 2^9 = 512 bytes
constexpr std::uint8_t kMaxPacketHighSpeed = 64;
constexpr std::uint8_t kStorageClass = 0x08;
constexpr std::uint8_t kHubClass = 0x09;
constexpr std::uint8_t kHidClass = 0x03;

std::string Hex(unsigned value, int digits) {
    char text[16];
    // The width is a minimum: 8 with two digits gives "08", and a larger value is not cut. No
    // newline is added, unlike in Number.
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// INQUIRY strings are fixed-width fields, blank-padded.
std::string Padded(const std::string& text, std::size_t width) {
    // Text longer than its field is kept whole, not cut to the width.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Number(std::uint64_t value) {
    return std::to_string(value) + "\n";
}

void AppendLittle16(std::string& bytes, std::uint16_t value) {
    // Low byte first, as USB descriptors store numbers: 0x1234 becomes 34 12.
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

// Interface class, subclass and protocol of the one interface a device has.
struct InterfaceKind {
    std::uint8_t interfaceClass, subclass, protocol;
};
constexpr InterfaceKind kInterfaceKinds[] = {
    {kHubClass, 0x00, 0x00},
    {kStorageClass, 0x06, 0x50},  // SCSI commands over bulk-only transport
    {kHidClass, 0x01, 0x01},      // boot keyboard
};

InterfaceKind KindOf(std::uint8_t interfaceClass) {
    for (const auto& kind : kInterfaceKinds) {
        if (kind.interfaceClass == interfaceClass) {
            return kind;
        }
    }
    // A class not in the table is still usable; it just gets zero for subclass and protocol.
    return {interfaceClass, 0x00, 0x00};
}

// A hub's protocol: 3 for a SuperSpeed hub, 1 (single TT) for a high-speed one.
std::uint8_t DeviceProtocol(const FakeUsbDevice& device) {
    if (device.deviceClass != kHubClass) {
        return 0x00;
    }
    // The version is binary-coded decimal, so 0x0210 counts as high speed and 0x0300 as
    // SuperSpeed.
    return device.usbVersion >= 0x0300 ? 0x03 : 0x01;
}

// The "descriptors" file: the device descriptor, then the active
// configuration with one interface, as the kernel keeps them.
std::string Descriptors(const FakeUsbDevice& device) {
    // For a hub, this overrides the interface class the caller set and also decides the endpoint
    // count.
    const bool hub = device.deviceClass == kHubClass;
    // 12 01 bcdUSB class 00 proto maxPacket0 idVendor idProduct bcdDevice 1 2 3 01
    std::string bytes{0x12, 0x01};
    AppendLittle16(bytes, device.usbVersion);
    bytes +=
        {static_cast<char>(device.deviceClass), 0x00, static_cast<char>(DeviceProtocol(device))};
    // From USB 3 on this field is an exponent, before that a plain byte count, hence 9 against 64.
    bytes +=
        static_cast<char>(device.usbVersion >= 0x0300 ? kMaxPacketSuperSpeed : kMaxPacketHighSpeed);
    AppendLittle16(bytes, device.vendorId);
    AppendLittle16(bytes, device.productId);
    AppendLittle16(bytes, device.deviceVersion);
    // An index of 0 means that the device has no such string. It matches WriteUsbDevice, which
    // writes the text file only if the string is set.
    bytes += static_cast<char>(device.manufacturer ? 1 : 0);
    bytes += static_cast<char>(device.product ? 2 : 0);
    bytes += static_cast<char>(device.serial ? 3 : 0);
    bytes += '\x01';
    // 09 02 wTotalLength 01 01 00 E0 00, then 09 04 00 00 nEndpoints class sub proto 00
    const InterfaceKind kind = KindOf(hub ? kHubClass : device.interfaceClass);
    // The total length 0x12 is 18: these 9 bytes plus the 9 of the interface. No endpoint
    // descriptors follow, so adding some would mean raising it. The cast on 0xE0 is needed because
    // the value does not fit a signed char and braces forbid narrowing.
    bytes += {0x09, 0x02, 0x12, 0x00, 0x01, 0x01, 0x00, static_cast<char>(0xE0), 0x00};
    bytes += {0x09,
              0x04,
              0x00,
              0x00,
              static_cast<char>(hub ? 1 : 2),
              static_cast<char>(kind.interfaceClass),
              static_cast<char>(kind.subclass),
              static_cast<char>(kind.protocol),
              0x00};
    return bytes;
}

bool IsRootHubName(const std::string& name) {
    return name.starts_with("usb");
}

int BusOf(const std::string& name) {
    // The bus is the number after "usb" or before the first dash: "usb3" and "3-1.4" both give 3.
    // A name without a number there makes stoi throw.
    return std::stoi(IsRootHubName(name) ? name.substr(3) : name.substr(0, name.find('-')));
}

// The root hub's interfaces are named for port 0: "1-0:1.0".
std::string InterfaceBase(const std::string& device) {
    return IsRootHubName(device) ? std::to_string(BusOf(device)) + "-0" : device;
}

std::string Version(std::uint16_t bcd) {
    char text[8];
    // The major part is padded with a blank to two places, so 0x0210 becomes " 2.10"; readers have
    // to cope with the leading blank.
    std::snprintf(text, sizeof text, "%2x.%02x", bcd >> 8, bcd & 0xFF);
    return text;
}

void LinkIfMissing(const std::string& target, const std::string& linkPath) {
    std::error_code ignored;
    // Several units can share a host and a target, and creating the same link twice would throw.
    // The check looks at the link itself, not at what it leads to.
    if (!fs::is_symlink(linkPath, ignored)) {
        LinkRelative(target, linkPath);
    }
}

}  // namespace

TempFolder::TempFolder() {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / "qz-linux-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& text) {
    // Making the parents here lets callers write files in any order without creating folders
    // first.
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode and the string's own length keep the descriptors intact, zero bytes included. An
    // existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

void LinkRelative(const std::string& target, const std::string& linkPath) {
    const fs::path link(linkPath);
    fs::create_directories(link.parent_path());
    // The target is expressed from the link's own folder: from dev/block, a device folder becomes
    // "../../devices/...". This keeps the links inside the temporary tree, where an absolute sysfs
    // target would lead to the real system.
    fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
}

void FakeSysfs::AddNode(const std::string& folder, const std::string& name, unsigned major,
                        unsigned minor, const std::string& devType, const std::string& linkKind) {
    const std::string dev = std::to_string(major) + ":" + std::to_string(minor);
    WriteFile(folder + "/dev", dev + "\n");
    WriteFile(folder + "/uevent", "MAJOR=" + std::to_string(major) +
                                      "\nMINOR=" + std::to_string(minor) + "\nDEVNAME=" + name +
                                      "\nDEVTYPE=" + devType + "\n");
    // This link is how a device number is resolved to its folder, for example dev/block/8:17. Two
    // nodes of one kind with the same number would collide here and throw.
    LinkRelative(folder, root() + "/dev/" + linkKind + "/" + dev);
}

void FakeSysfs::AddDisk(const std::string& name, unsigned major, unsigned minor,
                        std::optional<std::string> maxSectorsKb) {
    // All disks added this way share one host and target; the name in the last folder keeps them
    // apart.
    const std::string scsiDevice = root() + "/devices/usb1/host6/target6:0:0/" + name + "-lun";
    const std::string folder = scsiDevice + "/block/" + name;
    // The queue folder is made even without a limit, so a test can have the folder present and
    // only the file missing.
    fs::create_directories(folder + "/queue");
    if (maxSectorsKb) {
        WriteFile(folder + "/queue/max_sectors_kb", *maxSectorsKb + "\n");
    }
    AddNode(folder, name, major, minor, "disk", "block");
    // AddPartition and AddScsiGeneric look disks up in this map. AddBtrfs uses blockFolders_
    // instead, which AddDisk does not fill.
    diskFolders_[name] = scsiDevice;
}

void FakeSysfs::AddPartition(const std::string& disk, const std::string& name, unsigned major,
                             unsigned minor, unsigned number) {
    // The partition lies inside the disk's folder, so its parent folder is the whole disk. A disk
    // that was not added before makes at() throw.
    const std::string folder = diskFolders_.at(disk) + "/block/" + disk + "/" + name;
    WriteFile(folder + "/partition", std::to_string(number) + "\n");
    AddNode(folder, name, major, minor, "partition", "block");
}

void FakeSysfs::AddScsiGeneric(const std::string& disk, unsigned minor) {
    // An empty name stands for a generic device without a disk, placed under a host of its own.
    const std::string scsiDevice =
        disk.empty() ? root() + "/devices/usb1/host7/target7:0:0/scanner" : diskFolders_.at(disk);
    fs::create_directories(scsiDevice);
    AddGenericNode(scsiDevice, minor);
}

void FakeSysfs::AddGenericNode(const std::string& scsiFolder, unsigned number) {
    const std::string name = "sg" + std::to_string(number);
    const std::string node = scsiFolder + "/scsi_generic/" + name;
    const std::string dev = std::to_string(kScsiGenericMajor) + ":" + std::to_string(number);
    WriteFile(node + "/dev", dev + "\n");
    // Links back to the SCSI folder, so a reader starting at the sg node can reach the unit and
    // from there its block folder.
    LinkRelative(scsiFolder, node + "/device");
    LinkRelative(node, root() + "/dev/char/" + dev);
    LinkRelative(node, root() + "/class/scsi_generic/" + name);
}

void FakeSysfs::WriteUsbDevice(const std::string& name, const std::string& folder,
                               const FakeUsbDevice& device) {
    WriteFile(folder + "/busnum", Number(BusOf(name)));
    WriteFile(folder + "/devnum", Number(device.deviceNumber));
    WriteFile(folder + "/idVendor", Hex(device.vendorId, 4) + "\n");
    WriteFile(folder + "/idProduct", Hex(device.productId, 4) + "\n");
    WriteFile(folder + "/bcdDevice", Hex(device.deviceVersion, 4) + "\n");
    WriteFile(folder + "/bDeviceClass", Hex(device.deviceClass, 2) + "\n");
    WriteFile(folder + "/version", Version(device.usbVersion) + "\n");
    WriteFile(folder + "/speed", device.speed + "\n");
    WriteFile(folder + "/maxchild", Number(device.ports));
    WriteFile(folder + "/descriptors", Descriptors(device));
    // Pointers to the optional strings let one loop handle all three. An unset string leaves no
    // file at all, which differs from a file with an empty line.
    const std::pair<const char*, const std::optional<std::string>*> strings[] = {
        {"manufacturer", &device.manufacturer},
        {"product", &device.product},
        {"serial", &device.serial},
    };
    for (const auto& [file, text] : strings) {
        if (*text) {
            WriteFile(folder + "/" + file, **text + "\n");
        }
    }
    WriteFile(folder + "/uevent", "DEVTYPE=usb_device\nBUSNUM=" + Hex(BusOf(name), 3) + "\n");
    // Recorded before any interface is added, since interfaces and child devices are placed inside
    // this folder.
    usbFolders_[name] = folder;
    LinkRelative(folder, root() + "/bus/usb/devices/" + name);
}

void FakeSysfs::AddHubPorts(const std::string& hub, const std::string& interface, int ports) {
    // USB ports count from 1. Each gets a folder inside the hub's interface, such as
    // "1-0:1.0/usb1-port1"; zero ports create none.
    for (int port = 1; port <= ports; ++port) {
        WriteFile(interface + "/" + hub + "-port" + std::to_string(port) + "/connect_type",
                  "hotplug\n");
    }
}

std::string FakeSysfs::AddRootHub(const std::string& controller, int bus,
                                  const FakeUsbDevice& device) {
    const std::string name = "usb" + std::to_string(bus);
    WriteUsbDevice(name, root() + "/devices/pci0000:00/" + controller + "/" + name, device);
    // The same port count feeds maxchild and the port folders, so the two always agree. The inner
    // call comes first because it returns the interface folder that holds the ports.
    AddHubPorts(name, AddUsbInterface(name, 0, "hub"), device.ports);
    return name;
}

std::string FakeSysfs::AddUsbDevice(const std::string& hub, int port, const FakeUsbDevice& device) {
    // Port 2 of "usb1" is "1-2", and port 3 of that hub is "1-2.3": a dash after the bus number,
    // dots below it.
    const std::string name = IsRootHubName(hub)
                                 ? std::to_string(BusOf(hub)) + "-" + std::to_string(port)
                                 : hub + "." + std::to_string(port);
    WriteUsbDevice(name, UsbFolder(hub) + "/" + name, device);
    // Only hubs get their interface here. For other devices the test calls AddUsbInterface itself
    // and so chooses the driver.
    if (device.deviceClass == kHubClass) {
        AddHubPorts(name, AddUsbInterface(name, 0, "hub"), device.ports);
    }
    return name;
}

std::string FakeSysfs::AddUsbInterface(const std::string& device, int number,
                                       const std::string& driver) {
    // The configuration is fixed at 1: interface 0 of "1-2" is "1-2:1.0", and that of "usb1" is
    // "1-0:1.0".
    const std::string name = InterfaceBase(device) + ":1." + std::to_string(number);
    const std::string folder = UsbFolder(device) + "/" + name;
    WriteFile(folder + "/bInterfaceNumber", Hex(static_cast<unsigned>(number), 2) + "\n");
    WriteFile(folder + "/bAlternateSetting", " 0\n");
    // An empty driver name leaves the interface unbound. Otherwise the links go both ways, from
    // interface to driver and back.
    if (!driver.empty()) {
        const std::string driverFolder = root() + "/bus/usb/drivers/" + driver;
        fs::create_directories(driverFolder);
        LinkRelative(driverFolder, folder + "/driver");
        LinkRelative(folder, driverFolder + "/" + name);
    }
    LinkRelative(folder, root() + "/bus/usb/devices/" + name);
    return folder;
}

std::string FakeSysfs::PortFolder(const std::string& hub, int port) const {
    // Has to spell the same path as AddHubPorts; if only one of them changed, peer links would
    // land in folders that hold no port.
    return UsbFolder(hub) + "/" + InterfaceBase(hub) + ":1.0/" + hub + "-port" +
           std::to_string(port);
}

void FakeSysfs::LinkPortPeers(const std::string& hub, int port, const std::string& peerHub,
                              int peerPort) {
    const std::string one = PortFolder(hub, port);
    const std::string other = PortFolder(peerHub, peerPort);
    // Peers are the USB 2 and SuperSpeed sides of one connector, and each has to lead to the
    // other. Linking a port a second time throws.
    LinkRelative(other, one + "/peer");
    LinkRelative(one, other + "/peer");
}

void FakeSysfs::AddScsiLinks(const std::string& folder, const FakeScsiDevice& device) {
    const std::string bus = root() + "/bus/scsi/devices/";
    // Works upwards from the unit: the parent of ".../host6/target6:0:0/6:0:0:1" is the target,
    // and the parent of that is the host.
    const fs::path target = fs::path(folder).parent_path();
    LinkIfMissing(target.parent_path().string(), bus + "host" + std::to_string(device.host));
    LinkIfMissing(target.string(), bus + target.filename().string());
    // The unit's own link is made without a check, so adding the same address twice throws.
    LinkRelative(folder, bus + fs::path(folder).filename().string());
}

std::string FakeSysfs::AddScsiDevice(const std::string& parent, const FakeScsiDevice& device) {
    const std::string host = std::to_string(device.host);
    // Host 6, channel 0, target 0 and unit 1 give "target6:0:0" and, inside it, "6:0:0:1".
    const std::string targetName =
        host + ":" + std::to_string(device.channel) + ":" + std::to_string(device.target);
    const std::string folder = parent + "/host" + host + "/target" + targetName + "/" + targetName +
                               ":" + std::to_string(device.lun);
    WriteFile(folder + "/type", Number(device.type));
    WriteFile(folder + "/vendor", Padded(device.vendor, 8) + "\n");
    WriteFile(folder + "/model", Padded(device.model, 16) + "\n");
    WriteFile(folder + "/rev", Padded(device.revision, 4) + "\n");
    WriteFile(folder + "/state", "running\n");
    AddScsiLinks(folder, device);
    if (!device.block.empty()) {
        AddBlockDevice(folder, device);
    }
    // Tests whether a number is set, not its value, so sg0 is a valid choice.
    if (device.generic) {
        AddGenericNode(folder, *device.generic);
    }
    return folder;
}

void FakeSysfs::AddBlockDevice(const std::string& scsiFolder, const FakeScsiDevice& device) {
    const std::string folder = scsiFolder + "/block/" + device.block;
    AddNode(folder, device.block, device.major, device.minor, "disk", "block");
    WriteFile(folder + "/removable", Number(device.removable ? 1 : 0));
    WriteFile(folder + "/size", Number(device.size));
    WriteFile(folder + "/ro", "0\n");
    LinkRelative(folder, root() + "/class/block/" + device.block);
    LinkRelative(folder, root() + "/block/" + device.block);
    blockFolders_[device.block] = folder;
    for (const auto& partition : device.partitions) {
        const std::string part = folder + "/" + partition.name;
        // A partition shares the disk's major number and brings its own minor.
        AddNode(part, partition.name, device.major, partition.minor, "partition", "block");
        WriteFile(part + "/partition", Number(partition.number));
        WriteFile(part + "/start", Number(partition.start));
        WriteFile(part + "/size", Number(partition.size));
        // Partitions are linked under class/block only; the block folder lists whole disks, so a
        // reader can tell them apart by it.
        LinkRelative(part, root() + "/class/block/" + partition.name);
        // Disks and partitions share this map, so either can be named as a member of a btrfs
        // volume.
        blockFolders_[partition.name] = part;
    }
}

void FakeSysfs::AddVirtualBlock(const std::string& name, unsigned major, unsigned minor,
                                const std::vector<std::string>& slaves) {
    const std::string folder = root() + "/devices/virtual/block/" + name;
    AddNode(folder, name, major, minor, "disk", "block");
    WriteFile(folder + "/size", "0\n");
    for (const auto& slave : slaves) {
        // Stacking is recorded from both ends: slaves leads down to the device underneath, holders
        // leads up from it. The lower devices must therefore exist already.
        LinkRelative(BlockFolder(slave), folder + "/slaves/" + slave);
        LinkRelative(folder, BlockFolder(slave) + "/holders/" + name);
    }
    LinkRelative(folder, root() + "/class/block/" + name);
    LinkRelative(folder, root() + "/block/" + name);
    // Recording the new device lets a further virtual one be stacked on top of it.
    blockFolders_[name] = folder;
}

void FakeSysfs::AddBtrfs(const std::string& uuid, const std::vector<std::string>& devices) {
    const std::string folder = root() + "/fs/btrfs/" + uuid + "/devices/";
    for (const auto& device : devices) {
        // One link per member device, all under the same volume folder. A name not added before
        // makes at() throw instead of leaving a dangling link.
        LinkRelative(blockFolders_.at(device), folder + device);
    }
}

}  // namespace linuxtest
