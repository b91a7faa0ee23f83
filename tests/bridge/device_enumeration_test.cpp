// The table of bridge devices: which interfaces are taken, how they are
// tied to their USB devices, the drives behind each bridge, the limits of
// the table and the named mutex around the disk enumeration.
#include "bridge/device_enumeration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/taskfile_commands.h"
#include "platform/sim/identify_data.h"
#include "platform/sim/sim_faults.h"
#include "records/fixed_text.h"
#include "tests/bridge/enumeration_world.h"

namespace {

using enumeration_test::AtaDisk;
using enumeration_test::AtapiDrive;
using enumeration_test::CdromBridge;
using enumeration_test::DiskBridge;
using enumeration_test::EnumerationWorld;
using enumeration_test::UasBridge;
using records::BridgeDeviceRecord;

// Runs the bridge enumeration in simulated worlds and compares the table it fills with what the
// world knows of each bridge: interface path, USB device, device nodes and drives. A test
// describes its bridges, builds a world and enumerates; where both walks run, the disks come first
// and the optical drives are appended behind them. Command logs show what was sent to a bridge,
// while fault rules and failing lists play the errors. The mutex tests look at the lock from a
// separate process, through its lock file.
constexpr std::uint8_t kTaskFile = 0xDF;
// In a 0xDF CDB, byte 11 holds the ATA command, or 0xFD for the bridge's register read, and byte
// 10 the device: 0xA0 for the master, 0xB0 for the slave.
constexpr std::size_t kOperationByte = 11;
constexpr std::size_t kDeviceByte = 10;

std::vector<sim::CommandRecord> AtaIdentifies(const std::vector<sim::CommandRecord>& log) {
    std::vector<sim::CommandRecord> found;
    for (const auto& record : log) {
        const auto op = record.cdb[kOperationByte];
        // 0xEC is IDENTIFY DEVICE and 0xA1 IDENTIFY PACKET DEVICE. The register read uses the same
        // opcode with another operation byte, so the opcode alone would not do. The log's order is
        // kept, as the callers compare by position.
        if (record.opcode() == kTaskFile && (op == 0xEC || op == 0xA1)) {
            found.push_back(record);
        }
    }
    return found;
}

sim::IdentifyData IdentifyOf(const sim::DriveSpec& drive) {
    return sim::BuildIdentifyData(drive);
}

// Compares field by field without stopping at the first difference, so a failure lists each field
// that differs. Texts are compared up to their terminator; bytes behind it do not count. Compared
// with a default record, it shows that a slot is blank.
void ExpectSameRecord(const BridgeDeviceRecord& a, const BridgeDeviceRecord& b) {
    EXPECT_STREQ(a.masterLetters, b.masterLetters);
    EXPECT_STREQ(a.slaveLetters, b.slaveLetters);
    EXPECT_STREQ(a.usbDeviceId, b.usbDeviceId);
    EXPECT_EQ(a.interfaceDetail.size, b.interfaceDetail.size);
    EXPECT_STREQ(a.path(), b.path());
    EXPECT_EQ(a.masterPresent, b.masterPresent);
    EXPECT_EQ(a.slavePresent, b.slavePresent);
    EXPECT_EQ(a.masterIsAtapi, b.masterIsAtapi);
    EXPECT_EQ(a.slaveIsAtapi, b.slaveIsAtapi);
    EXPECT_EQ(a.scsiPath, b.scsiPath);
    EXPECT_EQ(a.masterIdentify, b.masterIdentify);
    EXPECT_EQ(a.slaveIdentify, b.slaveIdentify);
    EXPECT_EQ(a.storageDeviceNumber.deviceType, b.storageDeviceNumber.deviceType);
    EXPECT_EQ(a.storageDeviceNumber.deviceNumber, b.storageDeviceNumber.deviceNumber);
    EXPECT_EQ(a.storageDeviceNumber.partitionNumber, b.storageDeviceNumber.partitionNumber);
    EXPECT_EQ(a.deviceInstance, b.deviceInstance);
    EXPECT_EQ(a.parentDeviceInstance, b.parentDeviceInstance);
}

// --- which interfaces are taken --------------------------------------------

TEST(EnumerateBridgeDisks, TakesUsbStorageAndScsiClassDisksAndTiesThemToTheirUsbDevice) {
    auto capitals = UasBridge("caps");
    capitals.interfacePathInCapitals = true;
    EnumerationWorld world({DiskBridge("stor"), UasBridge("uas"), capitals});
    // Makes sure the world really gives this path in capitals; otherwise the third bridge would
    // prove nothing about letter case.
    ASSERT_NE(world.diskPath("caps").find("\\SCSI#DISK&"), std::string::npos);

    ASSERT_EQ(world.enumerateDisks(), 1);

    // The system disk's interface ("ide#...") is not a bridge's.
    ASSERT_EQ(world.count(), 3);
    struct Expected {
        const char* name;
        int scsiPath;
    };
    // scsiPath tells the two kinds of interface apart: 0 for a "usbstor" path, 1 for a "scsi" path
    // in either letter case.
    for (const Expected& e : {Expected{"stor", 0}, Expected{"uas", 1}, Expected{"caps", 1}}) {
        SCOPED_TRACE(e.name);
        const BridgeDeviceRecord* record = world.recordOf(e.name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->scsiPath, e.scsiPath);
        EXPECT_EQ(record->interfaceDetail.size, bridge::kInterfaceDetailFixedSize);
        EXPECT_EQ(record->usbDeviceId, world.usbDeviceIdOf(e.name));
        EXPECT_EQ(record->deviceInstance, world.storageNodeOf(e.name));
        EXPECT_EQ(record->parentDeviceInstance, world.usbNodeOf(e.name));
        EXPECT_EQ(record->storageDeviceNumber.deviceType, platform::kFileDeviceDisk);
        EXPECT_NE(record->storageDeviceNumber.deviceNumber, 0u) << "0 is the system disk";
        EXPECT_EQ(record->masterPresent, 1);
    }
}

TEST(EnumerateBridgeCdroms, AppendsUsbStorageOpticalDrivesOnlyAndSwitchesTheirMode) {
    auto uasCdrom = CdromBridge("uascd");
    uasCdrom.transport = sim::BridgeTransport::Uas;
    EnumerationWorld world({DiskBridge("d1"), CdromBridge("cd"), uasCdrom, DiskBridge("d2")});
    // The second optical drive must have an interface to offer, or its absence from the table
    // would not show that it was passed over.
    ASSERT_FALSE(world.cdromPath("uascd").empty());
    ASSERT_EQ(world.enumerateDisks(), 1);
    ASSERT_EQ(world.count(), 2);
    // A copy, not a reference: the optical-drive walk works on the same table, and the record is
    // compared with its earlier state afterwards.
    const BridgeDeviceRecord disk1 = *world.recordOf("d1");

    ASSERT_EQ(world.enumerateCdroms(), 1);

    ASSERT_EQ(world.count(), 3);  // the SCSI-class optical drive is not taken
    // The count of 2 left by the disk walk is where the optical walk goes on, so its first record
    // lands at index 2.
    const BridgeDeviceRecord& cdrom = world.table()[2];
    EXPECT_EQ(std::string(cdrom.path()), world.cdromPath("cd"));
    EXPECT_EQ(cdrom.usbDeviceId, world.usbDeviceIdOf("cd"));
    EXPECT_EQ(cdrom.deviceInstance, world.storageNodeOf("cd", true));
    EXPECT_EQ(cdrom.parentDeviceInstance, world.usbNodeOf("cd"));
    EXPECT_EQ(cdrom.masterPresent, 0) << "optical drives get no presence flags";
    EXPECT_EQ(cdrom.storageDeviceNumber.deviceType, 0u);
    EXPECT_STREQ(cdrom.masterLetters, "");
    {
        SCOPED_TRACE("the disk records keep what the disk enumeration gave them");
        ExpectSameRecord(*world.recordOf("d1"), disk1);
    }

    const auto sent = world.commandsVia("cd", world.cdromPath("cd"));
    // The drive gets this one command and nothing more: no register read and no IDENTIFY, which
    // fits the empty presence flags above.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cdbBytes(),
              (std::vector<std::uint8_t>{0xFF, 0x04, 'Q', 'Z', 'U', 0, 0, 0, 0, 0, 0, 0}));
    // The log covers both walks, so the drive that was passed over has not been sent anything at
    // all, the mode switch included.
    EXPECT_TRUE(world.bridge("uascd").commandLog().empty());
}

