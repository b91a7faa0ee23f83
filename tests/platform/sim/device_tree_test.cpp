// The names the simulated system gives its devices tie up the way the
// station's enumeration expects, and a vanished bridge leaves every list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "sim_world_fixture.h"

namespace {

using platform::DevNode;
using platform::InterfaceClass;
using platform::SetupClass;

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The enumeration's tail: the ID lower-cased, its class prefix and the
// backslash dropped, its next "\" as "#" and every "/" as "#".
std::string Tail(const std::string& instanceId) {
    // USBSTOR\DISK&VEN_QZ&PROD_TEST/DISK_BRIDGE&REV_0100\SN0001&0 becomes
    // disk&ven_qz&prod_test#disk_bridge&rev_0100#sn0001&0, the middle part of that disk's
    // interface path.
    std::string tail = Lower(instanceId.substr(instanceId.find('\\') + 1));
    // Needs a second backslash in the ID; without one, find returns npos and the index is out of
    // range.
    tail[tail.find('\\')] = '#';
    std::replace(tail.begin(), tail.end(), '/', '#');
    return tail;
}

// These tests read the simulated system through the platform interfaces a program would use, the
// device tree, volumes and device I/O, and check that their answers agree with each other. The
// bridges named disk, flash, uas and odd come from the fixture's default world.
class DeviceTreeTest : public sim_test::SimWorldTest {
  protected:
    platform::DeviceTree& tree() { return platform::current().deviceTree(); }
    std::vector<std::string> interfaces(InterfaceClass cls) {
        return tree().listInterfaces(cls).value();
    }
    std::vector<platform::DeviceInstance> devices(SetupClass cls) {
        return tree().listDevices(cls).value();
    }
};

TEST_F(DeviceTreeTest, EveryBridgeDiskPathEmbedsItsInstanceTail) {
    const auto paths = interfaces(InterfaceClass::Disk);
    int tied = 0;
    for (const auto& device : devices(SetupClass::DiskDrive)) {
        // Disks with other prefixes are left out, so tied counts the bridges' disks alone.
        if (device.instanceId.rfind("USBSTOR", 0) != 0 && device.instanceId.rfind("SCSI", 0) != 0) {
            continue;
        }
        const auto tail = Tail(device.instanceId);
        const auto matches = std::count_if(
            paths.begin(), paths.end(),
            [&](const std::string& path) { return path.find(tail) != std::string::npos; });
        // Exactly one: none would leave the disk without a path, and two would make the tie
        // ambiguous.
        EXPECT_EQ(matches, 1) << device.instanceId;
        tied += matches == 1 ? 1 : 0;
    }
    EXPECT_EQ(tied, 3) << "disk, flash and uas; the optical drive is no disk";
}

TEST_F(DeviceTreeTest, DiskNamesHaveTheSystemsShapes) {
    const auto path = diskPath("disk");
    EXPECT_EQ(path,
              "\\\\?\\usbstor#disk&ven_qz&prod_test#disk_bridge&rev_0100#sn0001&0#"
              "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
    // rfind with position 0 tests for a prefix. The part behind it is left open here.
    EXPECT_EQ(diskPath("uas").rfind("\\\\?\\scsi#disk&ven_qz&prod_qz845_bridge&rev_0100#", 0), 0u);
    const auto cdrom = world().interfacePathOf("odd", sim::InterfaceKind::Cdrom);
    EXPECT_EQ(cdrom.rfind("\\\\?\\usbstor#cdrom&ven_qz&prod_qz628_bridge&rev_0100#sn0003&0#", 0),
              0u);
    EXPECT_NE(cdrom.find("{53f56308-b6bf-11d0-94f2-00a0c91efb8b}"), std::string::npos);
    EXPECT_EQ(interfaces(InterfaceClass::Cdrom), (std::vector<std::string>{cdrom}));
}

TEST_F(DeviceTreeTest, AStorageDevicesParentIsTheBridgesUsbDevice) {
    for (const auto& device : devices(SetupClass::DiskDrive)) {
        if (device.instanceId.rfind("USBSTOR\\DISK&VEN_QZ&PROD_TEST/DISK_BRIDGE", 0) == 0) {
            // The SCSI-side disk node hangs under the USB device, and the shared serial SN0001
            // shows that both belong to one bridge.
            const DevNode parent = tree().parent(device.node);
            EXPECT_EQ(tree().instanceId(parent), "USB\\VID_1F3C&PID_6A21\\SN0001");
            EXPECT_EQ(tree()
                          .property(device.node, platform::NodeProperty::Driver)
                          ->rfind("{4d36e967-", 0),
                      0u);
            // Leaves at the first match, so the FAIL below is reached when no disk has this ID.
            return;
        }
    }
    FAIL() << "no disk of the bridge \"disk\"";
}

TEST_F(DeviceTreeTest, AWalkFromTheRootReachesEveryNodeOnce) {
    std::size_t seen = 0;
    // A depth-first walk with its own stack. A node is counted when it is taken off, so a node
    // reached twice would make the total too high and a lost one too low.
    std::vector<DevNode> stack = {tree().root()};
    while (!stack.empty()) {
        const DevNode node = stack.back();
        stack.pop_back();
        ++seen;
        // Node 0 means there is none: it ends the row of siblings and is also the parent of the
        // root.
        for (DevNode child = tree().firstChild(node); child != 0;
             child = tree().nextSibling(child)) {
            EXPECT_EQ(tree().parent(child), node);
            stack.push_back(child);
        }
    }
    EXPECT_EQ(seen, world().nodes().size());
    EXPECT_EQ(tree().parent(tree().root()), 0u);
}

TEST_F(DeviceTreeTest, RootHubInterfacesCarryTheirKind) {
    const auto hubs = interfaces(InterfaceClass::UsbHub);
    ASSERT_EQ(hubs.size(), 2u);
    EXPECT_NE(hubs[0].find("root_hub30"), std::string::npos);
    // The second root hub is of the older kind, and its path has no such text.
    EXPECT_EQ(hubs[1].find("root_hub"), std::string::npos);
}

TEST_F(DeviceTreeTest, AVanishedBridgeLeavesEveryList) {
    const auto path = diskPath("disk");
    const auto before = world().nodes().size();
    auto& io = platform::current().deviceIo();
    platform::ErrorCode error = 0;
    // Opened while the bridge is there, to see later what becomes of a handle whose device has
    // left.
    const auto handle = io.open(path.c_str(), platform::DeviceAccess::ReadWrite, &error);
    ASSERT_NE(handle, platform::kInvalidDevice);

    bridge("disk").vanish();
    const auto disks = interfaces(InterfaceClass::Disk);
    EXPECT_EQ(std::count(disks.begin(), disks.end(), path), 0);
    // Bit 4 stands for drive E, the disk's volume, which goes away with its bridge.
    EXPECT_EQ(platform::current().volumes().driveMask() & (1u << ('E' - 'A')), 0u);
    EXPECT_EQ(io.open(path.c_str(), platform::DeviceAccess::ReadWrite, &error),
              platform::kInvalidDevice);
    EXPECT_EQ(error, platform::kErrorFileNotFound);
    EXPECT_EQ(io.open("\\\\.\\E:", platform::DeviceAccess::ReadWrite, &error),
              platform::kInvalidDevice);
    platform::ScsiPassThroughRequest request;
    request.cdbLength = 12;
    // The old handle is still known, so the error is that the device is not connected, and not
    // that the handle is invalid.
    const auto call = io.passThrough(handle, request);
    EXPECT_FALSE(call.ok);
    EXPECT_EQ(call.error, platform::kErrorDeviceNotConnected);
    for (const auto& device : devices(SetupClass::DiskDrive)) {
        EXPECT_EQ(device.instanceId.find("SN0001"), std::string::npos);
    }
    io.close(handle);

    // The bridge returns under its old path, so the path taken at the start opens again.
    bridge("disk").reappear();
    EXPECT_EQ(world().nodes().size(), before);
    EXPECT_NE(io.open(path.c_str(), platform::DeviceAccess::ReadWrite, &error),
              platform::kInvalidDevice);
}

TEST_F(DeviceTreeTest, ABridgeVanishesAfterItsCountOfCommandsAndComesBackAfterARestart) {
    const auto path = diskPath("flash");
    // Two commands still succeed and the third finds the bridge gone.
    bridge("flash").vanishAfter(2);
    EXPECT_TRUE(in(path, sim_test::ReadMemoryCdb(0x720F, 1), 1).call.ok);
    EXPECT_TRUE(in(path, sim_test::ReadMemoryCdb(0x720F, 1), 1).call.ok);
    EXPECT_FALSE(in(path, sim_test::ReadMemoryCdb(0x720F, 1), 1).call.ok);

    // Called on a bridge that is already gone, this sets the time of its return: absent after 1000
    // ms, present at 1500 exactly.
    bridge("flash").vanishFor(1500);
    clock().sleepMs(1000);
    EXPECT_FALSE(bridge("flash").present());
    clock().sleepMs(500);
    EXPECT_TRUE(bridge("flash").present());
}

TEST_F(DeviceTreeTest, VolumesLeadToTheirBridgesWithMatchingDeviceNumbers) {
    auto& volumes = platform::current().volumes();
    // Bit 0 is drive A, so C, E, F and Z are bits 2, 4, 5 and 25. Q has no bit, and its type is
    // NoRootDir.
    const std::uint32_t mask = volumes.driveMask();
    EXPECT_EQ(mask, (1u << 2) | (1u << 4) | (1u << 5) | (1u << 25))
        << "C, E, F and the network drive Z";
    EXPECT_EQ(volumes.driveType('C'), platform::DriveType::Fixed);
    EXPECT_EQ(volumes.driveType('F'), platform::DriveType::Cdrom);
    EXPECT_EQ(volumes.driveType('Z'), platform::DriveType::Remote);
    EXPECT_EQ(volumes.driveType('Q'), platform::DriveType::NoRootDir);
    EXPECT_EQ(volumes.systemDirectory().substr(0, 3), "C:\\");

    platform::StorageDeviceNumber disk;
    platform::StorageDeviceNumber volume;
    auto& io = platform::current().deviceIo();
    const auto diskHandle =
        io.open(diskPath("disk").c_str(), platform::DeviceAccess::QueryOnly, nullptr);
    // The lower-case letter is deliberate input: a volume path is found whatever its case.
    const auto volumeHandle = io.open("\\\\.\\e:", platform::DeviceAccess::QueryOnly, nullptr);
    ASSERT_TRUE(io.storageDeviceNumber(diskHandle, disk).ok);
    ASSERT_TRUE(io.storageDeviceNumber(volumeHandle, volume).ok);
    io.close(diskHandle);
    io.close(volumeHandle);
    EXPECT_EQ(disk.deviceType, platform::kFileDeviceDisk);
    EXPECT_EQ(volume.deviceType, disk.deviceType);
    // Type and number together tie a volume to its disk; this is how a drive letter is led back to
    // a bridge.
    EXPECT_EQ(volume.deviceNumber, disk.deviceNumber);
    EXPECT_NE(disk.deviceNumber, 0u) << "0 is the system disk";
    EXPECT_EQ(volume.partitionNumber, 1u);
}

TEST_F(DeviceTreeTest, CommandsThroughAVolumePathReachItsBridge) {
    const auto sent = in("\\\\.\\E:", sim_test::IdentifyCdb(0xA0, 0xEC), 512);
    EXPECT_TRUE(sent.call.ok);
    EXPECT_EQ(sent.scsiStatus, 0);
    // The log keeps the path the command came in by, the volume's and not the disk's, which also
    // proves that this bridge received it.
    EXPECT_EQ(bridge("disk").commandLog().back().path, "\\\\.\\E:");
}

}  // namespace
