// The names the Linux backend makes from a snapshot: the shapes the station
// parses, and the sysfs identity read back from them.
#include <gtest/gtest.h>

#include "bridge/device_instances.h"
#include "platform/linux/linux_device_names.h"
#include "platform/linux/sysfs_view.h"
#include "snapshot_builder.h"

namespace {

using linuxbackend::HubNameOfPath;
using linuxbackend::StorageHctlOfPath;
using linuxbackend::SysfsSnapshot;
using linuxbackend::UsbDevice;
using linuxtest::kHighSpeed;
using linuxtest::kSuperSpeed;
using linuxtest::SnapshotBuilder;

// A USB 3 root pair, a USB 2 root and a USB 1.1 root.
SnapshotBuilder Roots() {
    SnapshotBuilder machine;
    machine.root("usb1", 1, kHighSpeed, 4);
    machine.root("usb2", 2, kSuperSpeed, 4);
    // Pairing makes the two roots halves of one controller. It is why usb1 is later named
    // ROOT_HUB30 although it runs at high speed, while the unpaired usb3 at the same speed is a
    // ROOT_HUB20.
    machine.pair("usb1", "usb2", 4);
    machine.root("usb3", 3, kHighSpeed, 2);
    machine.root("usb4", 4, 12, 2);
    return machine;
}

// The name has to be one the machine was built with, since the result is a reference to the device
// found, not an optional.
const UsbDevice& Usb(const SysfsSnapshot& snapshot, const std::string& name) {
    const UsbDevice* device = snapshot.findUsb(name);
    EXPECT_NE(device, nullptr) << name;
    return *device;
}

TEST(LinuxDeviceNames, UsbInstanceIdTakesTheSerialOnlyWhenItIsUsableAndUnique) {
    struct Case {
        const char* what;
        std::optional<std::string> serial;
        const char* instancePart;
    };
    // A usable serial becomes the last part of the ID; otherwise that part is LNX&, the sysfs name
    // and &0. Backslash, # and & are refused because they separate the parts of IDs and paths, so
    // a serial containing one could not be read back. The length limit lies between 100 and 101
    // characters.
    const Case cases[] = {
        {"plain serial", "0123456789", "0123456789"},
        {"serial with dots and dashes", "SN-1.2_x", "SN-1.2_x"},
        {"no serial", std::nullopt, "LNX&1-3&0"},
        {"empty serial", "", "LNX&1-3&0"},
        {"blank inside", "12 34", "LNX&1-3&0"},
        {"ampersand", "12&34", "LNX&1-3&0"},
        {"hash", "12#34", "LNX&1-3&0"},
        {"slash", "12/34", "LNX&1-3&0"},
        {"backslash", "12\\34", "LNX&1-3&0"},
        {"comma", "12,34", "LNX&1-3&0"},
        {"control character", "12\t34", "LNX&1-3&0"},
        {"non-ASCII", "12\xc3\xa4", "LNX&1-3&0"},
        {"too long for the station's ID fields", std::string(101, 'A'), "LNX&1-3&0"},
        {"longest that fits", std::string(100, 'A'), nullptr},
    };
    for (const auto& c : cases) {
        SnapshotBuilder machine = Roots();
        machine.device("1-3", "usb1", 3, kHighSpeed, c.serial);
        // A null instancePart means the serial itself is expected, which saves spelling out the
        // 100 characters again; such a case must have a serial.
        const std::string part = c.instancePart != nullptr ? c.instancePart : *c.serial;
        EXPECT_EQ(linuxbackend::UsbInstanceId(Usb(machine.snapshot, "1-3"), machine.snapshot),
                  "USB\\VID_1F3C&PID_6A21\\" + part)
            << c.what;
    }
}

// A serial is shared only among devices of the same vendor and product, and letter case doesn't
// count. SAME and same on product 6A21 therefore both lose their serial names, while SAME on 6A22
// keeps it.
TEST(LinuxDeviceNames, SharedSerialsGivePortBasedIdsToThoseThatShareThem) {
    SnapshotBuilder machine = Roots();
    machine.device("1-1", "usb1", 1, kHighSpeed, "SAME");
    machine.device("2-2", "usb2", 2, kSuperSpeed, "same");                 // paths are lower-cased
    machine.device("1-3", "usb1", 3, kHighSpeed, "SAME", 0x1F3C, 0x6A22);  // another product
    machine.device("1-4", "usb1", 4, kHighSpeed, "OWN");
    const auto& snapshot = machine.snapshot;
    EXPECT_EQ(UsbInstanceId(Usb(snapshot, "1-1"), snapshot), "USB\\VID_1F3C&PID_6A21\\LNX&1-1&0");
    EXPECT_EQ(UsbInstanceId(Usb(snapshot, "2-2"), snapshot), "USB\\VID_1F3C&PID_6A21\\LNX&2-2&0");
    EXPECT_EQ(UsbInstanceId(Usb(snapshot, "1-3"), snapshot), "USB\\VID_1F3C&PID_6A22\\SAME");
    EXPECT_EQ(UsbInstanceId(Usb(snapshot, "1-4"), snapshot), "USB\\VID_1F3C&PID_6A21\\OWN");
}

// Scan after scan through the view: whether a serial names a device is
// decided when it arrives and kept while it stays attached, so a twin with
// the same serial arriving or leaving renames nobody; a device plugged in
// again (a new device number) is decided afresh.
TEST(LinuxDeviceNames, ASerialNamesADeviceOrNotForAsLongAsItIsAttached) {
    struct Present {
        const char* name;  // "1-1" (with a disk) or "2-2", both with serial "SAME"
        int deviceNumber;
        const char* instancePart;
    };
    // Each step lists the whole machine, not a change to it: a device left out of present has been
    // unplugged. A changed deviceNumber stands for plugging in again.
    struct Step {
        const char* what;
        std::vector<Present> present;
        const char* diskPart;  // of 1-1's disk; nullptr when 1-1 is absent
    };
    // The order matters, as each step builds on the names given before. 1-1 keeps SAME when the
    // twin comes, but returns as number 6 while the twin is there and gets a port name. It keeps
    // that when left alone, and only as number 7 does it get SAME back.
    const Step steps[] = {
        {"alone", {{"1-1", 5, "SAME"}}, "SAME&6.0.0.0"},
        {"a twin arrives", {{"1-1", 5, "SAME"}, {"2-2", 3, "LNX&2-2&0"}}, "SAME&6.0.0.0"},
        {"the first leaves", {{"2-2", 3, "LNX&2-2&0"}}, nullptr},
        {"it comes back", {{"1-1", 6, "LNX&1-1&0"}, {"2-2", 3, "LNX&2-2&0"}}, "LNX&1-1&6.0.0.0"},
        {"the twin leaves", {{"1-1", 6, "LNX&1-1&0"}}, "LNX&1-1&6.0.0.0"},
        {"plugged in again alone", {{"1-1", 7, "SAME"}}, "SAME&6.0.0.0"},
    };
    // Source and view outlive the loop because the view carries the naming decisions from one scan
    // to the next. A view made for each step would have no earlier scan to go by.
    linuxtest::SnapshotSource source;
    linuxbackend::SysfsView view([&source] { return source.scan(); });
    for (const auto& step : steps) {
        // The machine is built from nothing in each step, so no earlier decision can slip through
        // in the snapshot itself.
        SnapshotBuilder machine = Roots();
        for (const auto& device : step.present) {
            const std::string name = device.name;
            // The sysfs name supplies the rest: "2-2" gives root "usb2" and port 2. This works for
            // single-digit buses and devices directly on a root, as used here.
            machine
                .device(name, "usb" + name.substr(0, 1), std::stoi(name.substr(2)), kHighSpeed,
                        "SAME")
                .deviceNumber = device.deviceNumber;
        }
        if (step.diskPart != nullptr) {
            machine.disk("1-1", 6, "sdb");
        }
        source.set(machine.snapshot);
        // Names must be made from the snapshot the view returns, not from machine.snapshot, which
        // knows nothing of earlier scans.
        const auto snapshot = view.rescan();
        for (const auto& device : step.present) {
            EXPECT_EQ(UsbInstanceId(Usb(*snapshot, device.name), *snapshot),
                      std::string("USB\\VID_1F3C&PID_6A21\\") + device.instancePart)
                << step.what << ": " << device.name;
        }
        if (step.diskPart != nullptr) {
            // Only 1-1 ever has a disk, so the front entry is its unit. The disk's ID must follow
            // the device's choice of serial or port name, or the two could not be matched.
            EXPECT_EQ(StorageInstanceId(snapshot->storage.front(), *snapshot),
                      std::string("USBSTOR\\DISK&VEN_QZ&PROD_6041&REV_0100\\") + step.diskPart)
                << step.what;
        }
    }
}

TEST(LinuxDeviceNames, HubsAreNamedByTheirSysfsDeviceAndRootsByTheirKind) {
    SnapshotBuilder machine = Roots();
    // The hub gets a serial to show that it is not used: the expected ID is still the port-based
    // LNX&1-2&0, and reading a hub's sysfs name back depends on that form.
    machine.hub("1-2", "usb1", 2, kHighSpeed, 4).serial = "HUBSERIAL";
    const auto& snapshot = machine.snapshot;
    const struct {
        const char* name;
        const char* id;
    } cases[] = {
        {"usb1", "USB\\ROOT_HUB30\\LNX&usb1&0"},  // the USB 2 half of an xHCI root
        {"usb2", "USB\\ROOT_HUB30\\LNX&usb2&0"}, {"usb3", "USB\\ROOT_HUB20\\LNX&usb3&0"},
        {"usb4", "USB\\ROOT_HUB\\LNX&usb4&0"},   {"1-2", "USB\\VID_05E3&PID_0610\\LNX&1-2&0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsbInstanceId(Usb(snapshot, c.name), snapshot), c.id) << c.name;
    }
    EXPECT_EQ(HubInterfacePath(Usb(snapshot, "usb1"), snapshot),
              "\\\\?\\usb#root_hub30#lnx&usb1&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");
    EXPECT_EQ(HubConnectionName(Usb(snapshot, "usb3"), snapshot),
              "usb#root_hub20#lnx&usb3&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");
    // The driver key needs no snapshot: it is a class GUID followed by the same port-based part
    // that ends the hub's instance ID.
    EXPECT_EQ(UsbDriverKey(Usb(snapshot, "1-2")),
              "{36fc9e60-c465-11cf-8056-444553540000}\\LNX&1-2&0");
}

TEST(LinuxDeviceNames, StorageIdsCarryTheInquiryFieldsAndTheUnit) {
    struct Case {
        const char* what;
        const char* vendor;
        const char* model;
        const char* revision;
        bool cdrom;
        bool uas;
        const char* id;
        const char* path;
    };
    // Vendor, product and revision are cut to 8, 16 and 4 characters, the widths of the SCSI
    // inquiry fields. "usb bridge#disk  two!" is cut after the first blank behind "disk"; that
    // trailing blank is dropped rather than turned into _, giving USB_BRIDGE_DISK. A null path
    // leaves the interface path unchecked.
    const Case cases[] = {
        {"usb-storage disk", "QZ", "6041", "0100", false, false,
         "USBSTOR\\DISK&VEN_QZ&PROD_6041&REV_0100\\SN1&6.0.0.1",
         "\\\\?\\usbstor#disk&ven_qz&prod_6041&rev_0100#sn1&6.0.0.1#"
         "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"},
        {"fields cut, blanks and unsafe characters as _", "Long Vendor", "usb bridge#disk  two!",
         "1.00a", false, false,
         "USBSTOR\\DISK&VEN_LONG_VEN&PROD_USB_BRIDGE_DISK&REV_1.00\\SN1&6.0.0.1", nullptr},
        {"optical drive", "QZ", "DVD", "1", true, false,
         "USBSTOR\\CDROM&VEN_QZ&PROD_DVD&REV_1\\SN1&6.0.0.1",
         "\\\\?\\usbstor#cdrom&ven_qz&prod_dvd&rev_1#sn1&6.0.0.1#"
         "{53f56308-b6bf-11d0-94f2-00a0c91efb8b}"},
        {"uas disk", "QZ", "6041", "0100", false, true,
         "SCSI\\DISK&VEN_QZ&PROD_6041&REV_0100\\SN1&6.0.0.1",
         "\\\\?\\scsi#disk&ven_qz&prod_6041&rev_0100#sn1&6.0.0.1#"
         "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"},
    };
    for (const auto& c : cases) {
        SnapshotBuilder machine = Roots();
        machine.device("1-3", "usb1", 3, kHighSpeed, "SN1");
        auto& unit = machine.disk("1-3", 6, "sdb");
        // The unit number is the last of the four numbers in the ID, so host 6 with LUN 1 ends in
        // 6.0.0.1. It keeps several units of one device apart.
        unit.lun = 1;
        unit.vendor = c.vendor;
        unit.model = c.model;
        unit.revision = c.revision;
        unit.cdrom = c.cdrom;
        // The transport picks the first part of the name, SCSI for UAS and USBSTOR otherwise,
        // while the cdrom flag picks DISK or CDROM and with it the class GUID of the path.
        unit.transport = c.uas ? linuxbackend::StorageTransport::Uas
                               : linuxbackend::StorageTransport::UsbStorage;
        EXPECT_EQ(StorageInstanceId(unit, machine.snapshot), c.id) << c.what;
        if (c.path != nullptr) {
            EXPECT_EQ(StorageInterfacePath(unit, machine.snapshot), c.path) << c.what;
        }
    }
}

TEST(LinuxDeviceNames, StorageOfADeviceWithoutUsableSerialNamesTheDevice) {
    SnapshotBuilder machine = Roots();
    machine.device("2-1", "usb2", 1, kSuperSpeed, std::nullopt);
    auto& unit = machine.disk("2-1", 7, "sdc");
    EXPECT_EQ(StorageInstanceId(unit, machine.snapshot),
              "USBSTOR\\DISK&VEN_QZ&PROD_6041&REV_0100\\LNX&2-1&7.0.0.0");
}

// Every name made from a machine reads back to what it was made from, and
// keeps the shapes the station relies on.
TEST(LinuxDeviceNames, NamesReadBackToTheirSysfsIdentity) {
    SnapshotBuilder machine = Roots();
    // Nested hubs put dots into the sysfs names, which must survive the round trip: 1-2.4 has to
    // come back whole.
    machine.hub("1-2", "usb1", 2, kHighSpeed, 4);
    machine.hub("1-2.4", "1-2", 4, kHighSpeed, 2);
    machine.device("1-2.4.1", "1-2.4", 1, kHighSpeed, "SN1");
    machine.device("2-1", "usb2", 1, kSuperSpeed, std::nullopt);
    machine.disk("1-2.4.1", 6, "sdb");
    // Both units sit on host 12 of one device without a serial, so LUN 3 against the default LUN
    // is what separates their addresses. The two-digit host also checks that the numbers are not
    // read as single digits.
    machine.disk("2-1", 12, "sdc").lun = 3;
    machine.disk("2-1", 12, "sdd").transport = linuxbackend::StorageTransport::Uas;
    const auto& snapshot = machine.snapshot;
    for (const auto& hub : snapshot.usb) {
        if (!hub.isHub()) {
            continue;
        }
        const std::string path = HubInterfacePath(hub, snapshot);
        EXPECT_EQ(HubNameOfPath(path), hub.name) << path;
        EXPECT_EQ(HubNameOfPath("\\\\.\\" + HubConnectionName(hub, snapshot)), hub.name);
    }
    for (const auto& unit : snapshot.storage) {
        const std::string path = StorageInterfacePath(unit, snapshot);
        // The path writes the address with dots and hctl() with colons, so the parser has to
        // convert as well as extract.
        EXPECT_EQ(StorageHctlOfPath(path), unit.hctl()) << path;
        // The station ties an instance to the path that contains its tail.
        const auto tail = bridge::InstanceTail(StorageInstanceId(unit, snapshot));
        ASSERT_TRUE(tail.has_value());
        EXPECT_NE(path.find(*tail), std::string::npos) << path << " / " << *tail;
    }
}

TEST(LinuxDeviceNames, ParsingRefusesPathsThatAreNotThisBackendsAndIgnoresCase) {
    const std::string hubGuid = "#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
    const std::string diskGuid = "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    // The hub name comes back in lower case, as sysfs spells it, even from an upper-case path.
    // Without that a lookup by name in the snapshot would miss.
    EXPECT_EQ(
        HubNameOfPath("\\\\?\\USB#ROOT_HUB30#LNX&USB1&0#{F18A0E88-C30C-11D0-8815-00A0C906BED8}"),
        "usb1");
    EXPECT_EQ(StorageHctlOfPath("\\\\?\\USBSTOR#DISK&VEN_QZ#SN&6.0.0.1" + diskGuid), "6:0:0:1");
    // Each entry breaks one part of the expected shape: prefix, class GUID, USB as first part,
    // exactly three parts before the GUID, and a last part of LNX&, a name that isn't empty, and
    // &0.
    const std::string notHubs[] = {
        "",
        "usb#root_hub30#lnx&usb1&0" + hubGuid,           // no prefix
        "\\\\?\\usb#root_hub30#lnx&usb1&0",              // no class
        "\\\\?\\usb#root_hub30#lnx&usb1&0" + diskGuid,   // another class
        "\\\\?\\usb#root_hub30#4&2a3b4c5d&0" + hubGuid,  // the system's own shape
        "\\\\?\\usb#root_hub30#lnx&&0" + hubGuid,        // no name
        "\\\\?\\usb#root_hub30#lnx&usb1&1" + hubGuid,
        "\\\\?\\usbstor#root_hub30#lnx&usb1&0" + hubGuid,
        "\\\\?\\usb#root_hub30#extra#lnx&usb1&0" + hubGuid,
    };
    for (const auto& path : notHubs) {
        EXPECT_EQ(HubNameOfPath(path), std::nullopt) << path;
    }
    const std::string notUnits[] = {
        "",
        "\\\\.\\usbstor#disk&ven_qz#sn&6.0.0.1" + diskGuid,  // a connection name prefix
        "\\\\?\\usbstor#disk&ven_qz#sn&6.0.0.1" + hubGuid,
        "\\\\?\\usb#disk&ven_qz#sn&6.0.0.1" + diskGuid,
        "\\\\?\\usbstor#disk&ven_qz#sn&6.0.0" + diskGuid,
        "\\\\?\\usbstor#disk&ven_qz#sn&6.0.0.1.2" + diskGuid,
        "\\\\?\\usbstor#disk&ven_qz#sn&6.0..1" + diskGuid,
        "\\\\?\\usbstor#disk&ven_qz#sn&6.x.0.1" + diskGuid,
        "\\\\?\\usbstor#disk&ven_qz#6.0.0.1" + diskGuid,
    };
    for (const auto& path : notUnits) {
        EXPECT_EQ(StorageHctlOfPath(path), std::nullopt) << path;
    }
}

}  // namespace
