// The partition writers on a simulated disk: the extended sequence on every
// system after Windows 2000 and the legacy one on Windows 2000, checked with
// sfdisk and blkid on the disk's image file as well as through the disk
// services; the zero-sector retries on the virtual clock; disks at the size
// bounds and with 4096-byte sectors; and the volume that arrives afterwards.
#include "disk/partition_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "disk/boot_code.h"
#include "platform/sim/partition_volumes.h"
#include "tests/disk/disk_world.h"

namespace {

using disk_test::DiskWorld;
using sim::DiskFault;
using sim::DiskService;
using ::testing::ElementsAre;

// 2097152 sectors of 512 bytes are 2^30 bytes. The tests with 4096-byte sectors reach the same
// capacity with 262144 sectors and do not use this constant.
constexpr std::uint64_t kOneGiBSectors = 2097152;

// One partition line of the sfdisk dump. Start and size count the disk's own sectors, not bytes,
// and the type stays the hexadecimal text that sfdisk prints, so the expected value for NTFS is
// "7" and not a number.
struct DumpedPartition {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::string type;

    // Lets ElementsAre compare whole entries: start, size and type must all agree.
    bool operator==(const DumpedPartition&) const = default;
};

// The parsed result for one image. The label id keeps its 0x prefix and stays empty if the text
// has no such line; the partitions keep the order in which sfdisk lists them.
struct Dump {
    std::string labelId;
    std::vector<DumpedPartition> partitions;
};

// What sfdisk --dump says of the image; a missing sfdisk ends the test
// (TOOL_MISSING).
#define SFDISK_DUMP(world, dump)                                                   \
    Dump dump;                                                                     \
    do {                                                                           \
        const auto run = (world).tool("sfdisk", "--dump");                         \
        if (!run) {                                                                \
            TOOL_MISSING("sfdisk is not installed (package fdisk, scripts/deps)"); \
        }                                                                          \
        ASSERT_EQ(run->status, 0) << run->output;                                  \
        dump = ParseDump(run->output);                                             \
    } while (false)

// Reads the dump line by line and skips whatever matches neither pattern, such as the device and
// unit lines. A line with "start= 63, size= 2097089, type=7" becomes {63, 2097089, "7"}. Both
// patterns take lower-case hexadecimal only, and an entry's three fields must stand in just this
// order with nothing between them.
Dump ParseDump(const std::string& text) {
    Dump dump;
    static const std::regex labelId(R"(^label-id: (0x[0-9a-f]+))");
    static const std::regex entry(R"(start=\s*(\d+), size=\s*(\d+), type=([0-9a-f]+))");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, labelId)) {
            dump.labelId = match[1];
        } else if (std::regex_search(line, match, entry)) {
            // The match points into the line buffer, which the next getline overwrites, so the
            // numbers are converted and the type is copied out here.
            dump.partitions.push_back(
                {std::stoull(match[1]), std::stoull(match[2]), match[3].str()});
        }
    }
    return dump;
}

// ---- The extended sequence ----

class ExtendedWriter : public ::testing::TestWithParam<const char*> {};

// Runs once for each system name below. It fixes the whole order of disk calls, not just the
// result: the sector at the partition's start is zeroed before the empty disk is created, and the
// properties are refreshed twice after the layout is set.
TEST_P(ExtendedWriter, WritesOnePartitionFromSector63ToTheEndOfTheGeometry) {
    // 255 x 63 geometry: the partition ends at the last whole cylinder.
    DiskWorld world(DiskWorld::Disk(kOneGiBSectors, 512, false), GetParam());
    // Integer division drops the partial cylinder: 2097152 / 16065 gives 130 cylinders, which is
    // 2088450 sectors. The partition is then 2088387 sectors long and the last 8702 sectors of the
    // disk stay outside it. The other tests leave out the third Disk argument and expect the
    // partition to reach the last sector.
    const std::uint64_t geometrySectors = kOneGiBSectors / (255 * 63) * (255 * 63);

    ASSERT_EQ(disk::CreateMbrPartitionEx(world.path()), 1);

    EXPECT_THAT(world.services(),
                ElementsAre(DiskService::Geometry, DiskService::WriteAt, DiskService::CreateDisk,
                            DiskService::GetLayout, DiskService::SetLayout,
                            DiskService::UpdateProperties, DiskService::UpdateProperties));
    // The zero write covers one sector at byte 32256, where the partition will begin, and not
    // sector 0.
    const auto zeroWrite = world.io().diskCalls().calls(DiskService::WriteAt).at(0);
    EXPECT_EQ(zeroWrite.offset, 63u * 512);
    EXPECT_EQ(zeroWrite.length, 512u);
    SFDISK_DUMP(world, dump);
    EXPECT_EQ(dump.labelId, "0x00000000");  // the extended writer leaves the signature 0
    EXPECT_THAT(dump.partitions, ElementsAre(DumpedPartition{63, geometrySectors - 63, "7"}));
}

