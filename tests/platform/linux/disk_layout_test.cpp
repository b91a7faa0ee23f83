// The layout calls on Linux: the MBR's bytes, the order of a table rewrite
// (unmount, lock, write, re-read), partition facts from sysfs, and the
// exclusive open, against a fake kernel and a fake sysfs tree.
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "device_io_fixture.h"
#include "disk/partition_writer.h"
#include "fake_sysfs.h"
#include "platform/linux/child_process.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/mbr_sectors.h"

namespace {

namespace mbr = linuxbackend::mbr;
using linuxbackend::DevNumber;
using platform::DeviceAccess;
using platform::DriveLayout;
using platform::PartitionEntry;

// 16384 sectors of 512 bytes, just over one cylinder of 255 x 63 = 16065 sectors.
constexpr std::uint64_t kDiskBytes = 8 * 1024 * 1024;
// With the 8192 sectors below, the partition covers sectors 2048 to 10239, which is 4 MiB starting
// at 1 MiB.
constexpr std::uint32_t kPartitionStart = 2048;  // sectors
constexpr std::uint32_t kPartitionSectors = 8192;

// Takes sectors and stores bytes, as the layout calls expect. An entry counts as one to be written
// unless the caller says otherwise.
PartitionEntry Entry(std::uint8_t type, std::uint64_t firstSector, std::uint64_t sectors,
                     bool rewrite = true) {
    PartitionEntry entry;
    entry.partitionType = type;
    entry.startingOffset = static_cast<std::int64_t>(firstSector * 512);
    entry.partitionLength = static_cast<std::int64_t>(sectors * 512);
    entry.rewritePartition = rewrite;
    return entry;
}

// Counts up from 1 and wraps after 255, so that boot code which was shifted, cut or cleared no
// longer compares equal.
std::vector<std::uint8_t> BootCode() {
    std::vector<std::uint8_t> code(mbr::kBootCodeBytes);
    std::iota(code.begin(), code.end(), std::uint8_t{1});
    return code;
}

TEST(MbrSectors, ChsFieldsFollowTheSyntheticGeometry) {
    struct Case {
        std::uint64_t sector;
        std::array<std::uint8_t, 3> chs;  // head, sector | cylinder bits 8-9, cylinder
    };
    // Cylinder 300 is 0x12C: the low byte 0x2C goes into the third byte and bit 8 becomes 0x40
    // beside sector 1, giving 0x41. The last address that fits has the same bytes as the mark for
    // everything beyond it.
    const Case cases[] = {
        {0, {0x00, 0x01, 0x00}},
        {63, {0x01, 0x01, 0x00}},                   // the second head
        {1062, {0x10, 0x37, 0x00}},                 // head 16, sector 55
        {16065 * 300, {0x00, 0x41, 0x2C}},          // cylinder 300: its bit 8 beside the sector
        {16065ULL * 1024 - 1, {0xFE, 0xFF, 0xFF}},  // the last addressable one
        {16065ULL * 1024, {0xFE, 0xFF, 0xFF}},      // beyond: "use the LBA"
        {0xFFFFFFFFULL, {0xFE, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mbr::ChsOf(c.sector), c.chs) << "sector " << c.sector;
    }
}

TEST(MbrSectors, WritesEntriesSignatureAndBootSignatureAndKeepsTheBootCode) {
    std::array<std::uint8_t, mbr::kBytes> sector{};
    const auto code = BootCode();
    std::copy(code.begin(), code.end(), sector.begin());
    DriveLayout layout;
    layout.signature = 0xA1B2C3D4;
    // Slots 2 and 4 stay empty on purpose: partitions must keep their slot and not move up. The
    // second partition starts at cylinder 1100, past what the CHS fields can hold.
    layout.partitions = {Entry(0x07, 63, 1000), Entry(0, 0, 0), Entry(0x0C, 16065 * 1100, 4096),
                         Entry(0, 0, 0)};
    layout.partitions[0].bootIndicator = true;
    // The size given is 1 TiB, since the partition at sector 17671500 would not fit on the small
    // disk used elsewhere.
    ASSERT_TRUE(mbr::WriteLayout(sector, layout, 512, 1ULL << 40));

    EXPECT_TRUE(std::equal(code.begin(), code.end(), sector.begin()));
    // The disk signature is stored with its low byte first, followed by two zero bytes before the
    // table starts at 446.
    EXPECT_EQ((std::vector<std::uint8_t>(sector.begin() + 440, sector.begin() + 446)),
              (std::vector<std::uint8_t>{0xD4, 0xC3, 0xB2, 0xA1, 0, 0}));
    // 0x80 marks it bootable. Sector 63 is head 1, sector 1; the last one, 63 + 1000 - 1 = 1062,
    // is head 16, sector 55. The count 1000 is 0x3E8, low byte first.
    const std::uint8_t first[16] = {0x80, 0x01, 0x01, 0x00, 0x07, 0x10, 0x37, 0x00,
                                    63,   0,    0,    0,    0xE8, 0x03, 0,    0};
    // Both CHS fields hold the "use the LBA" mark, so only the LBA tells the place: 0x010DA54C is
    // 17671500, and 0x1000 is 4096 sectors.
    const std::uint8_t third[16] = {0x00, 0xFE, 0xFF, 0xFF, 0x0C, 0xFE, 0xFF, 0xFF,
                                    0x4C, 0xA5, 0x0D, 0x01, 0x00, 0x10, 0,    0};
    EXPECT_TRUE(std::equal(first, first + 16, sector.begin() + 446));
    EXPECT_TRUE(std::all_of(sector.begin() + 462, sector.begin() + 478, [](auto b) { return !b; }));
    EXPECT_TRUE(std::equal(third, third + 16, sector.begin() + 478));
    EXPECT_EQ(sector[510], 0x55);
    EXPECT_EQ(sector[511], 0xAA);

    const DriveLayout read = mbr::DecodeLayout(sector, 512);
    EXPECT_EQ(read.signature, 0xA1B2C3D4u);
    ASSERT_EQ(read.partitions.size(), 4u);
    // Numbers follow the slot, not the count of partitions: the second one in use is 3, and an
    // empty slot has 0.
    const std::uint32_t numbers[] = {1, 0, 3, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& written = layout.partitions[i];
        const auto& back = read.partitions[i];
        EXPECT_EQ(back.partitionNumber, numbers[i]);
        EXPECT_EQ(back.partitionType, written.partitionType);
        EXPECT_EQ(back.startingOffset, written.startingOffset);
        EXPECT_EQ(back.partitionLength, written.partitionLength);
        EXPECT_EQ(back.recognizedPartition, written.partitionType != 0);
        EXPECT_EQ(back.bootIndicator, written.bootIndicator);
        EXPECT_EQ(back.hiddenSectors, static_cast<std::uint32_t>(written.startingOffset / 512));
    }
}

TEST(MbrSectors, ASectorWithoutBootSignatureHoldsNoTable) {
    std::array<std::uint8_t, mbr::kBytes> sector;
    // Fills the places of the four entries with nonzero bytes as well; a decoder that skipped the
    // check of the last two bytes would report them as partitions.
    sector.fill(0x5A);
    EXPECT_TRUE(mbr::DecodeLayout(sector, 512).partitions.empty());
    // Written, its stale entries go: only the rewritten one is there.
    DriveLayout layout;
    // An entry not marked for rewriting normally keeps what the sector holds. Here there was no
    // table to keep, so slot 1 must come out empty.
    layout.partitions = {Entry(0x07, 63, 100, false), Entry(0x0B, 200, 100)};
    ASSERT_TRUE(mbr::WriteLayout(sector, layout, 512, kDiskBytes));
    const auto read = mbr::DecodeLayout(sector, 512);
    EXPECT_EQ(read.partitions[0].partitionNumber, 0u);
    EXPECT_EQ(read.partitions[1].partitionType, 0x0B);
    EXPECT_EQ(read.partitions[2].partitionNumber, 0u);
    // The bytes before the table are kept even though the sector held no valid table.
    EXPECT_EQ(sector[0], 0x5A);
}

// A disk sdb (8:16) with one partition sdb1 (8:17) at sector 2048, both
// nodes under /fake/dev with the disk's bytes behind them.
class DiskLayout : public ::testing::Test {
  protected:
    // The order of these members matters: io is built from the calls, the sysfs root and the
    // recorder, so it comes after them and is destroyed before them.
    linuxtest::FakeSysfs sysfs;
    linuxtest::FakeKernel kernel;
    host::SystemCalls calls = kernel.Calls();
    linuxtest::DeviceIoRecorder recorder;
    // Read anew at each unmount, so a test can change the answer after io was built.
    linuxbackend::UnmountOutcome unmountAnswer{true, ""};
    std::vector<std::vector<DevNumber>> unmounted;
    linuxbackend::LinuxDeviceIo io{calls, sysfs.root(),
                                   linuxbackend::DevPathPassThrough("/fake/dev"),
                                   recorder.Options([this](const std::vector<DevNumber>& devices) {
                                       unmounted.push_back(devices);
                                       // Goes into the kernel's own event list, so that its order
                                       // against locks, writes and re-reads can be checked.
                                       kernel.events.push_back("unmount");
                                       return unmountAnswer;
                                   })};

    void SetUp() override {
        sysfs.AddDisk("sdb", 8, 16, "120");
        sysfs.AddPartition("sdb", "sdb1", 8, 17, 1);
        // Both files count in units of 512 bytes, as sysfs does.
        linuxtest::WriteFile(sysfs.root() + "/dev/block/8:17/start",
                             std::to_string(kPartitionStart) + "\n");
        linuxtest::WriteFile(sysfs.root() + "/dev/block/8:17/size",
                             std::to_string(kPartitionSectors) + "\n");
        kernel.nodes["/fake/dev/sdb"] = {makedev(8, 16), S_IFBLK | 0660, 512,
                                         std::vector<std::uint8_t>(kDiskBytes)};
        // The partition node has bytes of its own; a write to it does not show in the disk's
        // image.
        kernel.nodes["/fake/dev/sdb1"] = {makedev(8, 17), S_IFBLK | 0660, 512,
                                          std::vector<std::uint8_t>(kPartitionSectors * 512)};
        // Sector 0 starts with boot code but no boot signature, so the disk has no table until a
        // test writes one.
        const auto code = BootCode();
        std::copy(code.begin(), code.end(), Disk().begin());
    }

    // The live image, not a copy: what a test changes here is what the next read through io finds.
    std::vector<std::uint8_t>& Disk() { return kernel.nodes["/fake/dev/sdb"].image; }

    platform::DeviceHandle Open(const char* path) {
        platform::ErrorCode error = platform::kErrorGenFailure;
        const auto handle = io.open(path, DeviceAccess::ReadWrite, &error);
        // EXPECT and not ASSERT, because a fatal check cannot stand in a function that returns a
        // value.
        EXPECT_NE(handle, platform::kInvalidDevice) << path;
        return handle;
    }

    // The events that change the disk, without the opens and closes.
    std::vector<std::string> DiskEvents() const {
        std::vector<std::string> found;
        for (const auto& event : kernel.events) {
            if (!event.starts_with("open ") && !event.starts_with("close ")) {
                found.push_back(event);
            }
        }
        return found;
    }

    // Sector 0 with one partition of this type at kPartitionStart, in entry 2.
    void PutTable(std::uint8_t type) {
        // sdb1 is partition 1 to the kernel but sits in slot 2, bytes 462 to 477. Code that took
        // the partition number for the slot would hit the empty slot 1.
        DriveLayout layout;
        layout.signature = 0x01020304;
        layout.partitions = {Entry(0, 0, 0), Entry(type, kPartitionStart, kPartitionSectors)};
        ASSERT_TRUE(mbr::WriteLayout(std::span<std::uint8_t, mbr::kBytes>(Disk().data(), 512),
                                     layout, 512, kDiskBytes));
    }
};

TEST_F(DiskLayout, CreatesAnEmptyTableAndWritesTheOnePartitionAfterIt) {
    const auto disk = Open("/dev/sdb");
    // Byte 450 is the type of the first entry, 446 + 4. Without a boot signature it counts for
    // nothing yet, but it would come to life if the new table left it there.
    Disk()[450] = 0x77;  // an entry of an earlier table
    ASSERT_TRUE(io.createDisk(disk, 0x11223344).ok);
    DriveLayout layout;
    ASSERT_TRUE(io.getDriveLayout(disk, layout).ok);
    EXPECT_EQ(layout.signature, 0x11223344u);
    ASSERT_EQ(layout.partitions.size(), 4u);
    for (const auto& entry : layout.partitions) {
        EXPECT_EQ(entry.partitionNumber, 0u);
        EXPECT_FALSE(entry.recognizedPartition);
    }
    // Covers the two bytes after the signature and all four entries.
    EXPECT_TRUE(std::all_of(Disk().begin() + 444, Disk().begin() + 510, [](auto b) { return !b; }));
    const auto code = BootCode();
    EXPECT_TRUE(std::equal(code.begin(), code.end(), Disk().begin()));

    // From sector 63 to the end of the disk: 16384 - 63 = 16321 sectors, the longest partition
    // that fits from there.
    layout.partitions[0] = Entry(0x07, 63, kDiskBytes / 512 - 63);
    // The entries came from a read, so each is marked explicitly; one left unmarked would keep the
    // bytes on the disk.
    for (auto& entry : layout.partitions) {
        entry.rewritePartition = true;
    }
    ASSERT_TRUE(io.setDriveLayout(disk, layout, false).ok);
    DriveLayout read;
    ASSERT_TRUE(io.getDriveLayout(disk, read).ok);
    EXPECT_EQ(read.partitions[0].partitionNumber, 1u);
    EXPECT_EQ(read.partitions[0].startingOffset, 63 * 512);
    EXPECT_EQ(read.partitions[0].partitionLength, static_cast<std::int64_t>(kDiskBytes - 63 * 512));
    EXPECT_TRUE(read.partitions[0].recognizedPartition);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), Disk().begin()));
}

