// Which node a station path opens: only the exact name of a bridge storage
// unit that is there now, never a unit that took over its SCSI address or
// its node name.
#include <gtest/gtest.h>

#include "platform/linux/device_paths.h"
#include "platform/linux/linux_device_names.h"
#include "snapshot_builder.h"

namespace {

using linuxbackend::SysfsSnapshot;
using linuxtest::kSuperSpeed;

// One root hub with a bridge on port 1 whose disk is host 6 (sdb).
SysfsSnapshot BridgeOnPort1(const std::string& serial) {
    linuxtest::SnapshotBuilder machine;
    machine.root("usb2", 2, kSuperSpeed, 4);
    machine.device("2-1", "usb2", 1, kSuperSpeed, serial);
    machine.disk("2-1", 6, "sdb");
    return machine.snapshot;
}

std::string PathOfOnlyUnit(const SysfsSnapshot& snapshot) {
    return linuxbackend::StorageInterfacePath(snapshot.storage.at(0), snapshot);
}

TEST(StorageUnitNode, OpensTheBlockNodeOfTheUnitWithExactlyThatName) {
    const auto snapshot = BridgeOnPort1("AAAA0001");
    const std::string path = PathOfOnlyUnit(snapshot);
    const auto node = linuxbackend::StorageUnitNode("/dev", snapshot, path);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->node, "/dev/sdb");
    ASSERT_TRUE(node->device);
    EXPECT_EQ(*node->device, snapshot.storage[0].blockDevice);

    std::string upper = path;
    for (auto& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(linuxbackend::StorageUnitNode("/dev", snapshot, upper)) << "case is not a name";
}

TEST(StorageUnitNode, AnotherBridgeOnTheSameScsiAddressIsNotOpenedByTheOldName) {
    const std::string oldPath = PathOfOnlyUnit(BridgeOnPort1("AAAA0001"));
    // The first bridge left; the next one to arrive took host 6 and sdb.
    const auto now = BridgeOnPort1("BBBB0002");
    EXPECT_FALSE(linuxbackend::StorageUnitNode("/dev", now, oldPath));
}

TEST(StorageUnitNode, TheSystemsDiskAndNamesOfNoUnitOpenNothing) {
    auto snapshot = BridgeOnPort1("AAAA0001");
    const std::string path = PathOfOnlyUnit(snapshot);
    for (const std::string other : {"/dev/sdb", "\\\\.\\E:", "", "\\\\?\\usbstor#disk"}) {
        EXPECT_FALSE(linuxbackend::StorageUnitNode("/dev", snapshot, other)) << other;
    }
    snapshot.storage[0].system = true;
    EXPECT_FALSE(linuxbackend::StorageUnitNode("/dev", snapshot, path));
}

}  // namespace
