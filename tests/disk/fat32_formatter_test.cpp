// The FAT32 formatter on simulated bridge volumes: what it writes, checked
// with outside tools (fsck.fat, blkid, minfo) on the partition's bytes of
// the disk image at the sizes the formatter must take, what it refuses, and
// how each failing step ends the format without touching anything outside
// the volume.
#include "disk/fat32_formatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <thread>

#include "base/byte_order.h"
#include "disk/fat32_geometry.h"
#include "disk/fat32_sectors.h"
#include "records/fixed_text.h"
#include "tests/disk/fat32_world.h"

namespace {

using disk_test::Fat32World;
using sim::DiskFault;
using sim::DiskService;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// A clusterBytes of 0 leaves the cluster size to the formatter, which picks it by the size of the
// volume.
disk::Fat32FormatParams Params(const char* label = "", std::uint32_t clusterBytes = 0) {
    disk::Fat32FormatParams params;
    records::CopyText(params.volumeLabel, label);
    params.clusterBytes = clusterBytes;
    return params;
}

// Reads a little-endian number of up to four bytes, starting at its highest byte: 00 02 gives
// 0x0200 = 512. A buffer that is too short throws through at() instead of yielding a wrong value.
std::uint32_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes.at(at + i);
    }
    return value;
}

// What a tool printed for "KEY=value" (blkid -o export) or "key: value" (minfo).
std::string Field(const std::string& output, const std::string& pattern) {
    // Returns the pattern's first group. A key that is absent and a key with an empty value both
    // give "", so a check for emptiness cannot tell them apart.
    std::smatch match;
    return std::regex_search(output, match, std::regex(pattern)) ? match[1].str() : "";
}

// Prints the volume serial as the tools do, high half first: 0x1A2B3C4D becomes "1A2B-3C4D" for
// blkid and "1A2B3C4D" for minfo.
std::string Hex(std::uint32_t id, bool dashed) {
    char text[16];
    std::snprintf(text, sizeof text, dashed ? "%04X-%04X" : "%04X%04X", id >> 16, id & 0xFFFF);
    return text;
}

// The fewest 512-byte sectors that give FAT32 its 65,525 clusters.
constexpr std::uint64_t kSmallestVolume = 66581;

// An exclusive open fails while another handle is on the volume, so success shows that the
// formatter closed its own, on failing paths too. The handle is closed at once so that it does not
// block what follows.
bool CanOpenExclusively(Fat32World& world) {
    auto& io = world.platform().deviceIo();
    const auto handle =
        io.open(world.volumePath().c_str(), platform::DeviceAccess::Exclusive, nullptr);
    io.close(handle);
    return handle != platform::kInvalidDevice;
}

// ---- Sizes the formatter takes, checked by outside tools ----

struct VolumeCase {
    // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores but
    // no blanks or dashes.
    const char* name;
    // Counted in units of bytesPerSector: 65,685 sectors of 4096 bytes are about 257 MiB.
    std::uint64_t sectors;
    std::uint32_t bytesPerSector;
    // The cluster size expected when the formatter chooses it.
    std::uint32_t sectorsPerCluster;
    bool minfoReads = true;  // mtools 4.0.32 asserts on 2 TiB volumes, mkfs.fat's own too
};

class Fat32Volumes : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(Fat32Volumes, PassFsckAndShowTheLabelAndSerialWeWrote) {
    const auto& c = GetParam();
    Fat32World world(c.sectors, c.bytesPerSector);
    ASSERT_NE(world.letter(), 0);
    // The serial is made from the local time. On the virtual clock that time is predictable, so
    // the expected value can be worked out before the format runs.
    const std::uint32_t id = disk::VolumeIdOf(world.clock().localTime());

    ASSERT_EQ(disk::FormatFat32(world.letter(), Params("USB Disk")), 1);