TEST_F(DiskLayout, RewritesOnlyTheEntriesMarkedForIt) {
    PutTable(0x0C);
    const std::vector<std::uint8_t> before(Disk().begin() + 462, Disk().begin() + 478);
    const auto disk = Open("/dev/sdb");
    DriveLayout layout;
    layout.signature = 0x01020304;
    // The second entry would overlap the first, sectors 100 to 149 within 63 to 1062, and differs
    // from what is on the disk. Since it is not marked, its values are neither checked nor
    // written.
    layout.partitions = {Entry(0x07, 63, 1000), Entry(0x07, 100, 50, false)};
    ASSERT_TRUE(io.setDriveLayout(disk, layout, true).ok);  // the legacy form writes the same
    EXPECT_EQ(Disk()[446 + 4], 0x07);
    EXPECT_EQ(std::vector<std::uint8_t>(Disk().begin() + 462, Disk().begin() + 478), before);
}

TEST_F(DiskLayout, TakesMountsOffThenLocksWritesAndHasTheKernelReread) {
    const auto disk = Open("/dev/sdb");
    ASSERT_TRUE(io.createDisk(disk, 0).ok);
    const std::vector<std::string> rewrite = {
        "unmount", "flock LOCK_EX", "pwrite /fake/dev/sdb 0 512",
        "fsync",   "BLKRRPART",     "flock LOCK_UN"};
    // Mounts go first because the kernel refuses to re-read the table of a disk with a partition
    // in use. The fsync puts the sector on the disk before that re-read, and the lock is held from
    // before the write until after it.
    EXPECT_EQ(DiskEvents(), rewrite);
    ASSERT_EQ(unmounted.size(), 1u);
    // The disk's own number is in the list beside its partition's, since a file system may lie on
    // the whole disk without a table.
    EXPECT_EQ(unmounted[0], (std::vector<DevNumber>{{8, 16}, {8, 17}}));

    kernel.events.clear();
    ASSERT_TRUE(io.updateProperties(disk).ok);
    // Only a re-read under the lock: nothing is written, and no mount is touched.
    EXPECT_EQ(DiskEvents(),
              (std::vector<std::string>{"flock LOCK_EX", "BLKRRPART", "flock LOCK_UN"}));
}