// "2000" is missing on purpose: the extended sequence fails there, which the next test checks.
INSTANTIATE_TEST_SUITE_P(Systems, ExtendedWriter,
                         ::testing::Values("xp", "vista", "vistasp1", "7", "8", "10"));

// The sequence breaks off at its third call, so neither the layout read nor the layout write
// follows. The zero write has already happened by then; what must not have happened is a change to
// sector 0.
TEST(ExtendedWriterOnWindows2000, FailsAtTheEmptyDiskCallThatSystemLacks) {
    DiskWorld world(DiskWorld::Disk(kOneGiBSectors), "2000");

    EXPECT_EQ(disk::CreateMbrPartitionEx(world.path()), 0);

    EXPECT_THAT(world.services(),
                ElementsAre(DiskService::Geometry, DiskService::WriteAt, DiskService::CreateDisk));
    // Bytes 510 and 511 hold the 55 AA mark of a valid master boot record, so two zeros show that
    // no table was written.
    EXPECT_EQ(world.read(510, 2), (std::vector<std::uint8_t>{0, 0}));  // no table
}

// Four partitions of an earlier life, entries 2 to 4 among them.
platform::DriveLayout EarlierLayout() {
    platform::DriveLayout layout;
    for (std::int64_t i = 0; i < 4; ++i) {
        platform::PartitionEntry entry;
        entry.startingOffset = (2048 + i * 4096) * 512;
        entry.partitionLength = 4096 * 512;
        entry.hiddenSectors = static_cast<std::uint32_t>(2048 + i * 4096);
        entry.partitionNumber = static_cast<std::uint32_t>(i + 1);
        entry.partitionType = i == 0 ? 0x0C : 0x83;
        entry.recognizedPartition = i == 0;
        layout.partitions.push_back(entry);
    }
    return layout;
}

// The simulated disk services, except that the layout read still reports
// the earlier table, as a system that has not yet re-read the disk may.
class StaleLayoutPlatform final : public platform::Platform {
  public:
    // Wraps a simulated platform without owning it, so the inner one must outlive this object.
    // Only deviceIo() is replaced; the other accessors hand out the inner services, which means
    // that the clock, volumes and recorded calls are still those of the simulation.
    explicit StaleLayoutPlatform(sim::SimPlatform& inner) : inner_(inner), io_(inner.deviceIo()) {}
    platform::DeviceIo& deviceIo() override { return io_; }
    platform::DeviceTree& deviceTree() override { return inner_.deviceTree(); }
    platform::UsbHubs& usbHubs() override { return inner_.usbHubs(); }
    platform::Volumes& volumes() override { return inner_.volumes(); }
    platform::SystemFormatter& systemFormatter() override { return inner_.systemFormatter(); }
    platform::System& system() override { return inner_.system(); }
    platform::Clock& clock() override { return inner_.clock(); }
    platform::DeviceEvents& deviceEvents() override { return inner_.deviceEvents(); }