    const auto boot = world.volumeSector(0);
    // Offsets of the FAT32 boot sector: 11 holds the bytes per sector, 13 the sectors per cluster,
    // 28 the sectors ahead of the volume (the partition starts at LBA 63) and 32 the total sector
    // count. These checks come before the outside tools, so they run even where a tool is missing.
    EXPECT_EQ(Le(boot, 11, 2), c.bytesPerSector);
    EXPECT_EQ(boot[13], c.sectorsPerCluster);
    EXPECT_EQ(Le(boot, 28, 4), 63u);
    EXPECT_EQ(Le(boot, 32, 4), c.sectors);
    // Sector 6 is the backup of the boot sector, and sector 7 the backup of the information sector
    // in sector 1.
    EXPECT_EQ(world.volumeSector(6), boot);
    EXPECT_EQ(world.volumeSector(7), world.volumeSector(1));
    EXPECT_EQ(world.diskBytes(0x1BE + 4, 1)[0], 0x0C);  // FAT32 with LBA addressing

    EXPECT_FSCK_CLEAN(world);
    const auto blkid = world.toolOnPartition("blkid", "-p -o export");
    // TOOL_MISSING returns from the test, so none of the checks below it run without blkid.
    if (!blkid) {
        TOOL_MISSING(disk_test::kNoBlkid);
    }
    // The newline in front keeps a longer key that merely ends in TYPE from matching.
    EXPECT_EQ(Field(blkid->output, "\\nTYPE=(\\S+)"), "vfat");
    EXPECT_EQ(Field(blkid->output, "VERSION=(\\S+)"), "FAT32");
    EXPECT_EQ(Field(blkid->output, "\\nLABEL=(.+)"), "USB\\ Disk");  // the root's label entry
    EXPECT_EQ(Field(blkid->output, "LABEL_FATBOOT=(.+)"), "USB\\ Disk");
    EXPECT_EQ(Field(blkid->output, "UUID=(\\S+)"), Hex(id, true));
    if (!c.minfoReads) {
        return;
    }
    const auto minfo = world.toolOnPartition("minfo", "-i");
    if (!minfo) {
        TOOL_MISSING(disk_test::kNoMinfo);
    }
    ASSERT_EQ(minfo->status, 0) << minfo->output;
    EXPECT_EQ(Field(minfo->output, "serial number: (\\S+)"), Hex(id, false));
    // minfo shows the field with its padding, so the eight characters of the label are followed by
    // three blanks.
    EXPECT_EQ(Field(minfo->output, "disk label=\"([^\"]*)\""), "USB Disk   ");
    EXPECT_EQ(Field(minfo->output, "cluster size: (\\d+)"), std::to_string(c.sectorsPerCluster));
}