// sysfs shows only sdb1: a kernel that read no second partition from the
// table is told it after the re-read, and only it.
TEST_F(DiskLayout, TellsTheKernelThePartitionsItDidNotRead) {
    const auto disk = Open("/dev/sdb");
    DriveLayout layout;
    layout.signature = 0x01020304;
    layout.partitions = {Entry(0x07, 63, 1000), Entry(0x0C, 2048, 4096)};
    ASSERT_TRUE(io.setDriveLayout(disk, layout, false).ok);
    std::vector<std::string> told;
    for (const auto& event : DiskEvents()) {
        if (event.starts_with("BLKPG")) {
            told.push_back(event);
        }
    }
    // BLKPG counts in bytes: 2048 x 512 = 1048576 for the start and 4096 x 512 = 2097152 for the
    // length.
    EXPECT_EQ(told, std::vector<std::string>{"BLKPG add 2 1048576 2097152"});
}

TEST_F(DiskLayout, RetriesABusyRereadAFewTimesThenFails) {
    struct Case {
        int busyAnswers;
        bool ok;
        std::size_t pauses;
    };
    // Five tries with a pause between them. Four busy answers use up all four pauses and the fifth
    // try succeeds; with five the last try fails, and no pause follows it.
    const Case cases[] = {{0, true, 0}, {2, true, 2}, {4, true, 4}, {5, false, 4}};
    const auto disk = Open("/dev/sdb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busyAnswers);
        int answered = 0;
        // Answers EBUSY as often as the case asks and then succeeds; each round puts its own
        // handler and counter in place.
        kernel.ioctls[BLKRRPART] = [&](void*) {
            if (answered++ < c.busyAnswers) {
                errno = EBUSY;
                return -1;
            }
            return 0;
        };
        recorder.pauses.clear();
        recorder.debugLines.clear();
        const auto outcome = io.updateProperties(disk);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.error, c.ok ? platform::kErrorNone : platform::kErrorBusy);
        EXPECT_EQ(recorder.pauses, std::vector<std::uint32_t>(c.pauses, 200));
        // Retries that end well are not reported; a final failure gives one line.
        EXPECT_EQ(recorder.debugLines.size(), c.ok ? 0u : 1u);
    }
}