  private:
    // Forwards each call unchanged except getDriveLayout. The layout that a writer sets therefore
    // reaches the image exactly as the writer built it, including any old entry it failed to
    // clear.
    class Io final : public platform::DeviceIo {
      public:
        explicit Io(platform::DeviceIo& inner) : inner_(inner) {}
        platform::DeviceHandle open(const char* path, platform::DeviceAccess access,
                                    platform::ErrorCode* error) override {
            return inner_.open(path, access, error);
        }
        void close(platform::DeviceHandle h) override { inner_.close(h); }
        std::uint32_t maxTransferLength(platform::DeviceHandle h) override {
            return inner_.maxTransferLength(h);
        }
        platform::CallOutcome passThrough(platform::DeviceHandle h,
                                          platform::ScsiPassThroughRequest& r) override {
            return inner_.passThrough(h, r);
        }
        platform::CallOutcome storageDeviceNumber(platform::DeviceHandle h,
                                                  platform::StorageDeviceNumber& n) override {
            return inner_.storageDeviceNumber(h, n);
        }
        platform::CallOutcome driveGeometry(platform::DeviceHandle h,
                                            platform::DiskGeometry& g) override {
            return inner_.driveGeometry(h, g);
        }
        platform::CallOutcome getDriveLayout(platform::DeviceHandle h,
                                             platform::DriveLayout& layout) override {
            // The real read still runs, so it is recorded and its outcome and the remaining layout
            // fields come from the simulation. Just the partition list is swapped, whatever the
            // outcome was.
            const auto outcome = inner_.getDriveLayout(h, layout);
            layout.partitions = EarlierLayout().partitions;
            return outcome;
        }
        platform::CallOutcome setDriveLayout(platform::DeviceHandle h,
                                             const platform::DriveLayout& l, bool legacy) override {
            return inner_.setDriveLayout(h, l, legacy);
        }
        platform::CallOutcome createDisk(platform::DeviceHandle h, std::uint32_t s) override {
            return inner_.createDisk(h, s);
        }
        platform::CallOutcome updateProperties(platform::DeviceHandle h) override {
            return inner_.updateProperties(h);
        }
        platform::CallOutcome getPartitionInfo(platform::DeviceHandle h,
                                               platform::PartitionEntry& e) override {
            return inner_.getPartitionInfo(h, e);
        }
        platform::CallOutcome setPartitionType(platform::DeviceHandle h, std::uint8_t t) override {
            return inner_.setPartitionType(h, t);
        }
        platform::CallOutcome lockVolume(platform::DeviceHandle h) override {
            return inner_.lockVolume(h);
        }
        platform::CallOutcome dismountVolume(platform::DeviceHandle h) override {
            return inner_.dismountVolume(h);
        }
        platform::CallOutcome unlockVolume(platform::DeviceHandle h) override {
            return inner_.unlockVolume(h);
        }
        platform::CallOutcome readAt(platform::DeviceHandle h, std::uint64_t o, void* b,
                                     std::uint32_t l, std::uint32_t* t) override {
            return inner_.readAt(h, o, b, l, t);
        }
        platform::CallOutcome writeAt(platform::DeviceHandle h, std::uint64_t o, const void* b,
                                      std::uint32_t l, std::uint32_t* t) override {
            return inner_.writeAt(h, o, b, l, t);
        }

      private:
        platform::DeviceIo& inner_;
    };

    sim::SimPlatform& inner_;
    Io io_;
};

// Both writers read a layout, change it and write it back. With the stale read they are handed
// four filled entries, so a writer that set the first one and left the rest alone would put the
// old partitions at 6144, 10240 and 14336 back on the disk.
TEST(BothWriters, EarlierEntriesTwoToFourDoNotSurviveBesideThePartition) {
    for (const char* os : {"2000", "7"}) {
        DiskWorld world(DiskWorld::Disk(kOneGiBSectors), os);
        StaleLayoutPlatform stale(world.platform());
        // The writers take only a path and find the disk services through the installed platform,
        // so the wrapper has to be installed before the call.
        platform::install(&stale);
        const bool legacy = std::string(os) == "2000";
        ASSERT_EQ(legacy ? disk::CreateMbrPartitionLegacy(world.path())
                         : disk::CreateMbrPartitionEx(world.path()),
                  1)
            << os;
        // The wrapper is destroyed before the world at the end of the iteration, so the world's
        // own platform is put back once the writer is done.
        platform::install(&world.platform());

        SFDISK_DUMP(world, dump);
        // ElementsAre with one matcher demands exactly one entry: start 63, size 2097089. Any
        // survivor among entries 2 to 4 makes the list longer and fails the test.
        EXPECT_THAT(dump.partitions, ElementsAre(DumpedPartition{63, kOneGiBSectors - 63, "7"}))
            << os;
    }
}