// --- the drives behind a bridge --------------------------------------------

TEST(IdentifyAttachedDrives, ReadsPresenceAndIdentifiesEachDrivePresent) {
    struct Case {
        const char* name;
        std::optional<sim::DriveSpec> master;
        std::optional<sim::DriveSpec> slave;
        std::uint8_t presence;  // register 0x720F as the bridge derives it
        std::vector<std::pair<std::uint8_t, std::uint8_t>> identifies;  // device, command
    };
    // The low half of the presence byte stands for the master and the high half for the slave,
    // with 4 for an ATA drive, 5 for ATAPI and 0 for none. So 0x54 is an ATA master (4) with an
    // ATAPI slave (5), which calls for 0xEC to 0xA0 and then 0xA1 to 0xB0.
    const Case cases[] = {
        {"ATAPI master", AtapiDrive("o1"), std::nullopt, 0x05, {{0xA0, 0xA1}}},
        {"two ATA drives",
         AtaDisk("", "m1"),
         AtaDisk("", "s1"),
         0x44,
         {{0xA0, 0xEC}, {0xB0, 0xEC}}},
        {"ATA master, ATAPI slave",
         AtaDisk("", "m2"),
         AtapiDrive("o2"),
         0x54,
         {{0xA0, 0xEC}, {0xB0, 0xA1}}},
        {"no drive", std::nullopt, std::nullopt, 0x00, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto spec = DiskBridge("b1");
        spec.master = c.master;
        spec.slave = c.slave;
        ASSERT_EQ(spec.presenceRegister(), c.presence);
        EnumerationWorld world({spec});
        // The device path is the one field filled in by hand, so identifying the drives must not
        // depend on anything else the enumeration puts into a record.
        BridgeDeviceRecord record;
        ASSERT_TRUE(
            records::CopyTextIfFits(record.interfaceDetail.devicePath, world.diskPath("b1")));

        bridge::IdentifyAttachedDrives(record);

        EXPECT_EQ(record.masterPresent, c.master ? 1 : 0);
        EXPECT_EQ(record.slavePresent, c.slave ? 1 : 0);
        EXPECT_EQ(record.masterIsAtapi,
                  c.master && c.master->kind == sim::DriveKind::Atapi ? 1 : 0);
        EXPECT_EQ(record.slaveIsAtapi, c.slave && c.slave->kind == sim::DriveKind::Atapi ? 1 : 0);
        // An absent drive must leave its identify data all zero, not merely its presence flag.
        EXPECT_EQ(record.masterIdentify, c.master ? IdentifyOf(*c.master) : sim::IdentifyData{});
        EXPECT_EQ(record.slaveIdentify, c.slave ? IdentifyOf(*c.slave) : sim::IdentifyData{});
        const auto sent = AtaIdentifies(world.bridge("b1").commandLog());
        ASSERT_EQ(sent.size(), c.identifies.size());
        // Compared by position: the master is identified before the slave, each with a single
        // 512-byte transfer.
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].cdb[kDeviceByte], c.identifies[i].first);
            EXPECT_EQ(sent[i].cdb[kOperationByte], c.identifies[i].second);
            EXPECT_EQ(sent[i].transferLength, 512u);
        }
    }
}