TEST_F(DiskLayout, AMountThatStaysFailsTheRewriteBeforeAnythingIsWritten) {
    unmountAnswer = {false, "/media/stick is busy"};
    PutTable(0x07);
    const std::vector<std::uint8_t> before(Disk().begin(), Disk().begin() + 512);
    const auto disk = Open("/dev/sdb");
    const auto partition = Open("/dev/sdb1");
    DriveLayout layout;
    layout.partitions = {Entry(0x07, 63, 1000)};
    // These are the three calls that write sector 0. The braces run them in the order written, so
    // the debug lines below follow it.
    const platform::CallOutcome outcomes[] = {
        io.createDisk(disk, 0),
        io.setDriveLayout(disk, layout, false),
        io.setPartitionType(partition, 0x0C),
    };
    for (const auto& outcome : outcomes) {
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, platform::kErrorBusy);
    }
    // One unmount for each call and nothing after it: no lock was taken and no byte written.
    EXPECT_EQ(DiskEvents(), std::vector<std::string>(3, "unmount"));
    EXPECT_EQ(std::vector<std::uint8_t>(Disk().begin(), Disk().begin() + 512), before);
    ASSERT_EQ(recorder.debugLines.size(), 3u);
    EXPECT_NE(recorder.debugLines[0].find("/media/stick is busy"), std::string::npos);
}