// ---- The legacy sequence ----

TEST(LegacyWriter, WritesOurBootSectorThenThePartitionOnWindows2000) {
    // The legacy sequence is shorter than the extended one: the write at the start puts down the
    // boot sector, no empty disk is created, the layout goes out through the legacy call and no
    // refresh follows.
    DiskWorld world(DiskWorld::Disk(kOneGiBSectors), "2000");

    ASSERT_EQ(disk::CreateMbrPartitionLegacy(world.path()), 1);

    EXPECT_THAT(world.services(),
                ElementsAre(DiskService::Geometry, DiskService::WriteAt, DiskService::GetLayout,
                            DiskService::SetLayoutLegacy));
    // The boot code, its messages and their offset bytes stay as written;
    // the system fills only the table.
    const auto sector = world.read(0, 512);
    const auto boot = disk::LegacyBootSector();
    // 0x1BE is byte 446, where the four table entries begin. The compared range also takes in the
    // disk signature at bytes 440 to 443, so this fails if setting the layout changes the
    // signature.
    EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 0x1BE, sector.begin()));
    SFDISK_DUMP(world, dump);
    EXPECT_EQ(dump.labelId, "0xb1732e49");
    EXPECT_THAT(dump.partitions, ElementsAre(DumpedPartition{63, kOneGiBSectors - 63, "7"}));
}

// A second tool reads the same signature independently. blkid prints it without the 0x prefix that
// sfdisk uses, and the probe shows that the sector is taken for a partition table and not for a
// file system.
TEST(LegacyWriter, BlkidSeesADosTableWithTheFixedSignature) {
    DiskWorld world(DiskWorld::Disk(kOneGiBSectors), "2000");
    ASSERT_EQ(disk::CreateMbrPartitionLegacy(world.path()), 1);

    const auto run = world.tool("blkid", "-p");
    if (!run) {
        TOOL_MISSING("blkid is not installed (package util-linux)");
    }
    EXPECT_THAT(run->output, ::testing::HasSubstr("PTUUID=\"b1732e49\""));
    EXPECT_THAT(run->output, ::testing::HasSubstr("PTTYPE=\"dos\""));
}

// The legacy writer is not tied to Windows 2000: it also succeeds on "7". On "linux" it returns 0.
TEST(LegacyWriter, NeedsTheLegacyCallWhichOnlyWindowsOffers) {
    struct Case {
        const char* os;
        int result;
    };
    for (const Case& c : {Case{"7", 1}, Case{"linux", 0}}) {
        DiskWorld world(DiskWorld::Disk(kOneGiBSectors), c.os);
        EXPECT_EQ(disk::CreateMbrPartitionLegacy(world.path()), c.result) << c.os;
    }
}

// ---- The zero-sector writes ----

TEST(ZeroSectorWrites, FiveTriesThreeHundredMillisecondsApartAndTheTableAllTheSame) {
    DiskWorld world(DiskWorld::Disk(kOneGiBSectors));
    // The fault is limited to the byte offset of sector 63 and does not wear off, so every try to
    // zero that sector fails while the rest of the sequence can work.
    world.io().diskFaults().add(DiskFault::On(DiskService::WriteAt).at(63 * 512).always());

    ASSERT_EQ(disk::CreateMbrPartitionEx(world.path()), 1);

    std::vector<std::uint64_t> times;
    for (const auto& call : world.io().diskCalls().calls(DiskService::WriteAt)) {
        times.push_back(call.atMs);
    }
    // Five tries but five waits as well: the writer also sleeps after the last failure, so the
    // sequence goes on at 1500 ms. Its result is still 1, because a sector that cannot be zeroed
    // does not stop the partitioning.
    EXPECT_THAT(times, ElementsAre(0, 300, 600, 900, 1200));
    EXPECT_THAT(world.clock().sleeps(), ElementsAre(300, 300, 300, 300, 300));
    SFDISK_DUMP(world, dump);
    EXPECT_EQ(dump.partitions.size(), 1u);
}