TEST(IdentifyAttachedDrives, FailedCommandsLeaveZerosNotStaleData) {
    auto spec = DiskBridge("b1");
    spec.slave = AtaDisk("", "s1");
    EnumerationWorld world({spec});
    BridgeDeviceRecord record;
    ASSERT_TRUE(records::CopyTextIfFits(record.interfaceDetail.devicePath, world.diskPath("b1")));
    // A good run first, so that the record holds real data which a later failure could leave
    // behind. The same record is used for all three calls.
    bridge::IdentifyAttachedDrives(record);
    ASSERT_EQ(record.slavePresent, 1);

    // The slave's IDENTIFY fails: it stays present, with no data.
    world.bridge("b1").faults().add(
        sim::FaultRule::On(kTaskFile).withByte(kDeviceByte, 0xB0).checkCondition());
    // Presence comes from the register read and the data from IDENTIFY, so the two can part: the
    // slave keeps its flag but loses its data. The rule matches device 0xB0, and the master is
    // still read.
    bridge::IdentifyAttachedDrives(record);
    EXPECT_EQ(record.slavePresent, 1);
    EXPECT_EQ(record.slaveIdentify, sim::IdentifyData{});
    EXPECT_EQ(record.masterIdentify, IdentifyOf(*spec.master));

    // The register read fails: both drives count as absent.
    world.bridge("b1").faults().add(
        sim::FaultRule::On(kTaskFile).withByte(kOperationByte, 0xFD).checkCondition());
    // Without the presence byte nothing counts as attached, so the master's data, still valid
    // after the second call, has to be cleared as well.
    bridge::IdentifyAttachedDrives(record);
    EXPECT_EQ(record.masterPresent, 0);
    EXPECT_EQ(record.slavePresent, 0);
    EXPECT_EQ(record.masterIdentify, sim::IdentifyData{});
}