TEST_F(DiskLayout, RefusesLayoutsTheTableCannotHoldWithoutWriting) {
    const std::uint64_t diskSectors = kDiskBytes / 512;
    // One byte past a sector boundary, which an entry counted in sectors cannot express.
    PartitionEntry unaligned = Entry(0x07, 63, 100);
    unaligned.startingOffset += 1;
    struct Case {
        const char* what;
        std::vector<PartitionEntry> entries;
    };
    // "Past the end" is as long as the disk but starts at 63, so it runs 63 sectors over.
    // "Overlapping" covers 63 to 162 and 100 to 199.
    const Case cases[] = {
        {"five entries", std::vector<PartitionEntry>(5, Entry(0x07, 63, 10))},
        {"over sector 0", {Entry(0x07, 0, 100)}},
        {"not in whole sectors", {unaligned}},
        {"past the end", {Entry(0x07, 63, diskSectors)}},
        {"overlapping", {Entry(0x07, 63, 100), Entry(0x0C, 100, 100)}},
    };
    const auto disk = Open("/dev/sdb");
    const auto partition = Open("/dev/sdb1");
    for (const auto& c : cases) {
        DriveLayout layout;
        layout.partitions = c.entries;
        const auto outcome = io.setDriveLayout(disk, layout, false);
        EXPECT_FALSE(outcome.ok) << c.what;
        EXPECT_EQ(outcome.error, platform::kErrorInvalidParameter) << c.what;
    }
    DriveLayout any;
    // Layouts belong to the whole disk; through a partition's handle they are refused and not
    // passed on to the disk.
    EXPECT_EQ(io.getDriveLayout(partition, any).error, platform::kErrorNotSupported);
    EXPECT_EQ(io.createDisk(partition, 0).error, platform::kErrorNotSupported);
    // Other events are allowed here. What must not happen is a write or a re-read.
    for (const auto& event : DiskEvents()) {
        EXPECT_FALSE(event.starts_with("pwrite") || event == "BLKRRPART") << event;
    }
}