TEST(ZeroSectorWrites, StopAtTheFirstThatSucceeds) {
    DiskWorld world(DiskWorld::Disk(kOneGiBSectors));
    // The first two writes fail and the third goes through. That gives three recorded writes and
    // two waits, since a successful write is not followed by a sleep.
    world.io().diskFaults().add(DiskFault::On(DiskService::WriteAt).forTimes(2));

    ASSERT_EQ(disk::CreateMbrPartitionEx(world.path()), 1);

    EXPECT_EQ(world.io().diskCalls().calls(DiskService::WriteAt).size(), 3u);
    EXPECT_THAT(world.clock().sleeps(), ElementsAre(300, 300));
}

// A stale file system at the start of the new partition: the zeroed sector
// keeps it from showing through; when every zeroing fails it does.
TEST(ZeroSectorWrites, KeepAnEarlierFileSystemFromShowingThroughTheNewVolume) {
    for (const bool zeroingFails : {false, true}) {
        DiskWorld world(DiskWorld::Disk(kOneGiBSectors), "7");
        // Just enough of an NTFS boot sector to be recognized: the name at bytes 3 to 10 and the
        // 55 AA mark at the end. It is planted at sector 63, which will be the first sector of the
        // new partition.
        std::vector<std::uint8_t> ntfs(512, 0);
        std::copy_n("NTFS    ", 8, ntfs.begin() + 3);
        ntfs[510] = 0x55;
        ntfs[511] = 0xAA;
        world.write(63 * 512, ntfs);
        if (zeroingFails) {
            world.io().diskFaults().add(DiskFault::On(DiskService::WriteAt).always());
        }
        ASSERT_EQ(disk::CreateMbrPartitionEx(world.path()), 1);
        // The volume has no letter until this delay has passed, so asking for the letter earlier
        // would return 0.
        world.clock().advanceMs(world.world().spec().volumeArrivalMs);

        char letter = 0;
        ASSERT_EQ(disk::GetDiskLetter(world.path(), &letter), 1);
        const auto info = world.platform().volumes().volumeInformation(letter);
        // With working writes the planted sector is gone and the volume reports no file system;
        // with failing writes the old one is still found. The second case proves that the planted
        // sector would be noticed, so the first does not pass by accident.
        EXPECT_EQ(info.has_value(), zeroingFails);
    }
}

// ---- Disk sizes ----

// The entry's start and length have 32 bits each: the longest partition
// from sector 63 is 0xFFFFFFFF sectors, on a disk of 2^32 + 62 sectors.
TEST(DiskSizes, TheTableTakesDisksFrom64SectorsToTheLongestThirtyTwoBitPartition) {
    struct Case {
        std::uint64_t sectors;
        int result;
    };
    // 63 sectors leave a partition of length 0, 64 leave one of a single sector. At 2^32 sectors
    // the disk's size no longer fits 32 bits although the length, 2^32 - 63, does, so that disk
    // must be accepted. One sector past the limit the length would be 2^32, which a 32-bit field
    // would store as 0.
    const Case cases[] = {
        {63, 0},
        {64, 1},
        {0xFFFFFFFF, 1},
        {0x100000000, 1},
        {0x100000000 + 62, 1},
        {0x100000000 + 63, 0},
    };
    for (const Case& c : cases) {
        for (const char* os : {"2000", "7"}) {
            DiskWorld world(DiskWorld::Disk(c.sectors), os);
            const bool legacy = std::string(os) == "2000";
            const int result = legacy ? disk::CreateMbrPartitionLegacy(world.path())
                                      : disk::CreateMbrPartitionEx(world.path());
            EXPECT_EQ(result, c.result) << c.sectors << " sectors on " << os;
            // Taken right after the writer returns, so that the list holds the writer's calls
            // alone. For a refused size it ends at the geometry query, which means that the size
            // is checked before the first write.
            const auto calls = world.services();
            if (c.result == 0) {
                // Refused before anything was written.
                EXPECT_THAT(calls, ElementsAre(DiskService::Geometry)) << c.sectors;
                EXPECT_EQ(world.read(0, 512), std::vector<std::uint8_t>(512, 0));
                continue;
            }
            SFDISK_DUMP(world, dump);
            EXPECT_THAT(dump.partitions, ElementsAre(DumpedPartition{63, c.sectors - 63, "7"}))
                << c.sectors << " sectors on " << os;
        }
    }
}