// The sizes sit just past the steps in cluster size: 1048576 sectors are 512 MiB and get 1 sector
// per cluster, while 1 MiB more gets 8. The smallest volumes are exact: 32 reserved sectors + 2
// FATs of 512 + 65,525 clusters = 66,581, and with 4096-byte sectors 32 + 2 x 64 + 65,525 =
// 65,685.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Fat32Volumes,
    ::testing::Values(VolumeCase{"Smallest", kSmallestVolume, 512, 1},
                      VolumeCase{"Half_GiB", 1048576, 512, 1},
                      VolumeCase{"Half_GiB_And_1_MiB", 1050624, 512, 8},
                      VolumeCase{"FatOneSectorLongerThanEstimated", 17494722, 512, 16},
                      VolumeCase{"Disk500GB", 976768002, 512, 64},
                      VolumeCase{"Largest32BitCount", 4294967294, 512, 64, false},
                      VolumeCase{"Smallest4K", 65685, 4096, 1},
                      VolumeCase{"Above8GiB4K", 2097408, 4096, 2},
                      VolumeCase{"Above32GiB4K", 8388864, 4096, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fat32Formatter, WritesTheFirstFatSectorsAndTheLabelEntryWhereTheLayoutSays) {
    Fat32World world(976768002);
    // Leftovers of an earlier life in the system area must go.
    world.writeDisk(world.partitionOffset() + 100 * 512, std::vector<std::uint8_t>(512, 0xEE));

    ASSERT_EQ(disk::FormatFat32(world.letter(), Params("USB Disk")), 1);

    // The first three FAT entries, four little-endian bytes each: 0x0FFFFFF8 with the media byte
    // F8, then an end mark, then the end mark of cluster 2, where the root directory begins and
    // ends.
    const std::vector<std::uint8_t> fatStart = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF,
                                                0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
    // The two FATs follow the 32 reserved sectors. Each takes 119,206 sectors: 15,258,274 clusters
    // and 2 reserved entries at 128 entries a sector, rounded up.
    for (const std::uint64_t sector : {32u, 32u + 119206u}) {
        const auto fat = world.volumeSector(sector);
        EXPECT_TRUE(std::equal(fatStart.begin(), fatStart.end(), fat.begin())) << sector;
    }
    // Sector 100 lies inside the first FAT but past its first sector, so after the format it has
    // to be all zeros.
    EXPECT_EQ(world.volumeSector(100), std::vector<std::uint8_t>(512, 0));
    // The label entry: the first sector of the root cluster, LBA 63 + 32 + 2 x 119,206.
    std::vector<std::uint32_t> writtenLbas;
    // 0x2A is the SCSI command WRITE(10), with its address big-endian from byte 2. The FAT and
    // boot sectors go through the WriteAt service and do not show up here, so the label entry has
    // to be the single write in the log.
    for (const auto& record : world.bridge().commandLog()) {
        const auto cdb = record.cdbBytes();
        if (cdb.at(0) == 0x2A) {
            writtenLbas.push_back(base::GetBe32(&cdb[2]));
        }
    }
    EXPECT_THAT(writtenLbas, ::testing::ElementsAre(238507u));
    const auto root = world.diskBytes(238507ull * 512, 32);
    EXPECT_EQ(std::string(root.begin(), root.begin() + 11), "USB Disk   ");
    // 0x08 is the attribute that marks a directory entry as the volume label.
    EXPECT_EQ(root[11], 0x08);
}

TEST(Fat32Formatter, TouchesNothingOutsideTheVolume) {
    Fat32World world(1048576);
    // The sectors between the partition table and the partition.
    const std::vector<std::uint8_t> gap(62 * 512, 0x5A);
    world.writeDisk(512, gap);
    // Read before the format, so that the later comparison covers all 512 bytes of the sector:
    // boot code, the other entries and the signature.
    auto table = world.diskBytes(0, 512);

    ASSERT_EQ(disk::FormatFat32(world.letter(), Params()), 1);

    EXPECT_EQ(world.diskBytes(512, gap.size()), gap);
    table[0x1BE + 4] = 0x0C;  // only the partition type changes
    EXPECT_EQ(world.diskBytes(0, 512), table);
    for (const auto& call : world.io().diskCalls().calls(DiskService::WriteAt)) {
        EXPECT_LE(call.offset + call.length, world.partitionBytes());  // volume-relative
    }
}

// Without a label the boot sector's field holds eleven blanks, and the
// tools then see no label at all. fsck.fat 4.2 knows only "NO NAME" for
// none and offers to write it; that must be all it finds.
TEST(Fat32Formatter, KeepsTheLabelsCaseAndCutsNothingOfElevenCharactersAndBlanksNoLabel) {
    for (const std::string label : {"usb Disk", "ABCDEFGHIJK", ""}) {
        Fat32World world(kSmallestVolume);
        ASSERT_EQ(disk::FormatFat32(world.letter(), Params(label.c_str())), 1) << label;
        // The field is 11 characters, padded with blanks: "usb Disk" gets three. A longer label
        // would make the unsigned subtraction wrap, so no case here goes past eleven.
        const std::string field = label + std::string(11 - label.size(), ' ');
        const auto boot = world.volumeSector(0);
        // Bytes 71 to 81 of a FAT32 boot sector are its label field.
        EXPECT_EQ(std::string(boot.begin() + 71, boot.begin() + 82), field);
        const auto info = world.platform().volumes().volumeInformation(world.letter());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->label, label);
        const auto blkid = world.toolOnPartition("blkid", "-p -o export");
        if (!blkid) {
            TOOL_MISSING(disk_test::kNoBlkid);
        }
        // Checks both directions: blkid must show a label where one was given, and none where the
        // field is blank.
        EXPECT_EQ(Field(blkid->output, "LABEL_FATBOOT=(.+)").empty(), label.empty())
            << blkid->output;
        if (!label.empty()) {
            EXPECT_FSCK_CLEAN(world);
            continue;
        }
        const auto fsck = world.toolOnPartition("fsck.fat", "-n");
        if (!fsck) {
            TOOL_MISSING(disk_test::kNoFsck);
        }
        EXPECT_THAT(disk_test::FsckFindings(fsck->output),
                    ::testing::ElementsAre("Label '' stored in boot sector is not valid.",
                                           "  Auto-removing label from boot sector."))
            << fsck->output;
    }
}

