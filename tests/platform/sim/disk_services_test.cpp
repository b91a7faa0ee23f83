// The simulated disk services: the partition table on the drive's image in
// both forms and the calls each system offers, raw sector access on disks
// and volumes, and the volumes a new table brings (their letters, arrival
// time, file system, host folder and free space).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/sim/partition_volumes.h"
#include "platform/sim/world_loader.h"
#include "sim_world_fixture.h"

namespace {

using platform::CallOutcome;
using platform::DriveLayout;
using platform::PartitionEntry;

// Counted in 512-byte units even for a disk with larger sectors. OneDisk rescales it, so the disk
// stays 1 GiB: with 4096-byte sectors it gets 262144 of them.
constexpr std::uint64_t kSectors = 2097152;  // 1 GiB of 512-byte sectors

// Builds a world with one bridge on port 1 of the root hub and one master drive. Each character of
// letters is a volume the drive starts with, so "EG" gives E: and G:, and an empty string gives a
// blank disk. The version lookup is dereferenced unchecked, so os must be a name that
// OsVersionNamed knows.
sim::WorldSpec OneDisk(const std::string& os, const std::string& letters = "",
                       std::uint32_t sectorSize = 512) {
    sim::WorldSpec spec;
    spec.osName = os;
    spec.osVersion = *sim::OsVersionNamed(os);
    // The tests that step the clock by 1499 and 1, or by 1500, depend on this value.
    spec.volumeArrivalMs = 1500;
    sim::HubSpec root;
    root.name = "root";
    root.isRoot = true;
    spec.hubs.push_back(root);
    sim::BridgeSpec bridge;
    bridge.name = "b1";
    bridge.place = {"root", 1};
    bridge.chipType = 13;
    bridge.master = sim::DriveSpec{};
    bridge.master->sectors = kSectors * 512 / sectorSize;
    bridge.master->sectorSize = sectorSize;
    bridge.master->volumes = letters;
    spec.bridges.push_back(bridge);
    return spec;
}

// Takes sectors and stores bytes: Entry(63, 1000) starts at byte 32256 and is 512000 bytes long.
// The sector size must be that of the disk the entry is meant for.
PartitionEntry Entry(std::int64_t firstSector, std::int64_t sectors, std::uint8_t type = 0x07,
                     std::int64_t sectorSize = 512) {
    PartitionEntry entry;
    entry.startingOffset = firstSector * sectorSize;
    entry.partitionLength = sectors * sectorSize;
    entry.partitionType = type;
    // In the Windows partition structures this flag marks an entry as changed and to be written.
    entry.rewritePartition = true;
    return entry;
}

class DiskServices : public sim_test::SimWorldTest {
  protected:
    // Replaces the base set-up with nothing, so each test has to Start its own world before it
    // uses platform_, world() or clock().
    void SetUp() override {}