// --- limits and failures ---------------------------------------------------

TEST(EnumerateBridgeDisks, FillsAtMost256RecordsAndThenTakesNoOpticalDrive) {
    std::vector<sim::BridgeSpec> bridges;
    // One bridge more than the table holds: b0 to b255 fill indexes 0 to 255, and b256 finds no
    // place.
    for (int i = 0; i < 257; ++i) {
        bridges.push_back(DiskBridge("b" + std::to_string(i)));
    }
    bridges[3].cdromInterface = true;  // a bridge with a disk and an optical drive
    EnumerationWorld world(std::move(bridges));

    ASSERT_EQ(world.enumerateDisks(), 1);
    ASSERT_EQ(world.count(), 256);
    EXPECT_EQ(world.recordOf("b256"), nullptr);
    EXPECT_EQ(std::string(world.table()[255].usbDeviceId), world.usbDeviceIdOf("b255"));

    // A full table is not an error for the optical walk: it returns 1 and keeps the count. The
    // bridge's optical drive is not switched either, as the empty log below shows.
    EXPECT_EQ(world.enumerateCdroms(), 1);
    EXPECT_EQ(world.count(), 256);
    EXPECT_TRUE(world.commandsVia("b3", world.cdromPath("b3")).empty());
}

TEST(EnumerateBridgeDisks, StopsAtTheCapacityGivenAndClearsTheWholeTable) {
    EnumerationWorld world({DiskBridge("b1", "E"), DiskBridge("b2", "F"), DiskBridge("b3", "G")});
    ASSERT_EQ(world.enumerateDisks(), 1);
    ASSERT_EQ(world.count(), 3);

    // The count carries the capacity in and the number of records out. With capacity 2 the third
    // bridge is dropped, and index 2, filled by the run above, must be blank again: clearing
    // reaches beyond the capacity given.
    int count = 2;
    ASSERT_EQ(bridge::EnumerateBridgeDisks(world.table(), &count), 1);
    EXPECT_EQ(count, 2);
    ExpectSameRecord(world.table()[2], BridgeDeviceRecord{});
}

TEST(EnumerateBridgeDisks, FailsWithoutACountOrADiskList) {
    EnumerationWorld world({DiskBridge("b1", "E")}, [](sim::WorldSpec& spec) {
        spec.failingInterfaceLists = {platform::InterfaceClass::Disk};
    });
    // A null count is refused with 0. In the next call the failing disk list also gives 0, and the
    // count passed in as capacity comes back as 0.
    EXPECT_EQ(bridge::EnumerateBridgeDisks(world.table(), nullptr), 0);
    EXPECT_EQ(world.enumerateDisks(), 0);
    EXPECT_EQ(world.count(), 0);
    EXPECT_TRUE(world.bridge("b1").commandLog().empty());
}