// 32,768 / 512 = 64 sectors per cluster. At 8,388,608 sectors that still leaves about 131,000
// clusters, well above the minimum of 65,525; a quarter of this volume would be refused with the
// same clusters.
TEST(Fat32Formatter, TakesAGivenClusterSize) {
    Fat32World world(8388608);
    ASSERT_EQ(disk::FormatFat32(world.letter(), Params("QZ", 32768)), 1);
    EXPECT_EQ(world.volumeSector(0)[13], 64);
    EXPECT_FSCK_CLEAN(world);
}

// ---- What it refuses ----

struct RefusedCase {
    const char* name;
    std::uint64_t sectors;
    std::uint32_t clusterBytes;
    // A piece of what the formatter prints to standard output. It ties each refusal to its own
    // reason, since the result is 0 for all of them.
    const char* says;
};

class Fat32Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Fat32Refused, WritesNothingAndLetsTheVolumeGo) {
    const auto& c = GetParam();
    Fat32World world(c.sectors);
    ::testing::internal::CaptureStdout();
    const int result = disk::FormatFat32(world.letter(), Params("X", c.clusterBytes));
    const std::string said = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, 0);
    EXPECT_THAT(said, HasSubstr(c.says));
    // The sizes have to be checked before the first write, so a refused volume keeps its old
    // contents and its partition type.
    EXPECT_THAT(world.services(), Not(Contains(DiskService::WriteAt)));
    EXPECT_THAT(world.services(), Not(Contains(DiskService::SetPartitionType)));
    EXPECT_TRUE(CanOpenExclusively(world));
}

// The counts follow from the layout: 65,536 - 32 - 2 x 504 = 64,496 clusters, and (2,097,152 - 32
// - 2 x 256) / 64 = 32,759. Clusters must be a power of two in sectors, and 256 does not fit the
// boot sector's one byte. At 512 bytes a cluster, 300,000,000 sectors give some 295 million
// clusters, more than 28-bit FAT entries can number. A sector count of 4,294,967,295 is refused,
// while one less is among the sizes taken above.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fat32Refused,
    ::testing::Values(RefusedCase{"BelowSmallest", 65535, 0, "too small"},
                      // 64,496 and 65,524 clusters: FAT16 by their count.
                      RefusedCase{"SmallestSectorCount", 65536, 0, "64496 clusters are too few"},
                      RefusedCase{"OneBelowTheFewestClusters", kSmallestVolume - 1, 0,
                                  "65524 clusters are too few"},
                      RefusedCase{"GivenClustersTooLargeForTheVolume", 2097152, 32768,
                                  "32759 clusters are too few"},
                      RefusedCase{"Full32BitCount", 4294967295, 0, "too large"},
                      RefusedCase{"ClusterOfThreeSectors", 1048576, 1536, "cannot be used"},
                      RefusedCase{"ClusterOf256Sectors", 1048576, 131072, "cannot be used"},
                      RefusedCase{"TooManyClusters", 300000000, 512, "use larger clusters"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Failing steps ----

TEST(Fat32Formatter, RetriesAVolumeSomeoneHoldsOpenOneSecondApart) {
    Fat32World world(kSmallestVolume);
    auto& io = world.platform().deviceIo();
    // This handle stays open through the first format and makes each of the formatter's opens
    // fail.
    const auto held =
        io.open(world.volumePath().c_str(), platform::DeviceAccess::ReadWrite, nullptr);
    ASSERT_NE(held, platform::kInvalidDevice);
    const auto boot = world.volumeSector(0);

    EXPECT_EQ(disk::FormatFat32(world.letter(), Params()), 0);

    // The wait comes only between two tries, so five opens make four sleeps of 1000 ms. The
    // virtual clock records them.
    EXPECT_EQ(world.clock().sleeps(), std::vector<std::uint32_t>(4, 1000));  // 5 opens
    const auto lines = world.debugLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         std::string("Failed to open device - close drive ") + world.letter() +
                             " before formatting!!"),
              5);
    // Without a handle no disk service may be called, neither a lock nor a write.
    EXPECT_TRUE(world.services().empty());
    EXPECT_EQ(world.volumeSector(0), boot);

    io.close(held);
    EXPECT_EQ(disk::FormatFat32(world.letter(), Params()), 1);
}

