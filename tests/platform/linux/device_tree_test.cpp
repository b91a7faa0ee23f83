// The Linux device tree over hand-made snapshots, and the station's own walk
// of the hubs and the tree on top of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>

#include "bridge/device_enumeration.h"
#include "bridge/device_instances.h"
#include "bridge/usb_driver_keys.h"
#include "bridge/usb_topology.h"
#include "captured_layouts.h"
#include "platform/linux/linux_device_names.h"
#include "records/fixed_text.h"
#include "records/port_record.h"
#include "snapshot_builder.h"

namespace {

using linuxtest::kHighSpeed;
using linuxtest::kSuperSpeed;
using linuxtest::SnapshotBuilder;
using platform::DevNode;

// An xHCI root pair (4 sockets) with a USB 3 hub on socket 2, and a USB 2
// root on bus 3 (listed first, so the tree must order the roots by bus).
SnapshotBuilder Machine() {
    // Five hubs in all: the roots usb1, usb2 and usb3, and one USB 3 hub that shows twice, as 1-2
    // on its USB 2 half and as 2-2 on its SuperSpeed half. Tests hang their devices on these
    // names.
    SnapshotBuilder machine;
    machine.root("usb3", 3, kHighSpeed, 2);
    machine.root("usb1", 1, kHighSpeed, 4);
    machine.root("usb2", 2, kSuperSpeed, 4);
    // Sockets 1 to 4 belong to both roots at once. With this pairing usb1 is reported as a USB 3
    // root although it runs at high speed, and of the two only usb1 is listed as a hub to walk.
    machine.pair("usb1", "usb2", 4);
    machine.hub("1-2", "usb1", 2, kHighSpeed, 4);
    machine.hub("2-2", "usb2", 2, kSuperSpeed, 4);
    // The hub's two halves are tied the same way, so the listing offers 1-2 alone and a device
    // that came up on 2-2 is recorded under the path of 1-2.
    machine.pair("1-2", "2-2", 4);
    return machine;
}

// Runs each test against a fake machine installed as the process-wide platform. The bridge
// functions take no tree argument and the port records are global, so both are set up before a
// test and put back after it.
class LinuxTree : public ::testing::Test {
  protected:
    linuxtest::SnapshotMachine machine;
    // Starts as the base machine. What a test adds here is seen by the tree only once the snapshot
    // is handed to machine.source.
    SnapshotBuilder built = Machine();

    void SetUp() override {
        platform::install(&machine);
        records::PortRecords.ClearAll();
    }
    void TearDown() override {
        // The machine is a member and dies with the fixture, so the global platform pointer must
        // be taken back before that.
        records::PortRecords.ClearAll();
        platform::install(nullptr);
    }
    // Hands over the snapshot and scans at once, so nodes can be looked up right after. Tests that
    // set only the source either let a listing or the walk do the scan, or want the tree to hold
    // an older scan than the machine.
    void Use(const SnapshotBuilder& snapshot) {
        machine.source.set(snapshot.snapshot);
        machine.view.rescan();
    }
    platform::DeviceTree& tree() { return machine.tree(); }