TEST_F(DiskLayout, PartitionInfoComesFromSysfsAndTheTypeFromTheDisksTable) {
    PutTable(0x0C);
    PartitionEntry entry;
    ASSERT_TRUE(io.getPartitionInfo(Open("/dev/sdb1"), entry).ok);
    EXPECT_EQ(entry.startingOffset, std::int64_t{kPartitionStart} * 512);
    EXPECT_EQ(entry.partitionLength, std::int64_t{kPartitionSectors} * 512);
    EXPECT_EQ(entry.hiddenSectors, kPartitionStart);
    // The number is the kernel's, from sysfs, although the entry sits in slot 2. The type must
    // still be found there: slot 1 is empty, so the number cannot lead to it.
    EXPECT_EQ(entry.partitionNumber, 1u);
    EXPECT_EQ(entry.partitionType, 0x0C);
    EXPECT_TRUE(entry.recognizedPartition);

    PartitionEntry whole;
    ASSERT_TRUE(io.getPartitionInfo(Open("/dev/sdb"), whole).ok);
    // The whole disk answers as number 0, from its start and over its full length.
    EXPECT_EQ(whole.partitionNumber, 0u);
    EXPECT_EQ(whole.startingOffset, 0);
    EXPECT_EQ(whole.partitionLength, static_cast<std::int64_t>(kDiskBytes));
}

TEST_F(DiskLayout, SetsThePartitionTypeInItsDisksEntryWithoutAReread) {
    PutTable(0x07);
    const auto partition = Open("/dev/sdb1");
    kernel.events.clear();
    ASSERT_TRUE(io.setPartitionType(partition, 0x0C).ok);
    EXPECT_EQ(Disk()[462 + 4], 0x0C);
    EXPECT_EQ(Disk()[446 + 4], 0x00);
    // The handle is the partition's, so the call opens the disk for itself and closes it again.
    // There is no re-read, because start and size stay as the kernel knows them.
    EXPECT_EQ(kernel.events,
              (std::vector<std::string>{"open /fake/dev/sdb", "unmount", "flock LOCK_EX",
                                        "pwrite /fake/dev/sdb 0 512", "fsync", "flock LOCK_UN",
                                        "close /fake/dev/sdb"}));
    EXPECT_EQ(io.setPartitionType(Open("/dev/sdb"), 0x0C).error, platform::kErrorNotSupported);

    // Breaks the boot signature while the old entry bytes stay in place; they must not be taken
    // for a table.
    Disk()[510] = 0;  // no table: no entry to change
    const auto refused = io.setPartitionType(partition, 0x0B);
    EXPECT_EQ(refused.error, platform::kErrorInvalidParameter);
    EXPECT_EQ(Disk()[462 + 4], 0x0C);
}