    // Opens the path for one call and closes it again.
    template <typename Call>
    CallOutcome on(const std::string& path, Call call) {
        auto& io = platform_->deviceIo();
        const auto handle = io.open(path.c_str(), platform::DeviceAccess::ReadWrite, nullptr);
        if (handle == platform::kInvalidDevice) {
            // Every failed open is reported as file-not-found and the call never runs. A test that
            // checks only ok can't tell this from a call that failed on an open handle.
            return {false, platform::kErrorFileNotFound};
        }
        const CallOutcome outcome = call(io, handle);
        io.close(handle);
        return outcome;
    }
    CallOutcome setLayout(const DriveLayout& layout, bool legacy = false) {
        return on(diskPath("b1"),
                  [&](auto& io, auto h) { return io.setDriveLayout(h, layout, legacy); });
    }
    // A failed read is recorded but doesn't stop the test. The caller then gets an empty layout,
    // which by itself looks like a blank disk.
    DriveLayout layout() {
        DriveLayout read;
        EXPECT_TRUE(
            on(diskPath("b1"), [&](auto& io, auto h) { return io.getDriveLayout(h, read); }).ok);
        return read;
    }
    // Asks the world whether the volume exists, not whether it can be used: a raw volume counts as
    // present although volumeInformation returns nothing for it.
    bool present(char letter) { return world().findVolume(letter) != nullptr; }
};

TEST_F(DiskServices, TheTableReadsBackAsItWasWritten) {
    Start(OneDisk("7"));
    EXPECT_TRUE(layout().partitions.empty()) << "a blank disk has no table";

    // The partitions cover sectors 63 to 1062 and 2048 to 6143, so they neither overlap nor reach
    // the end of the disk.
    DriveLayout written{0x12345678, {Entry(63, 1000), Entry(2048, 4096, 0x0C)}};
    written.partitions[1].bootIndicator = true;
    ASSERT_TRUE(setLayout(written).ok);

    const DriveLayout read = layout();
    EXPECT_EQ(read.signature, 0x12345678u);
    // Two entries went in but four come back, because the table has four fixed slots. The unused
    // ones read as type 0 with partition number 0, as the last two checks show.
    ASSERT_EQ(read.partitions.size(), 4u);
    EXPECT_EQ(read.partitions[0].startingOffset, 63 * 512);
    EXPECT_EQ(read.partitions[0].partitionLength, 1000 * 512);
    // The sectors in front of the partition, here 32256 / 512 = 63.
    EXPECT_EQ(read.partitions[0].hiddenSectors, 63u);
    EXPECT_EQ(read.partitions[0].partitionNumber, 1u);
    EXPECT_TRUE(read.partitions[0].recognizedPartition);
    EXPECT_EQ(read.partitions[1].partitionType, 0x0C);
    EXPECT_TRUE(read.partitions[1].bootIndicator);
    EXPECT_EQ(read.partitions[2].partitionType, 0);
    EXPECT_EQ(read.partitions[3].partitionNumber, 0u);
}

TEST_F(DiskServices, RefusesATableTheDiskCannotHold) {
    Start(OneDisk("7"));
    struct Case {
        const char* name;
        DriveLayout layout;
    };
    // Each table has one thing wrong with it. In the first, sectors 63 to 1062 already contain
    // sector 1000; in the second, a partition as long as the disk starts 63 sectors in. Sector 0
    // is where the partition table itself is kept. The five single-sector entries touch without
    // overlapping, so only their number is at fault.
    const Case cases[] = {
        {"overlap", {0, {Entry(63, 1000), Entry(1000, 10)}}},
        {"past the end", {0, {Entry(63, kSectors)}}},
        {"not whole sectors", {0, {[] {
                                   // One hundred sectors are 51200 bytes. One byte more is no
                                   // multiple of 512.
                                   auto entry = Entry(63, 100);
                                   entry.partitionLength += 1;
                                   return entry;
                               }()}}},
        {"at sector 0", {0, {Entry(0, 100)}}},
        {"five entries",
         {0, {Entry(63, 1), Entry(64, 1), Entry(65, 1), Entry(66, 1), Entry(67, 1)}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setLayout(c.layout).error, platform::kErrorInvalidParameter) << c.name;
    }
    EXPECT_TRUE(layout().partitions.empty()) << "nothing was written";
}

TEST_F(DiskServices, EachSystemOffersItsOwnCalls) {
    struct Case {
        const char* os;
        bool extended;
        bool legacy;
    };
    // The table call and createDisk each depend on the system: "2000" takes only the legacy form
    // of the table, "linux" only the extended one, and the other two take both.
    for (const Case& c : {Case{"2000", false, true}, Case{"xp", true, true}, Case{"7", true, true},
                          Case{"linux", true, false}}) {
        // A new world for each system, so a table accepted in one round is not on the disk in the
        // next.
        Start(OneDisk(c.os));
        const DriveLayout one{0, {Entry(63, 1000)}};
        EXPECT_EQ(setLayout(one, false).ok, c.extended) << c.os;
        EXPECT_EQ(setLayout(one, true).ok, c.legacy) << c.os;
        const auto create =
            on(diskPath("b1"), [](auto& io, auto h) { return io.createDisk(h, 0); });
        const auto update =
            on(diskPath("b1"), [](auto& io, auto h) { return io.updateProperties(h); });
        EXPECT_EQ(create.ok, c.extended) << c.os;
        EXPECT_EQ(update.ok, c.extended) << c.os;
        if (!c.extended) {
            EXPECT_EQ(create.error, platform::kErrorNotSupported) << c.os;
        }
    }
}

TEST_F(DiskServices, RawAccessMovesWholeSectorsInsideTheDiskOrVolume) {
    // With 4096-byte sectors, offsets and lengths that are multiples of 512 can still be wrong,
    // which the first two writes below rely on.
    Start(OneDisk("7", "E", 4096));
    std::vector<std::uint8_t> sector(4096, 0x5A);
    std::uint32_t moved = 0;
    const auto write = [&](const std::string& path, std::uint64_t offset, std::uint32_t length) {
        // Cleared before each call, so the check for 0 after the refused writes can't pick up a
        // count from an earlier one.
        moved = 0;
        return on(path, [&](auto& io, auto h) {
            return io.writeAt(h, offset, sector.data(), length, &moved);
        });
    };
    const std::uint64_t diskBytes = kSectors * 512;
    EXPECT_FALSE(write(diskPath("b1"), 512, 4096).ok) << "offset inside a sector";
    EXPECT_FALSE(write(diskPath("b1"), 0, 512).ok) << "part of a sector";
    // An offset equal to the disk's size is the first byte outside it. The last sector that can be
    // written starts 4096 bytes earlier.
    EXPECT_FALSE(write(diskPath("b1"), diskBytes, 4096).ok) << "past the end";
    EXPECT_EQ(moved, 0u);
    ASSERT_TRUE(write(diskPath("b1"), diskBytes - 4096, 4096).ok);
    EXPECT_EQ(moved, 4096u);

    // Through the volume, offsets count from the start of its partition.
    const auto extent = world().partitionVolumes().content(*world().findVolume('E')).extent;
    // Written at offset 0 of the volume and read back through the disk at extent.offset. The two
    // buffers match only if the volume call adds the start of its partition.
    ASSERT_TRUE(write("\\\\.\\E:", 0, 4096).ok);
    std::vector<std::uint8_t> back(4096);
    ASSERT_TRUE(on(diskPath("b1"), [&](auto& io, auto h) {
                    return io.readAt(h, extent.offset, back.data(), 4096, &moved);
                }).ok);
    EXPECT_EQ(back, sector);
    EXPECT_FALSE(write("\\\\.\\E:", extent.length, 4096).ok) << "past the volume's end";
}

TEST_F(DiskServices, PhysicalDrivePathsNameTheDisksByNumber) {
    Start(OneDisk("7"));
    platform::StorageDeviceNumber viaInterface, viaNumber;
    ASSERT_TRUE(on(diskPath("b1"), [&](auto& io, auto h) {
                    return io.storageDeviceNumber(h, viaInterface);
                }).ok);
    // The number comes from the disk opened by its interface path, so the test does not assume
    // which number the world gives out.
    const std::string drive = "\\\\.\\PhysicalDrive" + std::to_string(viaInterface.deviceNumber);
    ASSERT_TRUE(
        on(drive, [&](auto& io, auto h) { return io.storageDeviceNumber(h, viaNumber); }).ok);
    EXPECT_EQ(viaNumber.deviceNumber, viaInterface.deviceNumber);
    platform::DiskGeometry geometry;
    EXPECT_TRUE(on(drive, [&](auto& io, auto h) { return io.driveGeometry(h, geometry); }).ok);
    EXPECT_EQ(geometry.bytesPerSector, 512u);
    // The lambda succeeds whenever it runs, so a failure here can only mean that the path did not
    // open. The next line does the same with the number left out.
    EXPECT_FALSE(on("\\\\.\\PhysicalDrive99", [](auto&, auto) { return CallOutcome{true, 0}; }).ok);
    EXPECT_FALSE(on("\\\\.\\PhysicalDrive", [](auto&, auto) { return CallOutcome{true, 0}; }).ok);
}

TEST_F(DiskServices, ANewTableTakesTheOldVolumesAndBringsItsOwnLater) {
    Start(OneDisk("7", "EG"));
    ASSERT_TRUE(present('E') && present('G'));

    // From sector 63 to the end: 63 + 2097089 = 2097152, the longest partition that fits behind
    // that start.
    ASSERT_TRUE(setLayout({0, {Entry(63, kSectors - 63)}}).ok);
    EXPECT_FALSE(present('E'));
    EXPECT_FALSE(present('G'));

    // One millisecond short of the arrival time, then exactly on it, so a volume that comes early
    // or late is noticed.
    clock().advanceMs(1499);
    EXPECT_FALSE(present('E'));
    clock().advanceMs(1);
    ASSERT_TRUE(present('E')) << "the drive's own letter comes back first";
    // One partition brings one volume, so the drive's second letter stays unused.
    EXPECT_FALSE(present('G'));
    const auto* volume = world().findVolume('E');
    EXPECT_EQ(volume->number.partitionNumber, 1u);
    EXPECT_FALSE(platform_->volumes().volumeInformation('E').has_value()) << "raw until formatted";
    EXPECT_FALSE(platform_->volumes().hostPath("E:\\file").has_value());

    // An empty table takes the new volume too.
    ASSERT_TRUE(on(diskPath("b1"), [](auto& io, auto h) { return io.createDisk(h, 0); }).ok);
    // The volume goes at once: the clock has not moved since createDisk.
    EXPECT_FALSE(present('E'));
}

TEST_F(DiskServices, ANewVolumeShowsTheFileSystemAtItsStart) {
    Start(OneDisk("7"));
    // A minimal FAT32 boot sector: the label is 11 characters at offset 71, the file system name 8
    // characters at 82, both padded with blanks, and 55 AA closes the sector. The label is
    // expected back without its padding.
    std::vector<std::uint8_t> boot(512, 0);
    std::copy_n("QZDISK     ", 11, boot.begin() + 71);
    std::copy_n("FAT32   ", 8, boot.begin() + 82);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    // Written to the bare disk at sector 2048, where the table set next starts its partition, so
    // the boot sector is in place before the volume arrives.
    ASSERT_TRUE(on(diskPath("b1"), [&](auto& io, auto h) {
                    return io.writeAt(h, 2048 * 512, boot.data(), 512, nullptr);
                }).ok);
    ASSERT_TRUE(setLayout({0, {Entry(2048, 4096, 0x0C)}}).ok);
    clock().advanceMs(1500);

    const auto info = platform_->volumes().volumeInformation('D');
    ASSERT_TRUE(info.has_value()) << "no letter given, the first free one after C:";
    EXPECT_EQ(info->fileSystemName, "FAT32");
    EXPECT_EQ(info->label, "QZDISK");
    const auto space = platform_->volumes().freeSpace('D');
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->totalBytes, 4096u * 512);
    // No file has been stored yet, so all 2097152 bytes of the partition count as free.
    EXPECT_EQ(space->freeBytesAvailable, 4096u * 512);
}

TEST_F(DiskServices, AVolumesFilesLiveInItsOwnHostFolder) {
    Start(OneDisk("7", "E"));
    auto& volumes = platform_->volumes();
    const auto file = volumes.hostPath("e:\\dir\\file.bin");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->lexically_relative(world().diskFolder()).begin()->string(), "volumes");
    // Asking for a host path does not create its folders, so the test makes them before it opens
    // the file.
    std::filesystem::create_directories(file->parent_path());
    // The stream is a temporary that closes at the end of the statement, so the whole file is on
    // the host before the free space is read.
    std::ofstream(*file) << std::string(4097, 'x');
    // Space is counted in 4096-byte units: 4097 bytes need two of them, hence 8192.
    EXPECT_EQ(volumes.freeSpace('E')->totalFreeBytes, volumes.freeSpace('E')->totalBytes - 8192);