// Start and length are counted in sectors, so the partition still begins at sector 63, but its
// byte offset becomes 63 * 4096 = 258048 and not 32256. Code that assumed 512-byte sectors
// anywhere would fail here.
TEST(DiskSizes, FourKibibyteSectorsPutThePartitionAtByte258048) {
    for (const char* os : {"2000", "7"}) {
        DiskWorld world(DiskWorld::Disk(262144, 4096), os);  // 1 GiB
        const bool legacy = std::string(os) == "2000";
        ASSERT_EQ(legacy ? disk::CreateMbrPartitionLegacy(world.path())
                         : disk::CreateMbrPartitionEx(world.path()),
                  1)
            << os;

        // Whole sectors only: the boot sector or the zeroed sector is one 4096-byte sector.
        const auto write = world.io().diskCalls().calls(DiskService::WriteAt).at(0);
        // The first write differs by writer: the legacy one begins with the boot sector at byte 0,
        // the extended one with the zeroed sector at the partition's start.
        EXPECT_EQ(write.offset, legacy ? 0u : 258048u) << os;
        EXPECT_EQ(write.length, 4096u) << os;
        platform::PartitionEntry first;
        auto& io = world.platform().deviceIo();
        // Reads the layout back through the simulated services on a handle of its own, to compare
        // byte values; the sfdisk check after it looks at the sector counts in the image.
        const auto handle = io.open(world.path(), platform::DeviceAccess::ReadWrite, nullptr);
        platform::DriveLayout layout;
        ASSERT_TRUE(io.getDriveLayout(handle, layout).ok);
        io.close(handle);
        first = layout.partitions.at(0);
        EXPECT_EQ(first.startingOffset, 258048) << os;
        EXPECT_EQ(first.partitionLength, (262144 - 63) * std::int64_t{4096}) << os;
        SFDISK_DUMP(world, dump);  // the entry counts in the disk's own sectors
        EXPECT_THAT(dump.partitions, ElementsAre(DumpedPartition{63, 262144 - 63, "7"})) << os;
    }
}

// ---- Failures ----

TEST(WriterFailures, AFailedStepReturns0) {
    struct Case {
        const char* name;
        bool legacy;
        DiskFault fault;
    };
    // One fault per step and writer. The zero write of the extended sequence is not listed because
    // its failure is tolerated, whereas the legacy writer's boot sector write is required. nth(2)
    // lets the first refresh through, so the last call of the sequence is tested on its own.
    const Case cases[] = {
        {"geometry", false, DiskFault::On(DiskService::Geometry)},
        {"empty disk", false, DiskFault::On(DiskService::CreateDisk)},
        {"layout read", false, DiskFault::On(DiskService::GetLayout)},
        {"layout write", false, DiskFault::On(DiskService::SetLayout)},
        {"first refresh", false, DiskFault::On(DiskService::UpdateProperties)},
        {"second refresh", false, DiskFault::On(DiskService::UpdateProperties).nth(2)},
        {"legacy geometry", true, DiskFault::On(DiskService::Geometry)},
        {"boot sector", true, DiskFault::On(DiskService::WriteAt)},
        {"legacy layout read", true, DiskFault::On(DiskService::GetLayout)},
        {"legacy layout write", true, DiskFault::On(DiskService::SetLayoutLegacy)},
    };
    for (const Case& c : cases) {
        DiskWorld world(DiskWorld::Disk(kOneGiBSectors), c.legacy ? "2000" : "7");
        world.io().diskFaults().add(c.fault);
        const int result = c.legacy ? disk::CreateMbrPartitionLegacy(world.path())
                                    : disk::CreateMbrPartitionEx(world.path());
        EXPECT_EQ(result, 0) << c.name;
        // Each early return must also close what the writer opened; a leaked handle shows up here
        // under the name of the step that failed.
        EXPECT_EQ(world.platform().simDeviceIo().openHandleCount(), 0u) << c.name;
    }
}