TEST_F(DiskLayout, ExclusiveOpenTakesTheNodesMountsOffFirst) {
    platform::ErrorCode error = platform::kErrorGenFailure;
    const auto handle = io.open("/dev/sdb1", DeviceAccess::Exclusive, &error);
    EXPECT_NE(handle, platform::kInvalidDevice);
    // For a partition only its own mounts go; the disk and its other partitions are left alone.
    EXPECT_EQ(unmounted, (std::vector<std::vector<DevNumber>>{{{8, 17}}}));
    // The first open is a probe without O_EXCL. The second asks for O_EXCL, which Linux refuses on
    // a block device that is mounted, so the unmount has to lie between them.
    ASSERT_EQ(kernel.opens.size(), 2u);
    EXPECT_FALSE(kernel.opens[0].flags & O_EXCL);
    EXPECT_TRUE(kernel.opens[1].flags & O_EXCL);
    EXPECT_EQ(kernel.events[2], "unmount");  // after the probe's open and close

    unmountAnswer = {false, "/run/qzmassprod/volumes/E is busy"};
    kernel.opens.clear();
    EXPECT_EQ(io.open("/dev/sdb", DeviceAccess::Exclusive, &error), platform::kInvalidDevice);
    EXPECT_EQ(error, platform::kErrorBusy);
    // Opening the whole disk asks for the partition's mounts too, as those hold the disk just as
    // well.
    EXPECT_EQ(unmounted.back(), (std::vector<DevNumber>{{8, 16}, {8, 17}}));
    // After the failed unmount the exclusive open is not even tried.
    ASSERT_EQ(kernel.opens.size(), 1u);  // the probe only
    EXPECT_FALSE(kernel.opens[0].flags & O_EXCL);
    ASSERT_EQ(recorder.debugLines.size(), 1u);
    EXPECT_NE(recorder.debugLines[0].find("volumes/E is busy"), std::string::npos);
}

TEST_F(DiskLayout, DismountTakesTheVolumesMountsOffAndFlushes) {
    const auto partition = Open("/dev/sdb1");
    kernel.events.clear();
    ASSERT_TRUE(io.dismountVolume(partition).ok);
    // The unmount comes first, then the flush. No lock and no re-read, since the table does not
    // change.
    EXPECT_EQ(kernel.events, (std::vector<std::string>{"unmount", "fsync"}));
    unmountAnswer = {false, "busy"};
    EXPECT_EQ(io.dismountVolume(partition).error, platform::kErrorBusy);
}

// A loop device over an image, with its partitions scanned, attached for one
// test and detached on every way out of it.
class AttachedLoop {
  public:
    // Does not throw: on failure node() stays empty and error() says why, which the caller must
    // check before use.
    explicit AttachedLoop(const std::string& image) {
        const auto losetup = linuxbackend::FindSystemTool("losetup");
        if (!losetup) {
            error_ = "losetup is not installed (package util-linux)";
            return;
        }
        losetup_ = *losetup;
        std::string shown;
        // "-P" has the kernel scan the partitions, "--find" takes a free device and "--show"
        // prints its node. The callback keeps the last line printed.
        const auto result = linuxbackend::RunProcess(
            {losetup_, {"-P", "--find", "--show", image}, [&](std::string_view line) {
                 shown = std::string(line);
             }});
        // A zero exit is not enough: only output that names a loop node is kept, as the destructor
        // later passes it to losetup.
        if (!result.succeeded() || !shown.starts_with("/dev/loop")) {
            error_ = "losetup failed: " + result.error + " " + result.lastLines;
            return;
        }
        node_ = shown;
    }
    ~AttachedLoop() {
        // An empty node means that nothing was attached, so there is nothing to detach.
        if (!node_.empty()) {
            linuxbackend::RunProcess({losetup_, {"-d", node_}, nullptr});
        }
    }
    // A copy would detach the same device a second time.
    AttachedLoop(const AttachedLoop&) = delete;
    AttachedLoop& operator=(const AttachedLoop&) = delete;