    EXPECT_FALSE(volumes.hostPath("E:\\..\\escape").has_value());
    // One folder down and two up ends above the volume's root. Forward slashes have to count as
    // separators for this to be noticed.
    EXPECT_FALSE(volumes.hostPath("E:\\dir/../../escape").has_value());
    // After "E:\" the rest looks like an absolute host path, and joining one to a folder with
    // std::filesystem would discard the folder. It has to be read as a path below the volume.
    const auto slashed = volumes.hostPath("E:\\/etc/passwd");
    ASSERT_TRUE(slashed.has_value());
    EXPECT_EQ(*slashed, volumes.hostPath("E:\\etc\\passwd")) << "a slash never leaves the volume";
    EXPECT_FALSE(volumes.hostPath("Q:\\file").has_value()) << "no such volume";
    EXPECT_FALSE(volumes.hostPath("relative\\file").has_value());

    EXPECT_TRUE(volumes.setLabel('E', "QZ LABEL").ok);
    EXPECT_EQ(volumes.volumeInformation('E')->label, "QZ LABEL");
    // A new label leaves the file system name as it was.
    EXPECT_EQ(volumes.volumeInformation('E')->fileSystemName, "NTFS");
}

TEST(WorldLoaderDiskKeys, ReadTheVolumeArrivalTime) {
    const auto result = sim::ParseWorld("[world]\nVolumeArrivalMs=4500\n");
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.spec->volumeArrivalMs, 4500u);
}

}  // namespace