// Neither an unknown path nor a null one may get as far as a disk service, so even the geometry
// query must be absent.
TEST(WriterFailures, APathThatOpensNothingReturns0) {
    DiskWorld world(DiskWorld::Disk(kOneGiBSectors));
    EXPECT_EQ(disk::CreateMbrPartitionEx("\\\\?\\no#such#disk"), 0);
    EXPECT_EQ(disk::CreateMbrPartitionLegacy(nullptr), 0);
    EXPECT_TRUE(world.services().empty());
}

// ---- The volume afterwards ----

TEST(NewVolume, GetsItsLetterOnceTheWorldsDelayHasPassed) {
    DiskWorld world(DiskWorld::Disk(kOneGiBSectors), "7");
    ASSERT_EQ(disk::CreateMbrPartitionEx(world.path()), 1);

    char letter = 0;
    const std::uint32_t delay = world.world().spec().volumeArrivalMs;
    // Stops one millisecond short and then adds the last one, which pins the exact moment of
    // arrival. The delay has to be at least 1, or the unsigned subtraction would wrap.
    world.clock().advanceMs(delay - 1);
    EXPECT_EQ(disk::GetDiskLetter(world.path(), &letter), 0);
    world.clock().advanceMs(1);
    ASSERT_EQ(disk::GetDiskLetter(world.path(), &letter), 1);
    EXPECT_EQ(letter, 'D');  // the first free letter after the system drive
    // A raw volume until it is formatted: it has no file system yet.
    EXPECT_FALSE(world.platform().volumes().volumeInformation(letter).has_value());
}

// Six disks in one simulated world are partitioned on six threads at the same time. The world is
// built by hand here, and DiskWorld only supplies the description of each disk.
TEST(NewVolume, PortsPartitioningAtOnceEachGetALetterOfTheirOwn) {
    constexpr int kBridges = 6;
    sim::WorldSpec spec;
    spec.osVersion = *sim::OsVersionNamed("7");
    spec.hubs.push_back({});
    spec.hubs.back().name = "root";
    spec.hubs.back().isRoot = true;
    spec.hubs.back().ports = kBridges;
    for (int i = 0; i < kBridges; ++i) {
        auto bridge = bridge_test::BridgeWorld::Bridge(13);
        bridge.name = "b" + std::to_string(i);
        // Ports are numbered from 1, so bridge b0 sits on port 1 and b5 on port 6, the last one
        // the root hub has.
        bridge.place = {"root", static_cast<std::uint32_t>(i + 1)};
        bridge.master = DiskWorld::Disk(kOneGiBSectors);
        spec.bridges.push_back(bridge);
    }
    sim::SimPlatformOptions options;
    options.clock = sim::ClockChoice{sim::ClockKind::Virtual, 1.0};
    sim::SimPlatform simulated(spec, options);
    platform::install(&simulated);
    std::vector<std::string> paths;
    for (int i = 0; i < kBridges; ++i) {
        paths.push_back(
            simulated.world().interfacePathOf("b" + std::to_string(i), sim::InterfaceKind::Disk));
    }

    // Sized before the threads start, so the vector does not move while they run, and each thread
    // writes only its own element. That is why no lock is needed.
    std::vector<int> results(kBridges);
    {
        std::vector<std::jthread> ports;
        for (int i = 0; i < kBridges; ++i) {
            // The index is captured by value because the loop goes on changing it; the vectors are
            // captured by reference. The jthreads join when the enclosing block ends, so all
            // results are in place before the clock is advanced.
            ports.emplace_back(
                [&, i] { results[i] = disk::CreateMbrPartitionEx(paths[i].c_str()); });
        }
    }
    simulated.virtualClock()->advanceMs(spec.volumeArrivalMs);

    // A set drops duplicates, so six entries mean six different letters. Lookups that fail leave
    // the letter 0 and would fall together into one entry.
    std::set<char> letters;
    for (int i = 0; i < kBridges; ++i) {
        EXPECT_EQ(results[i], 1) << paths[i];
        char letter = 0;
        EXPECT_EQ(disk::GetDiskLetter(paths[i].c_str(), &letter), 1) << paths[i];
        letters.insert(letter);
    }
    EXPECT_EQ(letters.size(), static_cast<std::size_t>(kBridges));
    // The simulated platform is a local object, so it is uninstalled before it goes out of scope;
    // otherwise the installed pointer would dangle.
    platform::install(nullptr);
}

}  // namespace