TEST(EnumerateBridgeCdroms, FailsWithoutAnOpticalDriveListAndLeavesTheTotal) {
    EnumerationWorld world({DiskBridge("d1"), CdromBridge("cd")}, [](sim::WorldSpec& spec) {
        spec.failingInterfaceLists = {platform::InterfaceClass::Cdrom};
    });
    ASSERT_EQ(world.enumerateDisks(), 1);
    EXPECT_EQ(world.enumerateCdroms(), 0);
    // Unlike a failed disk walk, which resets the count to 0, a failed optical walk keeps the
    // disks already counted and leaves the next slot blank.
    EXPECT_EQ(world.count(), 1);
    EXPECT_EQ(std::string(world.table()[1].path()), "");
}

TEST(EnumerateBridgeDisks, WithoutAnInstanceListTheRecordsStayUntied) {
    EnumerationWorld world({DiskBridge("b1", "E")}, [](sim::WorldSpec& spec) {
        spec.failingDeviceLists = {platform::SetupClass::DiskDrive};
    });
    ASSERT_EQ(world.enumerateDisks(), 1);
    ASSERT_EQ(world.count(), 1);
    EXPECT_STREQ(world.table()[0].usbDeviceId, "");
    EXPECT_EQ(world.table()[0].deviceInstance, 0u);
    EXPECT_STREQ(world.table()[0].masterLetters, "E") << "the letters do not need the tie-up";

    bridge::DeviceInstanceList list;
    int entries = bridge::kMaxInstanceEntries;
    // A list that cannot be had is reported as success with no entries. That is why the disk
    // enumeration above still returns 1 and leaves the device id and nodes empty.
    EXPECT_EQ(bridge::ListDiskDriveInstances(list, &entries), 1);
    EXPECT_EQ(entries, 0);
}

TEST(ListDiskDriveInstances, TakesBridgeStorageDevicesUpToTheCapacity) {
    EnumerationWorld world({DiskBridge("b1"), UasBridge("b2"), CdromBridge("cd")});
    bridge::DeviceInstanceList list;
    int entries = bridge::kMaxInstanceEntries;
    ASSERT_EQ(bridge::ListDiskDriveInstances(list, &entries), 1);

    ASSERT_EQ(entries, 2);  // not the system disk, not the optical drive
    EXPECT_EQ(std::string(list[0].parentDeviceId), world.usbDeviceIdOf("b1"));
    EXPECT_EQ(list[0].deviceInstance, world.storageNodeOf("b1"));
    EXPECT_EQ(list[1].parentDeviceInstance, world.usbNodeOf("b2"));
    // This is what the tie-up rests on: the instance tail occurs inside the interface path,
    // compared without regard to letter case.
    EXPECT_TRUE(bridge::ContainsText(world.diskPath("b2").c_str(), list[1].instanceTail));

    // As with the records, the number is capacity on the way in and entries found on the way out,
    // so it has to be set again before each call.
    entries = 1;
    ASSERT_EQ(bridge::ListDiskDriveInstances(list, &entries), 1);
    EXPECT_EQ(entries, 1);

    entries = bridge::kMaxInstanceEntries;
    ASSERT_EQ(bridge::ListCdromInstances(list, &entries), 1);
    ASSERT_EQ(entries, 1);
    EXPECT_EQ(list[0].parentDeviceInstance, world.usbNodeOf("cd"));
}

// --- the named mutex -------------------------------------------------------