TEST(Fat32Formatter, OpensOnceWhenNoRetryCountIsSet) {
    Fat32World world(kSmallestVolume);
    // A count of 0 still leaves the first open. What falls away is the wait and the second try,
    // and on a free volume that single open is enough.
    records::FormatRetryCount = 0;
    auto& io = world.platform().deviceIo();
    const auto held =
        io.open(world.volumePath().c_str(), platform::DeviceAccess::ReadWrite, nullptr);
    EXPECT_EQ(disk::FormatFat32(world.letter(), Params()), 0);
    EXPECT_TRUE(world.clock().sleeps().empty());
    io.close(held);
    EXPECT_EQ(disk::FormatFat32(world.letter(), Params()), 1);
}

struct StepFault {
    const char* name;
    DiskService service;
    // Without an offset the fault hits every call of the service. With one it hits the write that
    // starts there, counted in bytes from the start of the volume.
    std::optional<std::uint64_t> atOffset;
    int result;
    const char* debugLine;
    // Tells how far the format got: the partition type changes from 0x07 to 0x0C after the sectors
    // are written and before the volume is dismounted.
    bool partitionRetyped;
};

class Fat32StepFaults : public ::testing::TestWithParam<StepFault> {};

TEST_P(Fat32StepFaults, EndTheFormatAsTheStepDecides) {
    const auto& c = GetParam();
    Fat32World world(kSmallestVolume);
    auto fault = DiskFault::On(c.service).always();
    // The offset separates steps that share WriteAt. Clearing also covers sector 32, but no
    // clearing write starts there, so a fault at 32 * 512 is met first by the write of the FAT's
    // first sector.
    if (c.atOffset) {
        fault.at(*c.atOffset);
    }
    world.io().diskFaults().add(fault);

    EXPECT_EQ(disk::FormatFat32(world.letter(), Params("LBL")), c.result);

    EXPECT_THAT(world.debugLines(), Contains(c.debugLine));
    EXPECT_EQ(world.diskBytes(0x1BE + 4, 1)[0], c.partitionRetyped ? 0x0C : 0x07);
    EXPECT_TRUE(CanOpenExclusively(world));  // closing let go of the lock
    // Only the open is tried again; a step that fails later ends the format without a wait.
    EXPECT_TRUE(world.clock().sleeps().empty());
}