    // The node whose instance ID is `id`, by the station's own walk.
    DevNode NodeOf(const std::string& id) {
        // Visits the tree in depth-first order without recursion: the first child if there is one,
        // otherwise the next sibling of the nearest node on the way up that has one.
        for (DevNode node = tree().root(); node != 0;) {
            if (tree().instanceId(node) == id) {
                return node;
            }
            DevNode next = tree().firstChild(node);
            // Starts at the node itself, then climbs. Past the root, parent() gives 0, next stays
            // 0 and the outer loop ends.
            for (DevNode up = node; next == 0 && up != 0; up = tree().parent(up)) {
                next = tree().nextSibling(up);
            }
            node = next;
        }
        // 0 is the tree's "no node", so callers check for it before they use the result.
        return 0;
    }
    std::vector<std::string> ChildIds(DevNode node) {
        std::vector<std::string> ids;
        for (DevNode child = tree().firstChild(node); child != 0;
             child = tree().nextSibling(child)) {
            // A node without an ID becomes "?", which shows up as a mismatch in the compared list
            // instead of ending the walk.
            ids.push_back(tree().instanceId(child).value_or("?"));
        }
        return ids;
    }
    std::optional<records::PortRecord> Station(int port) {
        // The index is dereferenced unchecked: the port must lie in 1 to kStationPortCount.
        return records::PortRecords.Snapshot(*records::PortIndexOfStationPort(port));
    }
};

TEST_F(LinuxTree, NodesFollowSysfsFromTheRootDownToTheStorageUnits) {
    // One bridge with three units on host 6, of which the system's must not appear, and one device
    // without serial behind the hub. The first gets an ID from its serial, the second from its
    // place, 1-2.3.
    built.device("2-1", "usb2", 1, kSuperSpeed, "SN-A");
    built.disk("2-1", 6, "sdb");
    built.disk("2-1", 6, "sdc").lun = 1;
    built.disk("2-1", 6, "sda").lun = 2;
    built.snapshot.storage.back().system = true;  // never offered
    built.device("1-2.3", "1-2", 3, kHighSpeed, std::nullopt);
    Use(built);

    EXPECT_EQ(tree().instanceId(tree().root()), "HTREE\\ROOT\\0");
    EXPECT_EQ(tree().parent(tree().root()), 0u);
    // usb3 was added first but comes last. It has no SuperSpeed partner and so is a ROOT_HUB20,
    // while usb1 is a ROOT_HUB30 through its pairing with usb2.
    EXPECT_EQ(ChildIds(tree().root()), (std::vector<std::string>{"USB\\ROOT_HUB30\\LNX&usb1&0",
                                                                 "USB\\ROOT_HUB30\\LNX&usb2&0",
                                                                 "USB\\ROOT_HUB20\\LNX&usb3&0"}));
    const DevNode bridge = NodeOf("USB\\VID_1F3C&PID_6A21\\SN-A");
    ASSERT_NE(bridge, 0u);
    EXPECT_EQ(tree().instanceId(tree().parent(bridge)), "USB\\ROOT_HUB30\\LNX&usb2&0");
    EXPECT_EQ(ChildIds(bridge),
              (std::vector<std::string>{"USBSTOR\\DISK&VEN_QZ&PROD_6041&REV_0100\\SN-A&6.0.0.0",
                                        "USBSTOR\\DISK&VEN_QZ&PROD_6041&REV_0100\\SN-A&6.0.0.1"}));
    const DevNode behindHub = NodeOf("USB\\VID_1F3C&PID_6A21\\LNX&1-2.3&0");
    ASSERT_NE(behindHub, 0u);
    EXPECT_EQ(tree().instanceId(tree().parent(behindHub)), "USB\\VID_05E3&PID_0610\\LNX&1-2&0");

    using platform::NodeProperty;
    const DevNode disk = tree().firstChild(bridge);
    // The driver key is built from the place, 2-1, even for a bridge whose instance ID carries its
    // serial. The two must not be taken for each other.
    EXPECT_EQ(tree().property(bridge, NodeProperty::Driver),
              "{36fc9e60-c465-11cf-8056-444553540000}\\LNX&2-1&0");
    EXPECT_EQ(tree().property(disk, NodeProperty::Driver),
              "{4d36e967-e325-11ce-bfc1-08002be10318}\\LNX&6.0.0.0");
    EXPECT_EQ(tree().property(bridge, NodeProperty::DeviceDescription), "QZ6041 Bridge");
    EXPECT_EQ(tree().property(disk, NodeProperty::DeviceDescription), "6041");
    EXPECT_EQ(tree().property(tree().root(), NodeProperty::Driver), std::nullopt);
    // 0 and a number never handed out get the empty answer from each query, so a walk that holds a
    // stale node simply ends.
    for (const DevNode unknown : {0u, 9999u}) {
        EXPECT_EQ(tree().parent(unknown), 0u);
        EXPECT_EQ(tree().firstChild(unknown), 0u);
        EXPECT_EQ(tree().nextSibling(unknown), 0u);
        EXPECT_EQ(tree().instanceId(unknown), std::nullopt);
        EXPECT_EQ(tree().property(unknown, NodeProperty::Driver), std::nullopt);
    }
}

TEST_F(LinuxTree, ListsOfferOnlyStorageTheStationMayOpenAndTheLogicalHubs) {
    // Five units on one bridge, LUN 0 to 4, each differing in one point that decides whether and
    // where it is listed.
    built.device("2-1", "usb2", 1, kSuperSpeed, "SN-A");
    built.disk("2-1", 6, "sdb");
    built.disk("2-1", 6, "").lun = 1;  // only its generic node: still offered
    auto& bare = built.disk("2-1", 6, "");
    bare.lun = 2;
    bare.genericName.clear();  // nothing to open
    built.disk("2-1", 6, "sda").lun = 3;
    built.snapshot.storage.back().system = true;
    built.disk("2-1", 6, "sr0").lun = 4;
    built.snapshot.storage.back().cdrom = true;
    Use(built);

    // LUN 2 has no node at all, LUN 3 is the system's and LUN 4 is a CD-ROM, which leaves 0 and 1
    // for the disk listing.
    const auto disks = tree().listInterfaces(platform::InterfaceClass::Disk);
    ASSERT_TRUE(disks.has_value());
    std::vector<std::string> hctls;
    for (const auto& path : *disks) {
        hctls.push_back(linuxbackend::StorageHctlOfPath(path).value_or("?"));
    }
    EXPECT_EQ(hctls, (std::vector<std::string>{"6:0:0:0", "6:0:0:1"}));
    const auto cdroms = tree().listInterfaces(platform::InterfaceClass::Cdrom);
    ASSERT_EQ(cdroms->size(), 1u);
    EXPECT_EQ(linuxbackend::StorageHctlOfPath(cdroms->front()), "6:0:0:4");

    const auto instances = tree().listDevices(platform::SetupClass::DiskDrive);
    ASSERT_EQ(instances->size(), 2u);
    // The node and the ID of one entry must belong together: the node is looked up again after the
    // listing that gave it.
    EXPECT_EQ(tree().instanceId((*instances)[1].node), (*instances)[1].instanceId);
    EXPECT_EQ(tree().listDevices(platform::SetupClass::Cdrom)->size(), 1u);

    std::vector<std::string> hubs;
    const auto hubPaths = tree().listInterfaces(platform::InterfaceClass::UsbHub);
    for (const auto& path : hubPaths.value()) {
        hubs.push_back(linuxbackend::HubNameOfPath(path).value_or("?"));
    }
    // Of the five hubs the SuperSpeed halves usb2 and 2-2 are left out, since their sockets are
    // already those of usb1 and 1-2. Roots come before the hub below them.
    EXPECT_EQ(hubs, (std::vector<std::string>{"usb1", "usb3", "1-2"}));
}

// One bridge after another on socket 1, each scanned: a node stays while its
// device is attached; any other device there, and the same one plugged in
// again, get a node never handed out before, and a gone node names nothing.
TEST_F(LinuxTree, ADeviceKeepsItsNodeWhileAttachedAndAnyOtherOnThePortGetsANewOne) {
    constexpr int kNew = -1;
    struct Step {
        const char* what;
        std::optional<std::string> serial;
        int deviceNumber;
        int sameNodeAs;  // the step whose node it keeps, or kNew
    };
    // Serial and port alone cannot decide: the first and the last step agree in both and differ
    // only in the device number, 5 against 9, and the last must still get a new node. The same
    // holds for the two devices without serial, 7 and 8.
    const Step steps[] = {
        {"a bridge", "SN-A", 5, kNew},
        {"scanned again", "SN-A", 5, 0},
        {"another bridge", "SN-B", 6, kNew},
        {"one without serial", std::nullopt, 7, kNew},
        {"another one without serial: the same port-based ID", std::nullopt, 8, kNew},
        {"the first bridge plugged in again", "SN-A", 9, kNew},
    };
    std::vector<DevNode> nodes;
    for (const auto& step : steps) {
        // Built afresh for each step, so the device of the step before is gone and not merely
        // joined by another.
        SnapshotBuilder now = Machine();
        now.device("2-1", "usb2", 1, kSuperSpeed, step.serial).deviceNumber = step.deviceNumber;
        Use(now);
        const DevNode node = NodeOf("USB\\VID_1F3C&PID_6A21\\" + step.serial.value_or("LNX&2-1&0"));
        ASSERT_NE(node, 0u) << step.what;
        if (step.sameNodeAs == kNew) {
            // Compared with the nodes of all earlier steps, not just the last, so a number taken
            // up again after a pause fails as well.
            EXPECT_EQ(std::count(nodes.begin(), nodes.end(), node), 0) << step.what;
        } else {
            EXPECT_EQ(node, nodes[static_cast<std::size_t>(step.sameNodeAs)]) << step.what;
        }
        // Skipped for the first step and where the node was kept; otherwise the device before it
        // has left, and its node must name nothing.
        if (!nodes.empty() && nodes.back() != node) {
            EXPECT_EQ(tree().instanceId(nodes.back()), std::nullopt) << step.what;
        }
        // Pushed even when the node was kept, so that an index into nodes stays the number of the
        // step and sameNodeAs can be used directly.
        nodes.push_back(node);
    }
}

TEST_F(LinuxTree, RemovalHandsTheUsbDeviceAndItsUnitsToTheRemover) {
    built.device("2-1", "usb2", 1, kSuperSpeed, "SN-A");
    built.disk("2-1", 6, "sdb");
    built.device("2-2.1", "2-2", 1, kSuperSpeed, "SN-C");
    built.disk("2-2.1", 7, "sdd");
    Use(built);
    const DevNode bridge = NodeOf("USB\\VID_1F3C&PID_6A21\\SN-A");
    const DevNode disk = tree().firstChild(bridge);
    built.disk("2-1", 6, "sdc").lun = 1;  // came up after the walk: goes too
    // Only the source changes and no rescan follows. The tree still holds the old scan, yet the
    // removal must take the units from the machine as it is now.
    machine.source.set(built.snapshot);

    const auto removed = tree().removeSubtree(bridge);
    EXPECT_TRUE(removed.ok);
    // This answer stays in force for the later calls too, which is why the hub's removal below
    // does not look at its outcome.
    machine.removalAnswer = {false, linuxbackend::kVetoOutstandingOpen, "/dev/sdb1 on /mnt"};
    const auto vetoed = tree().requestEject(disk);  // a unit: its USB device goes
    EXPECT_FALSE(vetoed.ok);
    EXPECT_EQ(vetoed.vetoType, linuxbackend::kVetoOutstandingOpen);
    EXPECT_EQ(vetoed.vetoName, "/dev/sdb1 on /mnt");
    // A hub (here the SuperSpeed half the bridge hangs on): the units of all below it.
    (void)tree().removeSubtree(NodeOf("USB\\VID_05E3&PID_0626\\LNX&2-2&0"));

    // The eject was asked of a disk node but reaches the remover as 2-1. The third request names
    // the hub 2-2 with the unit of the bridge below it, and nothing of the bridge on socket 1.
    ASSERT_EQ(machine.removals.size(), 3u);
    EXPECT_EQ(machine.removals[0].device, "2-1");
    EXPECT_EQ(machine.removals[0].units, (std::vector<std::string>{"6:0:0:0", "6:0:0:1"}));
    EXPECT_EQ(machine.removals[1].device, "2-1");
    EXPECT_EQ(machine.removals[2].device, "2-2");
    EXPECT_EQ(machine.removals[2].units, (std::vector<std::string>{"7:0:0:0"}));
}

TEST_F(LinuxTree, ANodeThatIsGoneOrNoDeviceIsNotRemovedAndNamesNoVeto) {
    built.device("2-1", "usb2", 1, kSuperSpeed, "SN-A");
    Use(built);
    const DevNode bridge = NodeOf("USB\\VID_1F3C&PID_6A21\\SN-A");
    const DevNode rootHub = NodeOf("USB\\ROOT_HUB30\\LNX&usb2&0");
    // The bridge's node is still known from the last scan, but its device is no longer there. A
    // removal that trusted the old scan would reach the remover.
    machine.source.set(Machine().snapshot);  // unplugged after the listing, none since
    // Besides the unplugged bridge: a root hub that is present but cannot be removed, the tree's
    // root, no node, and a number never handed out.
    for (const DevNode node : {bridge, rootHub, tree().root(), DevNode{0}, DevNode{4242}}) {
        for (const auto& outcome : {tree().removeSubtree(node), tree().requestEject(node)}) {
            EXPECT_FALSE(outcome.ok) << node;
            EXPECT_EQ(outcome.vetoType, 0u) << node;
            EXPECT_EQ(outcome.vetoName, "") << node;
        }
    }
    EXPECT_TRUE(machine.removals.empty());
    // The first line comes from the first call of the loop, removeSubtree on the bridge. The check
    // before it keeps front() off an empty list.
    ASSERT_FALSE(machine.debugLines.empty());
    EXPECT_EQ(machine.debugLines.front(), "LinuxDeviceTree::removeSubtree: node " +
                                              std::to_string(bridge) +
                                              " is no removable USB device of the last scan");
}

// The station numbers the sockets by walking the logical hubs: a bridge
// keeps its station port whichever half of the socket it came up on.
TEST_F(LinuxTree, TheStationsWalkNumbersSocketsAndTiesDevicesToTheirDriverKeys) {
    struct Case {
        const char* what;
        const char* name;
        const char* hub;
        std::uint32_t speed;
    };
    const Case cases[] = {
        {"SuperSpeed half", "2-1", "usb2", kSuperSpeed},
        {"USB 2 half", "1-1", "usb1", kHighSpeed},
    };
    // The expected records are the same in both rounds, although only the half of socket 1 that
    // the bridge came up on differs.
    for (const auto& c : cases) {
        SnapshotBuilder machineNow = Machine();
        machineNow.device(c.name, c.hub, 1, c.speed, "SN-A");
        machineNow.device("2-2.3", "2-2", 3, kSuperSpeed, "SN-C");
        machineNow.device("1-4", "usb1", 4, kHighSpeed, "SN-D");
        machine.source.set(machineNow.snapshot);
        // Without this a record left from the first round could pass for one of the second.
        records::PortRecords.ClearAll();
        bridge::EnumerateUsbPorts();

        // Empty sockets count too. Socket 1 is station port 1, the hub on socket 2 gives its own
        // four ports the numbers 2 to 5, and sockets 3 and 4 follow as 6 and 7. Port 3 of the hub
        // is therefore 4.
        const struct {
            int stationPort;
            const char* serial;
            std::string instanceId;
            int hubPort;
        } expected[] = {
            {1, "SN-A", "USB\\VID_1F3C&PID_6A21\\SN-A", 1},
            {4, "SN-C", "USB\\VID_1F3C&PID_6A21\\SN-C", 3},
            {7, "SN-D", "USB\\VID_1F3C&PID_6A21\\SN-D", 4},
        };
        for (const auto& e : expected) {
            const auto record = Station(e.stationPort);
            ASSERT_TRUE(record && record->inUse) << c.what << ": station port " << e.stationPort;
            EXPECT_EQ(record->stationPort, e.stationPort);
            EXPECT_EQ(records::FieldText(record->serial), e.serial) << c.what;
            EXPECT_EQ(records::FieldText(record->deviceInstanceId), e.instanceId) << c.what;
            EXPECT_EQ(record->hubPortIndex, e.hubPort) << c.what;
            EXPECT_EQ(record->vid, linuxtest::kBridgeVid);
            EXPECT_EQ(records::FieldText(record->manufacturer), "QZ Micro");
        }
        // The device came up on 2-2, but its record names the hub by its USB 2 half, 1-2.
        EXPECT_EQ(records::FieldText(Station(4)->hubPath),
                  "\\\\.\\usb#vid_05e3&pid_0610#lnx&1-2&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");
    }
}

// Bus numbers follow the order the controllers were probed in, which may
// change from one boot to the next; their PCI paths do not. Here the xHCI
// at 00:0d.0 came up after the one at 00:14.0.
TEST_F(LinuxTree, RootHubsAndStationPortsFollowTheControllersNotTheirBusNumbers) {
    SnapshotBuilder twoControllers;
    const auto root = [&](const char* name, int bus, std::uint32_t speed, const char* pci) {
        // The folder carries the controller's PCI path, which is what the order of the roots must
        // come from.
        twoControllers.root(name, bus, speed, 2).folder =
            std::string("/sys/devices/pci0000:00/") + pci + "/" + name;
    };
    root("usb1", 1, kHighSpeed, "0000:00:14.0");
    root("usb2", 2, kSuperSpeed, "0000:00:14.0");
    root("usb3", 3, kHighSpeed, "0000:00:0d.0");
    root("usb4", 4, kSuperSpeed, "0000:00:0d.0");
    twoControllers.pair("usb1", "usb2", 2);
    twoControllers.pair("usb3", "usb4", 2);
    twoControllers.device("2-1", "usb2", 1, kSuperSpeed, "ON-14.0");
    twoControllers.device("4-1", "usb4", 1, kSuperSpeed, "ON-0d.0");
    Use(twoControllers);

    // 0d.0 sorts before 14.0, so buses 3 and 4 come ahead of 1 and 2. Within one controller the
    // lower bus is first.
    EXPECT_EQ(
        ChildIds(tree().root()),
        (std::vector<std::string>{"USB\\ROOT_HUB30\\LNX&usb3&0", "USB\\ROOT_HUB30\\LNX&usb4&0",
                                  "USB\\ROOT_HUB30\\LNX&usb1&0", "USB\\ROOT_HUB30\\LNX&usb2&0"}));
    const auto hubPaths = tree().listInterfaces(platform::InterfaceClass::UsbHub);
    std::vector<std::string> hubs;
    for (const auto& path : hubPaths.value()) {
        hubs.push_back(linuxbackend::HubNameOfPath(path).value_or("?"));
    }
    EXPECT_EQ(hubs, (std::vector<std::string>{"usb3", "usb1"}));
    bridge::EnumerateUsbPorts();
    // usb3 has two sockets and takes station ports 1 and 2, so the first socket of usb1 is 3. By
    // bus number the two serials would be swapped.
    EXPECT_EQ(records::FieldText(Station(1)->serial), "ON-0d.0");
    EXPECT_EQ(records::FieldText(Station(3)->serial), "ON-14.0");
}

TEST_F(LinuxTree, DevicesWithoutSerialOrDescriptorAndSharedSerialsInTheWalk) {
    built.device("2-1", "usb2", 1, kSuperSpeed, std::nullopt);  // no serial: not numbered
    // A serial shared by two devices cannot name either, so both are expected to get an ID from
    // their place, while the record still keeps the serial as read.
    built.device("1-3", "usb1", 3, kHighSpeed, "DUP");
    built.device("2-4", "usb2", 4, kSuperSpeed, "DUP");
    built.device("2-2.1", "2-2", 1, kSuperSpeed, "LOST").descriptor.reset();
    machine.source.set(built.snapshot);
    bridge::EnumerateUsbPorts();

    // A device without serial gives its number on, as does the hub; the hub's
    // ports take 1 to 4 (the device without descriptor failed enumeration),
    // sockets 3 and 4 take 5 and 6.
    for (int port = 1; port <= 4; ++port) {
        EXPECT_FALSE(Station(port)->inUse) << port;
    }
    const auto dup1 = Station(5);
    const auto dup2 = Station(6);
    ASSERT_TRUE(dup1->inUse && dup2->inUse);
    EXPECT_EQ(records::FieldText(dup1->deviceInstanceId), "USB\\VID_1F3C&PID_6A21\\LNX&1-3&0");
    EXPECT_EQ(records::FieldText(dup2->deviceInstanceId), "USB\\VID_1F3C&PID_6A21\\LNX&2-4&0");
    EXPECT_EQ(records::FieldText(dup2->serial), "DUP");
}

// The storage instances tie to the interface paths the disk listing gives,
// and their parent ID is the USB device's that the walk recorded.
TEST_F(LinuxTree, InstanceTailsTieDisksToThePortsUsbDevice) {
    built.device("2-1", "usb2", 1, kSuperSpeed, "SN-A");
    built.disk("2-1", 6, "sdb");
    built.device("1-4", "usb1", 4, kHighSpeed, std::nullopt);
    built.disk("1-4", 7, "sdc").transport = linuxbackend::StorageTransport::Uas;
    machine.source.set(built.snapshot);
    bridge::EnumerateUsbPorts();

    const auto paths = tree().listInterfaces(platform::InterfaceClass::Disk);
    ASSERT_EQ(paths->size(), 2u);
    std::vector<records::BridgeDeviceRecord> table(paths->size());
    for (std::size_t i = 0; i < paths->size(); ++i) {
        // Fills in just the path, as the key by which TieRecordsToInstances finds the instance
        // that belongs to each record.
        records::CopyText(table[i].interfaceDetail.devicePath, (*paths)[i]);
    }
    auto entries = std::make_unique<bridge::DeviceInstanceList>();
    // Goes in as the room in the list and comes back as the number of entries found; only that
    // many are passed on below.
    int count = bridge::kMaxInstanceEntries;
    ASSERT_EQ(bridge::ListDiskDriveInstances(*entries, &count), 1);
    ASSERT_EQ(count, 2);
    bridge::TieRecordsToInstances(table, std::span(*entries).first(2));

    const auto port = Station(1);
    ASSERT_TRUE(port && port->inUse);
    // The tied ID is in lower case, while the tree gives the same ID in upper case. A comparison
    // of the two must not depend on case.
    EXPECT_EQ(records::FieldText(table[0].usbDeviceId), "usb\\vid_1f3c&pid_6a21\\sn-a");
    // Goes the whole way round: the walk stored the driver key, and the key leads back to the
    // device it was read from.
    EXPECT_EQ(bridge::GetDeviceIdFromDriverKey(records::FieldText(port->driverKeyName)),
              "USB\\VID_1F3C&PID_6A21\\SN-A");
    EXPECT_EQ(table[0].parentDeviceInstance, NodeOf("USB\\VID_1F3C&PID_6A21\\SN-A"));
    EXPECT_EQ(tree().parent(table[0].deviceInstance), table[0].parentDeviceInstance);
    // This device has no serial and so gets no station port, but its disk is tied to it all the
    // same.
    EXPECT_EQ(records::FieldText(table[1].usbDeviceId), "usb\\vid_1f3c&pid_6a21\\lnx&1-4&0");
}

// Tree queries from several threads while listings rescan.
TEST_F(LinuxTree, QueriesFromManyThreadsWhileListingsRescan) {
    built.device("2-1", "usb2", 1, kSuperSpeed, "SN-A");
    built.disk("2-1", 6, "sdb");
    Use(built);
    constexpr int kThreads = 4;
    // Counts the workers and this thread, so queries and rescans begin together instead of one
    // after the other.
    std::latch start(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < 50; ++round) {
                // The bridge is in each scan, so an empty answer would mean that a query saw the
                // tree half replaced.
                EXPECT_TRUE(bridge::GetDeviceIdFromDriverKey(
                                "{36fc9e60-c465-11cf-8056-444553540000}\\LNX&2-1&0")
                                .has_value());
            }
        });
    }
    start.arrive_and_wait();
    for (int round = 0; round < 50; ++round) {
        (void)tree().listDevices(platform::SetupClass::DiskDrive);
    }
    for (auto& thread : threads) {
        // The workers use the latch through a reference and must end before it does.
        thread.join();
    }
}

}  // namespace