TEST(EnumerateBridgeDisks, ThreadsEnumeratingAtOnceEachGetTheWholeTable) {
    EnumerationWorld world({DiskBridge("b1", "E"), DiskBridge("b2", "FG")});
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<records::BridgeDeviceTable>> tables;
    // Each thread has its own table, count and result, so the named mutex is all they share.
    // Counts start at the full capacity, and results at -1, which neither success nor failure
    // returns.
    std::vector<int> counts(kThreads, static_cast<int>(records::kMaxBridgeDevices));
    std::vector<int> results(kThreads, -1);
    for (int i = 0; i < kThreads; ++i) {
        tables.push_back(std::make_unique<records::BridgeDeviceTable>());
    }
    {
        // The inner scope ends the jthreads, and their destructors join, so the results are read
        // only after each thread has finished.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back(
                [&, i] { results[i] = bridge::EnumerateBridgeDisks(*tables[i], &counts[i]); });
        }
    }
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], 1);
        ASSERT_EQ(counts[i], 2);
        EXPECT_STREQ((*tables[i])[0].masterLetters, "E");
        EXPECT_STREQ((*tables[i])[1].masterLetters, "FG");
        EXPECT_EQ((*tables[i])[1].usbDeviceId, world.usbDeviceIdOf("b2"));
    }
}

// Another process tries the enumeration's lock file without waiting.
bool AnotherProcessTakesTheLock(const std::filesystem::path& lockFile) {
    // With -n flock gives up at once instead of waiting, so an exit status of 0 means the lock was
    // free. It is let go again as soon as "true" ends.
    const std::string command = "flock -n '" + lockFile.string() + "' true";
    return std::system(command.c_str()) == 0;
}

class NamedMutexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests never take a missing
        // command for a lock that is held.
        if (std::system("command -v flock >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "no flock command to play the other process";
        }
    }
    static std::filesystem::path LockFile(EnumerationWorld& world) {
        // The path must match how the simulated system names its lock files: the mutex name plus
        // ".lock" in its mutex folder. With another name flock would lock an unrelated file and
        // find it free.
        return world.platform().simSystem().mutexFolder() /
               (std::string(bridge::kEnumerationMutexName) + ".lock");
    }
};

TEST_F(NamedMutexTest, IsHeldAcrossTheWholeDiskEnumeration) {
    EnumerationWorld world({DiskBridge("b1", "E")});
    const auto lockFile = LockFile(world);
    std::vector<bool> takenMeanwhile;
    // The drive letters come last: the lock must still be held then.
    world.world().onDriveMaskRead(
        [&](std::uint32_t) { takenMeanwhile.push_back(AnotherProcessTakesTheLock(lockFile)); });

    ASSERT_EQ(world.enumerateDisks(), 1);

    EXPECT_EQ(takenMeanwhile, (std::vector<bool>{false, false}));  // the pass's two looks
    EXPECT_TRUE(AnotherProcessTakesTheLock(lockFile)) << "released when the enumeration ends";
}

TEST_F(NamedMutexTest, IsReleasedOnEveryExitAndNotTakenForOpticalDrives) {
    struct Case {
        const char* name;
        std::vector<sim::BridgeSpec> bridges;
        std::vector<platform::InterfaceClass> failing;
        int result;
    };
    const Case cases[] = {
        {"no disk list", {DiskBridge("b1")}, {platform::InterfaceClass::Disk}, 0},
        {"no bridge disk", {CdromBridge("cd")}, {}, 1},
        {"bridge disks found", {DiskBridge("b1"), CdromBridge("cd")}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnumerationWorld world(
            c.bridges, [&](sim::WorldSpec& spec) { spec.failingInterfaceLists = c.failing; });
        EXPECT_EQ(world.enumerateDisks(), c.result);
        EXPECT_TRUE(AnotherProcessTakesTheLock(LockFile(world)));
    }

    // The optical-drive walk runs outside the lock.
    EnumerationWorld world({CdromBridge("cd")});
    const auto lockFile = LockFile(world);
    auto other = world.platform().system().openNamedMutex(bridge::kEnumerationMutexName);
    ASSERT_NE(other, nullptr);
    // Holding the mutex here would make a walk that wants it wait, so the call below coming back
    // shows that it does not take it. The check in between makes sure that the hold is real.
    other->lock();
    ASSERT_FALSE(AnotherProcessTakesTheLock(lockFile));
    EXPECT_EQ(world.enumerateCdroms(), 1);
    EXPECT_EQ(world.count(), 1);
    other->unlock();
}

}  // namespace