// The cases follow the order of the steps. A failed dismount gives 0 although the partition is
// already retyped, whereas a failed unlock still gives 1, as the volume is complete by then.
INSTANTIATE_TEST_SUITE_P(
    Steps, Fat32StepFaults,
    ::testing::Values(
        StepFault{"Lock",
                  DiskService::LockVolume,
                  {},
                  0,
                  "Failed to lock device while formating FAT32",
                  false},
        StepFault{"Geometry", DiskService::Geometry, {}, 0, "Failed to get device geometry", false},
        StepFault{"PartitionInfo",
                  DiskService::PartitionInfo,
                  {},
                  0,
                  "Failed to get parition info",
                  false},
        StepFault{"Clearing", DiskService::WriteAt, std::uint64_t{0}, 0,
                  "zero_sectors Failed to write", false},
        StepFault{"FirstFatSector", DiskService::WriteAt, std::uint64_t{32 * 512}, 0,
                  "write_sect Failed to write", false},
        StepFault{"BackupBootSector", DiskService::WriteAt, std::uint64_t{6 * 512}, 0,
                  "write_sect Failed to write", false},
        StepFault{"PartitionType",
                  DiskService::SetPartitionType,
                  {},
                  0,
                  "Failed to set parition info",
                  false},
        StepFault{
            "Dismount", DiskService::DismountVolume, {}, 0, "Failed to dismount device", true},
        StepFault{"Unlock", DiskService::UnlockVolume, {}, 1, "Failed to unlock device", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fat32Formatter, FailsWhenTheLabelEntryCannotBeWritten) {
    // fsck.fat would remove the boot sector's label that no entry matches.
    Fat32World world(kSmallestVolume);
    // Failing WRITE(10) hits just the label entry, because the other sectors are written through
    // WriteAt and succeed.
    world.bridge().faults().add(sim::FaultRule::On(0x2A).always().checkCondition());

    EXPECT_EQ(disk::FormatFat32(world.letter(), Params("USB Disk")), 0);

    EXPECT_THAT(world.debugLines(), Contains("Failed to write the volume label entry"));
    // The label entry comes before the dismount, so its failure ends the format with that step not
    // reached.
    EXPECT_THAT(world.services(), Not(Contains(DiskService::DismountVolume)));
    EXPECT_TRUE(CanOpenExclusively(world));
}

TEST(Fat32Formatter, ReadsTheBlockItLabelsAndKeepsTheRestOfIt) {
    Fat32World world(kSmallestVolume);
    // 0x28 is READ(10). The label is put into a block that is read first, so a failed read fails
    // the format as well.
    world.bridge().faults().add(sim::FaultRule::On(0x28).always().checkCondition());
    EXPECT_EQ(disk::FormatFat32(world.letter(), Params("USB Disk")), 0);
    // The faults are set to hit always, so without this the second format would fail too.
    world.bridge().faults().clear();

    ASSERT_EQ(disk::FormatFat32(world.letter(), Params("USB Disk")), 1);
    // The root cluster is the first after the reserved sectors and both FATs: 32 + 2 x 512 =
    // sector 1056 of the volume.
    const auto root = world.volumeSector(32 + 2 * 512);
    EXPECT_EQ(std::string(root.begin(), root.begin() + 11), "USB Disk   ");
    EXPECT_EQ(root[11], 0x08);
    // Past the name and the attribute, the sector keeps the zeros it was read with.
    EXPECT_TRUE(std::all_of(root.begin() + 12, root.end(), [](auto b) { return b == 0; }));
}

// ---- Several ports at once ----

TEST(Fat32Formatter, FormatsSeveralVolumesAtOnce) {
    constexpr std::size_t kPorts = 4;
    Fat32World world(1050624, 512, kPorts);
    // -1 is not a result the formatter gives in these tests, so a worker that stored nothing would
    // show up as a failure.
    std::vector<int> results(kPorts, -1);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < kPorts; ++i) {
        // The index is captured by value because the loop goes on changing its own. Each worker
        // writes just its own element of results, so the vector needs no lock.
        workers.emplace_back([&, i] {
            const std::string label = "PORT" + std::to_string(i + 1);
            results[i] = disk::FormatFat32(world.letter(i), Params(label.c_str()));
        });
    }
    // All workers have to be joined before the results are read, and before the world they refer
    // to goes away.
    for (auto& worker : workers) {
        worker.join();
    }
    // Each volume must carry its own label: a formatter that kept its state in shared buffers
    // could put one port's label on another.
    for (std::size_t i = 0; i < kPorts; ++i) {
        EXPECT_EQ(results[i], 1) << i;
        const auto info = world.platform().volumes().volumeInformation(world.letter(i));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->label, "PORT" + std::to_string(i + 1));
        EXPECT_FSCK_CLEAN_AT(world, i);
    }
}

}  // namespace