// The walk over what the sysfs scan reads from a machine shaped like a real
// one: bridges behind both halves of a USB 3 hub show on the hub's sockets.
TEST_F(LinuxTree, TheStationsWalkOverAScannedMachine) {
    linuxtest::FakeSysfs sysfs;
    const auto layout = linuxtest::BuildXhciWithUsb3Hub(sysfs);
    // Here the snapshot comes from the real scan, run over a fake sysfs folder instead of being
    // put together by hand.
    machine.source.set(linuxbackend::ScanSysfs({sysfs.root(), {}}));
    bridge::EnumerateUsbPorts();
    const auto snapshot = machine.view.latest();
    // Both bridges are expected under this one path, the hub's USB 2 half, whichever half they are
    // attached to.
    const auto hubPath =
        "\\\\.\\" + HubConnectionName(*snapshot->findUsb(layout.usb2Hub), *snapshot);
    for (const auto& name : {layout.usbStorageBridge, layout.uasBridge}) {
        const auto* device = snapshot->findUsb(name);
        ASSERT_NE(device, nullptr) << name;
        bool found = false;
        // The station port depends on the whole layout, so the record is searched by instance ID
        // rather than expected at a fixed number.
        for (int port = 1; port <= records::kStationPortCount; ++port) {
            const auto record = Station(port);
            if (record && record->inUse &&
                records::FieldText(record->deviceInstanceId) == UsbInstanceId(*device, *snapshot)) {
                found = true;
                EXPECT_EQ(records::FieldText(record->hubPath), hubPath) << name;
                EXPECT_EQ(record->hubPortIndex, device->parentPort) << name;
            }
        }
        // Without this a bridge that got no record would pass, since the checks above run only on
        // a match.
        EXPECT_TRUE(found) << name;
    }
}
