// The sysfs scan read back from fake trees shaped like real machines, and
// what it makes of attributes that are missing, malformed or lead nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "captured_layouts.h"
#include "fake_sysfs.h"
#include "platform/linux/sysfs_attributes.h"
#include "platform/linux/sysfs_snapshot.h"
#include "platform/linux/sysfs_usb_scan.h"

namespace {

namespace fs = std::filesystem;
using linuxbackend::DevNumber;
using linuxbackend::ScanRoots;
using linuxbackend::StorageTransport;
using linuxbackend::StorageUnit;
using linuxbackend::SysfsSnapshot;
using linuxbackend::UsbDevice;
using linuxtest::FakeSysfs;

// The unsigned parameter makes a one-byte class print as a number, not as a character. Short
// values are padded and longer ones are not cut: 9 in two digits is "09".
std::string Hex(unsigned value, int digits) {
    std::ostringstream text;
    text << std::hex;
    text.width(digits);
    text.fill('0');
    text << value;
    return text.str();
}

std::string Dev(DevNumber device) {
    return std::to_string(device.major) + ":" + std::to_string(device.minor);
}

// One line per device, so that a whole scan compares as a list of strings and a mismatch prints
// readably. A root hub has an empty parent and port 0, which reads "usb1 on :0".
std::string Describe(const UsbDevice& device) {
    return device.name + " on " + device.parent + ":" + std::to_string(device.parentPort) +
           " bus " + std::to_string(device.busNumber) + " dev " +
           std::to_string(device.deviceNumber) + " " + Hex(device.vendorId, 4) + ":" +
           Hex(device.productId, 4) + " class " + Hex(device.deviceClass, 2) + " " +
           std::to_string(device.speedMbps) + " Mbps ports " + std::to_string(device.portCount);
}

// "1>usb2:1 2>-": each port's peer, in port order.
std::string DescribePeers(const UsbDevice& device) {
    std::string text;
    for (std::size_t index = 0; index < device.peers.size(); ++index) {
        const auto& peer = device.peers[index];
        // Slots count from 0 and ports from 1. A port without a peer still gets its "-", so the
        // text also shows how many ports were read.
        text += (text.empty() ? "" : " ") + std::to_string(index + 1) + ">" +
                (peer ? peer->hub + ":" + std::to_string(peer->port) : "-");
    }
    return text;
}

// Bars and brackets keep empty inquiry strings visible. An empty block or generic name leaves two
// blanks in a row, which the expected texts must repeat.
std::string Describe(const StorageUnit& unit) {
    return unit.hctl() + " on " + unit.usbDevice + " " +
           (unit.transport == StorageTransport::Uas ? "uas" : "usb-storage") + " " +
           (unit.cdrom ? "cdrom" : "disk") + " [" + unit.vendor + "|" + unit.model + "|" +
           unit.revision + "] " + unit.blockName + " " + Dev(unit.blockDevice) + " " +
           unit.genericName + " " + Dev(unit.genericDevice) + " " +
           (unit.removable ? "removable " : "fixed ") + std::to_string(unit.sectors) +
           (unit.system ? " system" : "");
}

// The last part is start sector + length, not start and end: "2048+1048576" ends just before
// sector 1050624.
std::vector<std::string> DescribePartitions(const StorageUnit& unit) {
    std::vector<std::string> lines;
    for (const auto& partition : unit.partitions) {
        lines.push_back(partition.name + " #" + std::to_string(partition.number) + " " +
                        Dev(partition.device) + " " + std::to_string(partition.startSector) + "+" +
                        std::to_string(partition.sectors));
    }
    return lines;
}

// Both Describe overloads must stand above this template. Their argument types live in another
// namespace, so a later overload in this one would not be found when the template is instantiated.
template <typename T>
std::vector<std::string> DescribeAll(const std::vector<T>& items) {
    std::vector<std::string> lines;
    for (const auto& item : items) {
        lines.push_back(Describe(item));
    }
    return lines;
}

// The pointer leads into the snapshot's own list, so the snapshot must outlive it. Null means that
// no unit has this address.
const StorageUnit* FindUnit(const SysfsSnapshot& snapshot, const std::string& hctl) {
    for (const auto& unit : snapshot.storage) {
        if (unit.hctl() == hctl) {
            return &unit;
        }
    }
    return nullptr;
}

// With no system devices given, no unit is expected to be marked as the system's.
SysfsSnapshot Scan(const FakeSysfs& sysfs, std::vector<DevNumber> systemDevices = {}) {
    return linuxbackend::ScanSysfs(ScanRoots{sysfs.root(), std::move(systemDevices)});
}

class HubMachine : public ::testing::Test {
  protected:
    // Must stay the first member: the two builders below write into this tree while the fixture is
    // being constructed.
    FakeSysfs sysfs;
    linuxtest::XhciWithUsb3Hub layout = linuxtest::BuildXhciWithUsb3Hub(sysfs);
    linuxtest::AtaSystemDisk ata = linuxtest::BuildAtaSystemDisk(sysfs);
};

TEST_F(HubMachine, UsbDevicesComeInTreeOrderWithTheirNumbers) {
    // Root hubs come first, then the other devices by bus and port path, each hub directly before
    // what hangs on it. The USB 3 hub appears twice, as 1-4 on the USB 2 bus and as 2-4 on the
    // SuperSpeed bus.
    const std::vector<std::string> expected = {
        "usb1 on :0 bus 1 dev 1 1d6b:0002 class 09 480 Mbps ports 12",
        "usb2 on :0 bus 2 dev 1 1d6b:0003 class 09 5000 Mbps ports 6",
        "1-1 on usb1:1 bus 1 dev 2 046d:c31c class 00 1 Mbps ports 0",
        "1-4 on usb1:4 bus 1 dev 3 05e3:0610 class 09 480 Mbps ports 4",
        "1-4.2 on 1-4:2 bus 1 dev 4 1f3c:6a21 class 00 480 Mbps ports 0",
        "2-4 on usb2:4 bus 2 dev 2 05e3:0626 class 09 5000 Mbps ports 4",
        "2-4.1 on 2-4:1 bus 2 dev 3 1f3c:6a21 class 00 5000 Mbps ports 0",
        "2-4.3 on 2-4:3 bus 2 dev 4 1f3c:6a21 class 00 5000 Mbps ports 0",
    };
    const auto snapshot = Scan(sysfs);
    EXPECT_EQ(DescribeAll(snapshot.usb), expected);
    for (const auto& device : snapshot.usb) {
        // The folder must be the resolved device path, with no symbolic link left in it.
        EXPECT_EQ(device.folder, fs::canonical(sysfs.UsbFolder(device.name)).string());
    }
}

TEST_F(HubMachine, PortsKnowTheirPeersBothWays) {
    // Peers need not share a port number: usb1 port 9 pairs with usb2 port 5, and port 10 with
    // port 6. The USB 2 root has more ports, so some of its ports have no peer. 2-4.1 has no
    // ports, hence the empty text.
    const std::pair<std::string, std::string> expected[] = {
        {"usb1",
         "1>usb2:1 2>usb2:2 3>usb2:3 4>usb2:4 5>- 6>- 7>- 8>- 9>usb2:5 10>usb2:6 11>- 12>-"},
        {"usb2", "1>usb1:1 2>usb1:2 3>usb1:3 4>usb1:4 5>usb1:9 6>usb1:10"},
        {"1-4", "1>2-4:1 2>2-4:2 3>2-4:3 4>2-4:4"},
        {"2-4", "1>1-4:1 2>1-4:2 3>1-4:3 4>1-4:4"},
        {"2-4.1", ""},
    };
    const auto snapshot = Scan(sysfs);
    for (const auto& [hub, peers] : expected) {
        const UsbDevice* device = snapshot.findUsb(hub);
        ASSERT_NE(device, nullptr) << hub;
        EXPECT_EQ(DescribePeers(*device), peers) << hub;
    }
    // An unknown name gives null, not an empty device.
    EXPECT_EQ(snapshot.findUsb("3-1"), nullptr);
}

TEST_F(HubMachine, DescriptorAndStringsAreTheDevicesOwn) {
    const auto snapshot = Scan(sysfs);
    const UsbDevice* bridge = snapshot.findUsb(layout.usbStorageBridge);
    // Stops here when the bridge is missing, since the lines below dereference it.
    ASSERT_NE(bridge, nullptr);
    // bcdUSB 3.00, maxPacket0 2^9, 1f3c:6a21, bcdDevice 1.07, strings 1 2 3, one configuration
    const std::array<std::uint8_t, 18> descriptor = {0x12, 0x01, 0x00, 0x03, 0x00, 0x00,
                                                     0x00, 0x09, 0x3c, 0x1f, 0x21, 0x6a,
                                                     0x07, 0x01, 0x01, 0x02, 0x03, 0x01};
    EXPECT_EQ(bridge->descriptor, descriptor);
    EXPECT_EQ(bridge->manufacturer, "QZ Technology");
    EXPECT_EQ(bridge->product, "USB3.0 SATA Bridge");
    EXPECT_EQ(bridge->serial, "0123456789AB");
    // A device without a serial must give no value, which is different from an empty string.
    EXPECT_EQ(snapshot.findUsb(layout.usb2Bridge)->serial, std::nullopt);
    EXPECT_EQ(snapshot.findUsb(layout.controller.usb3Root)->serial, "0000:00:14.0");
}

TEST_F(HubMachine, StorageUnitsAreTheBridgesDisksOnly) {
    // The ATA system disk is in the same tree but does not hang on USB, so it must not appear. The
    // numbers fit together: the only partition of sdb starts at 2048 and runs 1953523120 sectors,
    // exactly to the disk's end at 1953525168.
    const std::vector<std::string> expected = {
        "6:0:0:0 on 2-4.1 usb-storage disk [ST1000LM|048-2E7172|0001] sdb 8:16 sg1 21:1 fixed "
        "1953525168",
        "7:0:0:0 on 2-4.3 uas disk [Samsung|SSD 860 EVO 250G|2B6Q] sdc 8:32 sg2 21:2 fixed "
        "488397168",
        "8:0:0:0 on 1-4.2 usb-storage disk [QZMP|USB2 Disk|1.00] sdd 8:48 sg3 21:3 removable "
        "15649200",
    };
    // The system device given lies on the ATA disk, so none of the lines above may end in "
    // system".
    const auto snapshot = Scan(sysfs, {ata.rootFileSystem});
    EXPECT_EQ(DescribeAll(snapshot.storage), expected);
    EXPECT_EQ(DescribePartitions(*FindUnit(snapshot, layout.usbStorageUnit)),
              std::vector<std::string>{"sdb1 #1 8:17 2048+1953523120"});
    EXPECT_EQ(
        DescribePartitions(*FindUnit(snapshot, layout.uasUnit)),
        (std::vector<std::string>{"sdc1 #1 8:33 2048+1048576", "sdc2 #2 8:34 1050624+487344128"}));
    EXPECT_TRUE(FindUnit(snapshot, layout.usb2Unit)->partitions.empty());
    EXPECT_TRUE(FindUnit(snapshot, layout.uasUnit)
                    ->folder.ends_with("/2-4/2-4.3/2-4.3:1.0/host7/target7:0:0/7:0:0:0"));
}

TEST_F(HubMachine, UnitsHoldingTheSystemsDevicesAreTheSystems) {
    // Stacks for the cases below: dm-0 lies on md127, which lies on sdb1; dm-1 spans sdc2 and the
    // machine's own sda2; the btrfs volume spans sda1 and the unpartitioned sdd.
    sysfs.AddVirtualBlock("md127", 9, 127, {"sdb1"});
    sysfs.AddVirtualBlock("dm-0", 253, 0, {"md127"});
    sysfs.AddVirtualBlock("dm-1", 253, 1, {"sdc2", "sda2"});
    sysfs.AddBtrfs("5b1d9c1e-7f0a-4c43-9d8e-2f6a1c3b4d5e", {"sda1", "sdd"});
    struct Case {
        const char* what;
        // Device numbers the system uses, as they would be handed to the scan.
        std::vector<DevNumber> system;
        // Addresses of the units that must be marked; each other unit must stay unmarked.
        std::set<std::string> systemUnits;
    };
    // The scan has to go from a device down to the disks below it. For 253:0 that is dm-0, md127,
    // sdb1, then sdb, which is unit 6:0:0:0. For btrfs, naming one member, 8:1, must also mark the
    // disk of the other member, sdd. A number that sysfs does not know marks nothing and does no
    // harm to the rest.
    const Case cases[] = {
        {"the machine's own disk", {ata.rootFileSystem}, {}},
        {"not known", {}, {}},
        {"a bridge disk's partition", {{8, 33}}, {"7:0:0:0"}},
        {"a bridge disk without partitions", {{8, 48}}, {"8:0:0:0"}},
        {"device mapper over md over a partition", {{253, 0}}, {"6:0:0:0"}},
        {"device mapper over two disks", {{253, 1}}, {"7:0:0:0"}},
        {"a device sysfs does not know", {{8, 240}}, {}},
        {"root, boot and swap on three disks", {{8, 2}, {8, 17}, {8, 34}}, {"6:0:0:0", "7:0:0:0"}},
        {"btrfs over the own disk and a bridge disk", {{8, 1}}, {"8:0:0:0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& unit : Scan(sysfs, c.system).storage) {
            // Compared for each unit, so a mark too many fails just as a missing one does.
            EXPECT_EQ(unit.system, c.systemUnits.contains(unit.hctl())) << unit.hctl();
        }
    }
}

TEST(SysfsScan, OpticalDriveBehindEhciRateMatchingHub) {
    FakeSysfs sysfs;
    const auto layout = linuxtest::BuildEhciOnly(sysfs);
    const auto snapshot = Scan(sysfs);
    const std::vector<std::string> expected = {
        "usb1 on :0 bus 1 dev 1 1d6b:0002 class 09 480 Mbps ports 2",
        "1-1 on usb1:1 bus 1 dev 2 8087:0024 class 09 480 Mbps ports 6",
        "1-1.3 on 1-1:3 bus 1 dev 3 1f3c:6a21 class 00 480 Mbps ports 0",
    };
    EXPECT_EQ(DescribeAll(snapshot.usb), expected);
    // With no SuperSpeed side, each of the six ports is listed without a peer.
    EXPECT_EQ(DescribePeers(*snapshot.findUsb(layout.rateMatchingHub)), "1>- 2>- 3>- 4>- 5>- 6>-");
    EXPECT_EQ(snapshot.findUsb(layout.rateMatchingHub)->manufacturer, std::nullopt);
    // An optical drive counts as a storage unit too. It has an sr node instead of an sd one, and
    // here a size of 0 sectors.
    EXPECT_EQ(DescribeAll(snapshot.storage),
              std::vector<std::string>{"4:0:0:0 on 1-1.3 usb-storage cdrom [HL-DT-ST|DVDRAM "
                                       "GP65NB60|PF00] sr0 11:0 sg1 21:1 removable 0"});
}

// Sorted as text, usb10 would come before usb2, and 2-10 before 2-2. The tree is therefore given
// numbers of one and two digits at each level: bus, first port and second port.
TEST(SysfsScan, OrderIsByBusThenPortPathAsNumbers) {
    FakeSysfs sysfs;
    linuxtest::FakeUsbDevice hub;
    hub.deviceClass = 0x09;
    hub.ports = 12;
    const linuxtest::FakeUsbDevice device;
    // Bus 10 is created first, and the ports below are also added out of order, so the expected
    // list cannot come out right by order of creation.
    for (const int bus : {10, 2}) {
        sysfs.AddRootHub("0000:00:14.0", bus, hub);
    }
    sysfs.AddUsbDevice("usb2", 10, hub);
    sysfs.AddUsbDevice("2-10", 2, device);
    sysfs.AddUsbDevice("usb2", 2, hub);
    sysfs.AddUsbDevice("2-2", 11, device);
    sysfs.AddUsbDevice("2-2", 3, device);
    sysfs.AddUsbDevice("usb10", 1, device);
    std::vector<std::string> names;
    for (const auto& usb : Scan(sysfs).usb) {
        names.push_back(usb.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"usb2", "usb10", "2-2", "2-2.3", "2-2.11", "2-10",
                                               "2-10.2", "10-1"}));
}

TEST(SysfsScan, EmptyOrMissingRootGivesAnEmptySnapshot) {
    // Both a path that is not there and an empty one must give an empty result without an
    // exception, even with a system device to look up.
    for (const char* root : {"/nonexistent/sysfs", ""}) {
        const auto snapshot = linuxbackend::ScanSysfs(ScanRoots{root, {DevNumber{8, 1}}});
        EXPECT_TRUE(snapshot.usb.empty());
        EXPECT_TRUE(snapshot.storage.empty());
    }
}

// Bad input: each case spoils one thing in the hub machine, and says what
// the scan must still make of it.
struct BadInput {
    // Names the case in the failure output, since all cases run in one test.
    const char* what;
    // Changes a freshly built tree before it is scanned.
    std::function<void(FakeSysfs&)> spoil;
    // Should also look at something near the damage that was not spoiled, where that shows that
    // the scan went on.
    std::function<void(const SysfsSnapshot&)> check;
};

// Removes a symbolic link itself and leaves its target, which the cases on drivers and bus links
// rely on. A path that is not there is no error, so a wrong path would leave the tree unspoiled.
void Remove(const std::string& path) {
    fs::remove(path);
}

// The old link has to go first, because creating a link over an existing one fails. The target is
// not checked, so it may dangle, and a relative one counts from the folder that holds the link.
void Relink(const std::string& link, const std::string& target) {
    fs::remove(link);
    fs::create_directory_symlink(target, link);
}

// Records a failure for a missing device but returns an empty one, so that the checks can go on
// without a null pointer. ASSERT_NE cannot be used here, as it needs a function returning void.
// The empty device is static so that the reference stays valid after the return.
const UsbDevice& Usb(const SysfsSnapshot& snapshot, const std::string& name) {
    static const UsbDevice kMissing{};
    const UsbDevice* device = snapshot.findUsb(name);
    EXPECT_NE(device, nullptr) << name << " is missing";
    return device ? *device : kMissing;
}

// The same fallback as Usb, for storage units.
const StorageUnit& Unit(const SysfsSnapshot& snapshot, const std::string& hctl) {
    static const StorageUnit kMissing{};
    const StorageUnit* unit = FindUnit(snapshot, hctl);
    EXPECT_NE(unit, nullptr) << hctl << " is missing";
    return unit ? *unit : kMissing;
}

// The usb-storage bridge on port 1 of the SuperSpeed hub. Its disk is unit 6:0:0:0, so damage here
// shows in both lists.
std::string Bridge(FakeSysfs& sysfs) {
    return sysfs.UsbFolder("2-4.1");
}
// The path runs through the bridge's interface, SCSI host and target, so removing the bridge's
// folder takes the unit along.
std::string Unit6(FakeSysfs& sysfs) {
    return Bridge(sysfs) + "/2-4.1:1.0/host6/target6:0:0/6:0:0:0";
}

// The rule behind the cases: an unreadable number becomes 0, a missing string or descriptor
// becomes no value, and a device or unit is left out only when its folder, type, driver or owner
// cannot be made out. A number too wide for its field is refused rather than cut: 16a21 must give
// 0, not a plausible 6a21.
const BadInput kBadInputs[] = {
    {"busnum not a number",
     [](FakeSysfs& s) { linuxtest::WriteFile(Bridge(s) + "/busnum", "x2\n"); },
     [](const SysfsSnapshot& snap) {
         EXPECT_EQ(Usb(snap, "2-4.1").busNumber, 0);
         // The device number beside the bad bus number is still read.
         EXPECT_EQ(Usb(snap, "2-4.1").deviceNumber, 3);
     }},
    {"devnum missing", [](FakeSysfs& s) { Remove(Bridge(s) + "/devnum"); },
     [](const SysfsSnapshot& snap) { EXPECT_EQ(Usb(snap, "2-4.1").deviceNumber, 0); }},
    {"idVendor not hex",
     [](FakeSysfs& s) { linuxtest::WriteFile(Bridge(s) + "/idVendor", "1g3c\n"); },
     [](const SysfsSnapshot& snap) {
         // Not 1, which a parser stopping at the first bad character would return.
         EXPECT_EQ(Usb(snap, "2-4.1").vendorId, 0);
         EXPECT_EQ(Usb(snap, "2-4.1").productId, 0x6a21);
     }},
    {"idProduct wider than 16 bits",
     [](FakeSysfs& s) { linuxtest::WriteFile(Bridge(s) + "/idProduct", "16a21\n"); },
     [](const SysfsSnapshot& snap) { EXPECT_EQ(Usb(snap, "2-4.1").productId, 0); }},
    {"bDeviceClass missing on a hub",
     [](FakeSysfs& s) { Remove(s.UsbFolder("2-4") + "/bDeviceClass"); },
     [](const SysfsSnapshot& snap) {
         EXPECT_FALSE(Usb(snap, "2-4").isHub());
         // Ports and peers do not depend on the class, so they survive although the device no
         // longer counts as a hub.
         EXPECT_EQ(DescribePeers(Usb(snap, "2-4")), "1>1-4:1 2>1-4:2 3>1-4:3 4>1-4:4");
     }},
    {"speed unknown", [](FakeSysfs& s) { linuxtest::WriteFile(Bridge(s) + "/speed", "unknown\n"); },
     [](const SysfsSnapshot& snap) {
         EXPECT_EQ(Usb(snap, "2-4.1").speedMbps, 0U);
         // Speed 0 falls into the lowest class, so callers need no separate value for an unknown
         // speed.
         EXPECT_EQ(Usb(snap, "2-4.1").speed(), platform::UsbSpeed::Low);
     }},
    {"maxchild negative",
     [](FakeSysfs& s) { linuxtest::WriteFile(s.UsbFolder("2-4") + "/maxchild", "-4\n"); },
     [](const SysfsSnapshot& snap) {
         EXPECT_EQ(Usb(snap, "2-4").portCount, 0);
         // The peer list is as long as the port count, so a refused count also empties it. The
         // child below still knows its parent.
         EXPECT_TRUE(Usb(snap, "2-4").peers.empty());
         EXPECT_EQ(Usb(snap, "2-4.1").parent, "2-4");
     }},
    {"hub with no descriptors file",
     [](FakeSysfs& s) { Remove(s.UsbFolder("1-4") + "/descriptors"); },
     [](const SysfsSnapshot& snap) {
         EXPECT_EQ(Usb(snap, "1-4").descriptor, std::nullopt);
         // The port count does not come from the descriptors.
         EXPECT_EQ(Usb(snap, "1-4").portCount, 4);
         EXPECT_EQ(DescribePeers(Usb(snap, "1-4")), "1>2-4:1 2>2-4:2 3>2-4:3 4>2-4:4");
     }},
    {"descriptors shorter than a device descriptor",
     [](FakeSysfs& s) {
         // One byte less than the 18 of a device descriptor. A partial one must be dropped whole.
         linuxtest::WriteFile(Bridge(s) + "/descriptors", std::string(17, '\x12'));
     },
     [](const SysfsSnapshot& snap) { EXPECT_EQ(Usb(snap, "2-4.1").descriptor, std::nullopt); }},
    {"strings missing, a serial with its own blanks",
     [](FakeSysfs& s) {
         Remove(Bridge(s) + "/manufacturer");
         linuxtest::WriteFile(Bridge(s) + "/serial", " 0123 \n");
     },
     [](const SysfsSnapshot& snap) {
         EXPECT_EQ(Usb(snap, "2-4.1").manufacturer, std::nullopt);
         // Only the line end is taken off. Blanks belong to the serial and must stay, or it would
         // no longer match the device's own.
         EXPECT_EQ(Usb(snap, "2-4.1").serial, " 0123 ");
     }},
    {"dangling peer link",
     [](FakeSysfs& s) {
         Relink(s.PortFolder("2-4", 2) + "/peer", "../../../1-4/1-4:1.0/1-4-port9");
     },
     [](const SysfsSnapshot& snap) {
         EXPECT_EQ(DescribePeers(Usb(snap, "2-4")), "1>1-4:1 2>- 3>1-4:3 4>1-4:4");
         // Each side is read from its own link, so the hub at the other end keeps its peer for
         // port 2.
         EXPECT_EQ(DescribePeers(Usb(snap, "1-4")), "1>2-4:1 2>2-4:2 3>2-4:3 4>2-4:4");
     }},
    {"peer link to a folder that is no port",
     [](FakeSysfs& s) { Relink(s.PortFolder("usb2", 1) + "/peer", "../../../usb2"); },
     [](const SysfsSnapshot& snap) {
         // Only the first nine characters are compared: port 1 has lost its peer, and port 2 still
         // has one on usb1.
         EXPECT_EQ(DescribePeers(Usb(snap, "usb2")).substr(0, 9), "1>- 2>usb");
     }},
    {"device link dangling: the device went", [](FakeSysfs& s) { fs::remove_all(Bridge(s)); },
     [](const SysfsSnapshot& snap) {
         EXPECT_EQ(snap.findUsb("2-4.1"), nullptr);
         EXPECT_EQ(FindUnit(snap, "6:0:0:0"), nullptr);
         // One less than the eight devices of the intact tree.
         EXPECT_EQ(snap.usb.size(), 7U);
     }},
    {"a unit below a device the USB scan did not see is nobody's",
     [](FakeSysfs& s) { Remove(s.root() + "/bus/usb/devices/2-4.1"); },
     [](const SysfsSnapshot& snap) {
         // The folder and the disk below it still exist here; only the link that lists the device
         // is gone. The unit must go too, since it would otherwise name a USB device that the
         // snapshot lacks.
         EXPECT_EQ(snap.findUsb("2-4.1"), nullptr);
         EXPECT_EQ(FindUnit(snap, "6:0:0:0"), nullptr);
     }},
    {"a SCSI device of another type",
     [](FakeSysfs& s) { linuxtest::WriteFile(Unit6(s) + "/type", "13\n"); },
     [](const SysfsSnapshot& snap) {
         EXPECT_EQ(FindUnit(snap, "6:0:0:0"), nullptr);
         // The disk on the other bridge shows that skipping one unit does not end the scan.
         EXPECT_NE(FindUnit(snap, "7:0:0:0"), nullptr);
     }},
    {"SCSI type missing", [](FakeSysfs& s) { Remove(Unit6(s) + "/type"); },
     [](const SysfsSnapshot& snap) { EXPECT_EQ(FindUnit(snap, "6:0:0:0"), nullptr); }},
    {"unit's USB device folder lacks attributes",
     [](FakeSysfs& s) {
         for (const char* file : {"busnum", "devnum", "idVendor", "idProduct", "bDeviceClass",
                                  "speed", "maxchild", "descriptors", "serial"}) {
             Remove(Bridge(s) + "/" + file);
         }
     },
     [](const SysfsSnapshot& snap) {
         // The unit is tied to its device by where it lies, not by any of the removed attributes.
         EXPECT_EQ(Unit(snap, "6:0:0:0").usbDevice, "2-4.1");
         // Name, parent and port survive without the attribute files; everything else falls back
         // to 0.
         EXPECT_EQ(Describe(Usb(snap, "2-4.1")),
                   "2-4.1 on 2-4:1 bus 0 dev 0 0000:0000 class 00 0 Mbps ports 0");
     }},
    {"interface bound to no driver", [](FakeSysfs& s) { Remove(Bridge(s) + "/2-4.1:1.0/driver"); },
     [](const SysfsSnapshot& snap) { EXPECT_EQ(FindUnit(snap, "6:0:0:0"), nullptr); }},
    {"interface bound to another driver",
     [](FakeSysfs& s) {
         // The driver tells usb-storage from uas, so a unit below an interface with neither driver
         // is not listed.
         Relink(Bridge(s) + "/2-4.1:1.0/driver", "../../../../../../bus/usb/drivers/usbhid");
     },
     [](const SysfsSnapshot& snap) { EXPECT_EQ(FindUnit(snap, "6:0:0:0"), nullptr); }},
    {"block dev malformed, size not a number",
     [](FakeSysfs& s) {
         linuxtest::WriteFile(s.BlockFolder("sdb") + "/dev", "8-16\n");
         linuxtest::WriteFile(s.BlockFolder("sdb") + "/size", "lots\n");
     },
     [](const SysfsSnapshot& snap) {
         // The name does not depend on the malformed files, so the unit stays with device number
         // 0:0 and no sectors.
         EXPECT_EQ(Unit(snap, "6:0:0:0").blockName, "sdb");
         EXPECT_EQ(Unit(snap, "6:0:0:0").blockDevice, DevNumber{});
         EXPECT_EQ(Unit(snap, "6:0:0:0").sectors, 0U);
     }},
    {"a partition folder with a malformed number",
     [](FakeSysfs& s) { linuxtest::WriteFile(s.BlockFolder("sdc1") + "/partition", "one\n"); },
     [](const SysfsSnapshot& snap) {
         // The bad partition is left out rather than listed as number 0, and its neighbour stays.
         EXPECT_EQ(DescribePartitions(Unit(snap, "7:0:0:0")),
                   std::vector<std::string>{"sdc2 #2 8:34 1050624+487344128"});
     }},
    {"no block device bound, no generic node",
     [](FakeSysfs& s) {
         fs::remove_all(Unit6(s) + "/block");
         fs::remove_all(Unit6(s) + "/scsi_generic");
     },
     [](const SysfsSnapshot& snap) {
         // The unit itself remains, because its SCSI folder and type are intact. The double blanks
         // are the empty block and generic names.
         EXPECT_EQ(
             Describe(Unit(snap, "6:0:0:0")),
             "6:0:0:0 on 2-4.1 usb-storage disk [ST1000LM|048-2E7172|0001]  0:0  0:0 fixed 0");
     }},
    {"inquiry strings missing",
     [](FakeSysfs& s) {
         for (const char* file : {"vendor", "model", "rev"}) {
             Remove(Unit6(s) + "/" + file);
         }
     },
     [](const SysfsSnapshot& snap) {
         // Joined, so that the result is empty only if all three strings are.
         EXPECT_EQ(Unit(snap, "6:0:0:0").vendor + Unit(snap, "6:0:0:0").model +
                       Unit(snap, "6:0:0:0").revision,
                   "");
     }},
    {"a SCSI link that leads nowhere",
     [](FakeSysfs& s) { Relink(s.root() + "/bus/scsi/devices/7:0:0:0", "../../../devices/gone"); },
     [](const SysfsSnapshot& snap) {
         EXPECT_EQ(FindUnit(snap, "7:0:0:0"), nullptr);
         // Two of the three units remain.
         EXPECT_EQ(snap.storage.size(), 2U);
     }},
};

TEST(SysfsScanBadInput, LeavesFieldsEmptyOrTheDeviceOutAndGoesOn) {
    for (const auto& c : kBadInputs) {
        SCOPED_TRACE(c.what);
        // A new tree for each case keeps the damage of one from reaching the next, so the cases
        // may stand in any order.
        FakeSysfs sysfs;
        linuxtest::BuildXhciWithUsb3Hub(sysfs);
        c.spoil(sysfs);
        c.check(Scan(sysfs));
    }
}

TEST(UsbDeviceSpeed, FollowsTheLinkRate) {
    // The first row is the speed left by an unreadable attribute. Rates above 5000 have no class
    // of their own here and count as Super.
    const std::pair<std::uint32_t, platform::UsbSpeed> cases[] = {
        {0, platform::UsbSpeed::Low},       {1, platform::UsbSpeed::Low},
        {12, platform::UsbSpeed::Full},     {480, platform::UsbSpeed::High},
        {5000, platform::UsbSpeed::Super},  {10000, platform::UsbSpeed::Super},
        {20000, platform::UsbSpeed::Super},
    };
    for (const auto& [mbps, speed] : cases) {
        UsbDevice device;
        device.speedMbps = mbps;
        EXPECT_EQ(device.speed(), speed) << mbps;
    }
}

TEST(UsbDeviceNames, TakeApartIntoBusAndPorts) {
    struct Case {
        const char* name;
        // The bus followed by the ports from the root down, or no value when the name is not that
        // of a USB device.
        std::optional<std::vector<int>> busThenPorts;
    };
    // Names with a colon belong to interfaces, which sysfs lists beside the devices, so they must
    // be refused. So must zeros, empty parts and signs, since buses and ports count from 1.
    const Case cases[] = {
        {"usb1", std::vector<int>{1}},
        {"usb12", std::vector<int>{12}},
        {"2-4", std::vector<int>{2, 4}},
        {"2-4.10.3", std::vector<int>{2, 4, 10, 3}},
        {"2-4.1:1.0", std::nullopt},
        {"1-0:1.0", std::nullopt},
        {"usb", std::nullopt},
        {"usb0", std::nullopt},
        {"2-", std::nullopt},
        {"2-4..1", std::nullopt},
        {"2-4.", std::nullopt},
        {"-4", std::nullopt},
        {"2-0", std::nullopt},
        {"x-1", std::nullopt},
        {"2-+4", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = linuxbackend::ParseUsbDeviceName(c.name);
        std::optional<std::vector<int>> got;
        if (parsed) {
            // Bus and ports are joined into one list so that a single comparison covers both:
            // 2-4.10.3 becomes 2, 4, 10, 3.
            got = std::vector<int>{parsed->bus};
            got->insert(got->end(), parsed->ports.begin(), parsed->ports.end());
        }
        EXPECT_EQ(got, c.busThenPorts) << c.name;
    }
}

TEST(SysfsAttributes, NumbersMustBeTheWholeText) {
    struct Case {
        const char* text;
        int base;
        // The largest value accepted, itself included: with 99, the text "99" passes and "100"
        // does not.
        std::uint64_t most;
        std::optional<std::uint64_t> value;
    };
    // Hex digits may be of either case but take no 0x prefix, and "10000" is refused as one more
    // than 0xffff. A trailing blank is refused too, so a line end must be taken off before
    // parsing. The long row of nines exceeds 64 bits and must be refused, not wrapped round.
    const Case cases[] = {
        {"1d6b", 16, 0xffff, 0x1d6b},
        {"1D6B", 16, 0xffff, 0x1d6b},
        {"09", 16, 0xff, 0x09},
        {"10000", 16, 0xffff, std::nullopt},
        {"0x1d6b", 16, 0xffff, std::nullopt},
        {"", 10, 99, std::nullopt},
        {"-1", 10, 99, std::nullopt},
        {"+1", 10, 99, std::nullopt},
        {"12 ", 10, 99, std::nullopt},
        {"99", 10, 99, 99},
        {"100", 10, 99, std::nullopt},
        {"99999999999999999999999", 10, UINT64_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linuxbackend::ParseNumber(c.text, c.base, c.most), c.value) << c.text;
    }
    // Both halves are required, with exactly one colon between them; a half-read pair could name
    // another device.
    const std::pair<const char*, std::optional<DevNumber>> devices[] = {
        {"8:16", DevNumber{8, 16}}, {"259:0", DevNumber{259, 0}}, {"8:", std::nullopt},
        {":16", std::nullopt},      {"8:16:1", std::nullopt},     {"8-16", std::nullopt},
    };
    for (const auto& [text, device] : devices) {
        EXPECT_EQ(linuxbackend::ParseDevNumber(text), device) << text;
    }
}

}  // namespace