    const std::string& node() const { return node_; }  // empty when not attached
    const std::string& error() const { return error_; }

  private:
    std::string losetup_;
    std::string node_;
    std::string error_;
};

// The installed platform for the length of a test.
struct InstalledPlatform {
    // Declare it after the platform it installs, so that the global pointer is taken back before
    // that platform is destroyed.
    explicit InstalledPlatform(platform::Platform& machine) { platform::install(&machine); }
    ~InstalledPlatform() { platform::install(nullptr); }
};

std::uint64_t ReadNumber(const std::string& path) {
    // Stays 0 when the file is missing or cannot be opened, which then fails the comparison with
    // the expected number.
    std::uint64_t value = 0;
    std::ifstream(path) >> value;
    return value;
}

// False only when the running kernel's configuration says it has no MBR
// partition parser; a kernel that does not publish its configuration is
// taken to have one.
TEST(PartitionOnLoopDevice, TheStationsWriterLeavesOnePartitionTheKernelShows) {
    // Skipped and not failed without root, so the suite can run for an ordinary user.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to attach a loop device";
    }
    if (!std::filesystem::exists("/dev/loop-control")) {
        GTEST_SKIP() << "no /dev/loop-control: the kernel offers no loop devices here";
    }
    constexpr std::uint64_t kImageBytes = 64ULL * 1024 * 1024;
    constexpr const char* kStationPath = "\\\\?\\usbstor#disk&ven_qz&prod_loop#test";
    linuxtest::TempFolder folder;
    const std::string image = folder.path() + "/disk.img";
    // Creates the empty file first, because resize_file needs one that exists.
    std::ofstream(image).close();
    std::filesystem::resize_file(image, kImageBytes);  // sparse
    // Declared after the folder, so the device is detached before the folder that holds its image
    // goes.
    const AttachedLoop loop(image);
    ASSERT_FALSE(loop.node().empty()) << loop.error();

    linuxbackend::LinuxPlatformOptions options;
    // Only the made-up station path leads to a device, the loop node; no other path can reach a
    // real disk through this mapping.
    options.mapPath = [&](const std::string& path) {
        return path == kStationPath ? std::optional(loop.node()) : std::nullopt;
    };
    linuxbackend::LinuxPlatform machine(std::move(options));
    const InstalledPlatform installed(machine);

    ASSERT_EQ(disk::CreateMbrPartitionEx(kStationPath), 1);
    // 64 MiB holds 8 whole cylinders of 255 x 63 sectors; the partition
    // runs from sector 63 to their end.
    constexpr std::uint64_t kSectors = 8u * 255 * 63 - 63;
    std::array<std::uint8_t, mbr::kBytes> sector{};
    // Reads the image file itself, so the check is on the bytes that reached the backing file.
    std::ifstream(image, std::ios::binary).read(reinterpret_cast<char*>(sector.data()), 512);
    const auto layout = mbr::DecodeLayout(sector, 512);
    ASSERT_EQ(layout.partitions.size(), 4u);
    EXPECT_EQ(layout.partitions[0].partitionType, 0x07);
    EXPECT_EQ(layout.partitions[0].startingOffset, 63 * 512);
    EXPECT_EQ(layout.partitions[0].partitionLength, static_cast<std::int64_t>(kSectors * 512));
    EXPECT_EQ(layout.partitions[1].partitionNumber, 0u);
    // A kernel without MBR support shows it too: the writer tells it.
    const std::string name = std::filesystem::path(loop.node()).filename().string();
    // The kernel puts a "p" before the partition number when the disk's name ends in a digit, as
    // loop names do.
    const std::string partition = "/sys/block/" + name + "/" + name + "p1";
    EXPECT_EQ(ReadNumber(partition + "/start"), 63u);
    EXPECT_EQ(ReadNumber(partition + "/size"), kSectors);
    // No second partition may show, whether from the table or from what the writer told the
    // kernel.
    EXPECT_FALSE(std::filesystem::exists("/sys/block/" + name + "/" + name + "p2"));
    EXPECT_TRUE(std::filesystem::exists(loop.node() + "p1"));
}

}  // namespace
