// The FAT32 size computations and sector builders on their own: the
// cluster-size table at its boundaries, the sizes the formatter must give,
// the FAT that always holds every cluster, the refusals, and the bytes of
// the boot sector, FSInfo, FAT start, label and volume ID.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "disk/fat32_geometry.h"
#include "disk/fat32_sectors.h"

namespace {

using disk::Fat32Geometry;
using disk::Fat32Refusal;
using disk::PlanFat32;

constexpr std::uint64_t kMiB = 1048576;

// Assembles the value from its highest byte down: for the bytes 55 AA it takes 0xAA first, then
// 0xAA << 8 | 0x55 gives 0xAA55. A count above 4 would push the high bytes out of the 32-bit
// result. at() throws on an offset past the end, so a sector that is too short fails the test
// instead of being read beyond its end.
std::uint32_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes.at(at + i);
    }
    return value;
}

// ---- Cluster size by volume size ----

struct ClusterCase {
    std::uint64_t mib;
    std::uint32_t bytesPerSector;
    std::uint8_t sectorsPerCluster;
};

class ClusterSizeTable : public ::testing::TestWithParam<ClusterCase> {};

// Tests both ends of one mebibyte, since the choice rounds the size down to whole MiB. With
// 512-byte sectors, 512 MiB plus 1,048,575 bytes still gets 1 sector per cluster, and 513 MiB gets
// 8.
TEST_P(ClusterSizeTable, ChoosesByWholeMebibytes) {
    const auto& c = GetParam();
    EXPECT_EQ(
        disk::ChooseSectorsPerCluster(static_cast<std::int64_t>(c.mib * kMiB), c.bytesPerSector),
        c.sectorsPerCluster);
    // A byte short of the next MiB still counts as this one.
    EXPECT_EQ(disk::ChooseSectorsPerCluster(static_cast<std::int64_t>((c.mib + 1) * kMiB - 1),
                                            c.bytesPerSector),
              c.sectorsPerCluster);
}

// Each pair of neighbours sits on the two sides of a step: up to 512 MiB the cluster is 512 bytes,
// then 4 KiB, 8 KiB above 8192 MiB, 16 KiB above 16384 and 32 KiB above 32768. The 4096-byte rows
// divide the same cluster sizes by the larger sector, so 8 KiB becomes 2, and the 512-byte step is
// held at one sector instead of falling to 0.
INSTANTIATE_TEST_SUITE_P(Boundaries, ClusterSizeTable,
                         ::testing::Values(ClusterCase{512, 512, 1}, ClusterCase{513, 512, 8},
                                           ClusterCase{8192, 512, 8}, ClusterCase{8193, 512, 16},
                                           ClusterCase{16384, 512, 16}, ClusterCase{16385, 512, 32},
                                           ClusterCase{32768, 512, 32}, ClusterCase{32769, 512, 64},
                                           ClusterCase{2097151, 512, 64}, ClusterCase{512, 4096, 1},
                                           ClusterCase{513, 4096, 1}, ClusterCase{8193, 4096, 2},
                                           ClusterCase{16385, 4096, 4},
                                           ClusterCase{32769, 4096, 8}));

// The first argument is in KiB: 32 * 1024 / 512 = 64. A result of 0 stands for a size that cannot
// be expressed, and a zero sector size gives that same 0 instead of a division fault.
TEST(ClusterSize, KilobytesBecomeSectorsAndNothingDividesByZero) {
    EXPECT_EQ(disk::get_spc(32, 512), 64);
    EXPECT_EQ(disk::get_spc(4, 4096), 1);
    EXPECT_EQ(disk::get_spc(2, 4096), 0);   // truncated
    EXPECT_EQ(disk::get_spc(256, 512), 0);  // 512 sectors do not fit the byte
    EXPECT_EQ(disk::get_spc(32, 0), 0);
    EXPECT_EQ(disk::ChooseSectorsPerCluster(1 << 30, 0), 0);
    EXPECT_EQ(disk::get_fat_size_sectors(65536, 32, 0, 0, 0), 0u);
}

// ---- The sizes the formatter gives ----

struct SizeCase {
    std::uint64_t sectors;
    std::uint32_t bytesPerSector;
    std::uint32_t sectorsPerCluster;
    std::uint32_t fatSectors;
    std::uint32_t clusterCount;
    // Counts the root directory's cluster as well as the reserved sectors and both FATs: 32 + 2 *
    // 119206 + 64 = 238508 for the 500 GB example.
    std::uint32_t systemAreaSectors;
};

class Fat32Sizes : public ::testing::TestWithParam<SizeCase> {};

// A cluster size of 0 leaves the choice to the size table. The refusal is asserted first so that
// the numbers of a refused plan are not compared.
TEST_P(Fat32Sizes, GiveTheKnownLayout) {
    const auto& c = GetParam();
    const auto plan = PlanFat32(c.sectors * c.bytesPerSector, c.bytesPerSector, 0);
    ASSERT_EQ(plan.refusal, Fat32Refusal::None);
    EXPECT_EQ(plan.geometry.totalSectors, c.sectors);
    EXPECT_EQ(plan.geometry.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(plan.geometry.fatSectors, c.fatSectors);
    EXPECT_EQ(plan.geometry.clusterCount, c.clusterCount);
    EXPECT_EQ(plan.geometry.systemAreaSectors(), c.systemAreaSectors);
}

// The cluster count is what remains after the 32 reserved sectors and two FATs, rounded down. For
// the first row (976768002 - 32 - 2 * 119206) / 64 gives 15258274, and the last 22 sectors belong
// to no cluster.
INSTANTIATE_TEST_SUITE_P(Examples, Fat32Sizes,
                         ::testing::Values(
                             // A 500 GB disk partitioned from sector 63.
                             SizeCase{976768002, 512, 64, 119206, 15258274, 238508},
                             // The smallest volumes taken: 65,525 clusters.
                             SizeCase{66581, 512, 1, 512, 65525, 1057},
                             SizeCase{65685, 4096, 1, 64, 65525, 161},
                             // The largest 32-bit sector count taken.
                             SizeCase{4294967294, 512, 64, 524161, 67092483, 1048418},
                             // The first estimate gives 8534 sectors, 4 bytes short of the two
                             // reserved entries and 1,092,351 clusters; one more sector holds them.
                             SizeCase{17494722, 512, 16, 8535, 1092351, 17118}));

// Shows that the last row above needs its correction. 8534 sectors hold 4,369,408 bytes, but
// 1,092,351 clusters and the two reserved entries take 4,369,412. Growing each FAT to 8535 takes
// two sectors from the data area and still leaves 1,092,351 clusters, so one step is enough there.
TEST(Fat32Sizes, TheFirstEstimateFallsShortWhereTheFatGrows) {
    const std::uint32_t estimate = disk::get_fat_size_sectors(17494722, 32, 16, 2, 512);
    EXPECT_EQ(estimate, 8534u);
    const std::uint64_t clusters = (17494722 - 32 - 2 * estimate) / 16;
    EXPECT_GT((clusters + 2) * 4, std::uint64_t{estimate} * 512);
}

TEST(Fat32Sizes, EveryClusterHasItsFatEntryAndTheClustersFillTheVolume) {
    // The seed is fixed so that a failing volume comes up again on the next run.
    std::mt19937_64 random(20211109);
    // The bounds are the smallest and largest sector counts that pass the size checks, so TooSmall
    // and TooBig would be failures here.
    std::uniform_int_distribution<std::uint64_t> sectors(65536, 0xFFFFFFFE);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t bps = i % 2 == 0 ? 512 : 4096;
        // A third of the rounds use the size table, the others a power of two from 512 to 32768
        // bytes. With 4096-byte sectors the smaller ones are below a sector and count as one
        // sector.
        const std::uint32_t clusterBytes = i % 3 == 0 ? 0 : 512u << (i % 7);
        const std::uint64_t total = sectors(random);
        const auto plan = PlanFat32(total * bps, bps, clusterBytes);
        // Random sizes can rightly fall outside the cluster limits, for example billions of
        // sectors in 512-byte clusters. Any other refusal fails the assertion below.
        if (plan.refusal == Fat32Refusal::TooManyClusters ||
            plan.refusal == Fat32Refusal::TooFewClusters) {
            continue;
        }
        ASSERT_EQ(plan.refusal, Fat32Refusal::None) << total << " x " << bps;
        const Fat32Geometry& g = plan.geometry;
        const std::uint64_t entriesBytes = (std::uint64_t{g.clusterCount} + 2) * 4;
        // Leaves out the root cluster, unlike systemAreaSectors(), because clusterCount includes
        // it; adding it here would count it twice.
        const std::uint64_t system = 32 + 2 * std::uint64_t{g.fatSectors};
        ASSERT_LE(entriesBytes, std::uint64_t{g.fatSectors} * bps) << total << " x " << bps;
        // Not more FAT than the clusters need, but for the estimate's one sector.
        ASSERT_LE(g.fatSectors, (entriesBytes + bps - 1) / bps + 1) << total << " x " << bps;
        // Together with the next check this pins the count exactly: the clusters fit in the
        // volume, and one more would not, so less than a cluster is left over.
        ASSERT_LE(system + std::uint64_t{g.clusterCount} * g.sectorsPerCluster, total);
        ASSERT_GT(system + (std::uint64_t{g.clusterCount} + 1) * g.sectorsPerCluster, total);
        // A volume with fewer clusters is read as FAT16, whatever its boot sector's text says. The
        // upper bound comes from FAT32 entries using 28 of their 32 bits.
        ASSERT_GE(g.clusterCount, 65525u);
        ASSERT_LE(g.clusterCount, 0x0FFFFFFFu);
    }
}

// ---- Refusals ----

struct RefusalCase {
    const char* what;
    std::uint64_t partitionBytes;
    std::uint32_t bytesPerSector;
    std::uint32_t clusterBytes;
    Fat32Refusal refusal;
};

class Fat32Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Fat32Refusals, NameTheReason) {
    const auto& c = GetParam();
    EXPECT_EQ(PlanFat32(c.partitionBytes, c.bytesPerSector, c.clusterBytes).refusal, c.refusal)
        << c.what;
}

// Each row should break one rule only, so sizes are picked to pass the others: 8192-byte sectors
// get 2^36 bytes, which is 8,388,608 sectors, so that the sector size is the reason. In 1 GiB, 32
// KiB clusters number at most 32768, below 65,525. Rows with None mark the accepted side of a
// limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fat32Refusals,
    ::testing::Values(
        RefusalCase{"65,535 sectors", 65535ull * 512, 512, 0, Fat32Refusal::TooSmall},
        RefusalCase{"65,536 sectors but half a sector", 65535ull * 512 + 256, 512, 0,
                    Fat32Refusal::TooSmall},
        // The fewest sectors, and the sizes up to the first with 65,525
        // clusters, would be FAT16 by their cluster count.
        RefusalCase{"65,536 sectors", 65536ull * 512, 512, 0, Fat32Refusal::TooFewClusters},
        RefusalCase{"66,580 sectors", 66580ull * 512, 512, 0, Fat32Refusal::TooFewClusters},
        RefusalCase{"66,581 sectors", 66581ull * 512, 512, 0, Fat32Refusal::None},
        RefusalCase{"65,684 sectors of 4 KiB", 65684ull * 4096, 4096, 0,
                    Fat32Refusal::TooFewClusters},
        RefusalCase{"1 GiB in clusters of 32 KiB", 1ull << 30, 512, 32768,
                    Fat32Refusal::TooFewClusters},
        RefusalCase{"0xFFFFFFFF sectors", 0xFFFFFFFFull * 512, 512, 0, Fat32Refusal::TooBig},
        RefusalCase{"no sector size", 1ull << 30, 0, 0, Fat32Refusal::NoSectorSize},
        RefusalCase{"sectors of 1000 bytes", 1ull << 30, 1000, 0, Fat32Refusal::BadSectorSize},
        RefusalCase{"sectors of 256 bytes", 1ull << 30, 256, 0, Fat32Refusal::BadSectorSize},
        RefusalCase{"sectors of 8192 bytes", 1ull << 36, 8192, 0, Fat32Refusal::BadSectorSize},
        RefusalCase{"clusters of 3 sectors", 1ull << 30, 512, 1536, Fat32Refusal::BadClusterSize},
        RefusalCase{"clusters of 256 sectors", 1ull << 30, 512, 131072,
                    Fat32Refusal::BadClusterSize},
        RefusalCase{"clusters of 512 bytes on 150 GB", 300000000ull * 512, 512, 512,
                    Fat32Refusal::TooManyClusters},
        RefusalCase{"clusters of 128 sectors", 1ull << 33, 512, 65536, Fat32Refusal::None},
        RefusalCase{"a cluster below a sector", 1ull << 30, 4096, 512, Fat32Refusal::None}));

// 512 / 4096 is 0 in whole sectors and is raised to 1. The second plan is refused for too few
// clusters, as the table above shows, yet its geometry already carries the 64 sectors per cluster.
TEST(Fat32Refusals, AGivenClusterSizeBelowASectorIsOneSector) {
    EXPECT_EQ(PlanFat32(1ull << 30, 4096, 512).geometry.sectorsPerCluster, 1u);
    EXPECT_EQ(PlanFat32(1ull << 30, 512, 32768).geometry.sectorsPerCluster, 64u);
}

// ---- Sector bytes ----

Fat32Geometry ExampleGeometry(std::uint32_t bps = 512) {
    return PlanFat32(976768002ull * 512 / bps * bps, bps, 0).geometry;
}

disk::Fat32Identity ExampleIdentity() {
    disk::Fat32Identity identity;
    identity.volumeId = 0x15EA0A22;
    identity.label = disk::LabelField("USB Disk");
    identity.sectorsPerTrack = 0x1003F;  // only the low 16 bits are kept
    identity.tracksPerCylinder = 0x200FF;
    identity.hiddenSectors = 63;
    return identity;
}

// Compares the whole sector with one built up from zeros, so a stray byte outside the listed
// fields fails as well as a wrong field.
TEST(Fat32BootSector, HoldsTheParameterBlockAndNothingElse) {
    const auto sector = disk::BuildBootSector(ExampleGeometry(), ExampleIdentity());
    ASSERT_EQ(sector.size(), 512u);
    std::vector<std::uint8_t> expected(512, 0);
    const auto put = [&](std::size_t at, std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) {
            expected[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    const auto text = [&](std::size_t at, std::string_view value) {
        std::copy(value.begin(), value.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(0, 0x905AEB, 3);
    text(3, "MSWIN4.1");
    put(11, 512, 2);
    put(13, 64, 1);
    put(14, 32, 2);
    put(16, 2, 1);
    // The fields around this byte that FAT12 and FAT16 use, for root entries, 16-bit sector count
    // and 16-bit FAT size, stay zero; readers take the 32-bit fields further down instead.
    put(21, 0xF8, 1);
    put(24, 0x3F, 2);
    put(26, 0xFF, 2);
    put(28, 63, 4);
    put(32, 976768002, 4);
    put(36, 119206, 4);
    // The root directory starts in cluster 2, the first one of the data area, which the first FAT
    // sector has to mark as used.
    put(44, 2, 4);
    put(48, 1, 2);
    put(50, 6, 2);
    put(64, 0x80, 1);
    put(66, 0x29, 1);
    put(67, 0x15EA0A22, 4);
    text(71, "USB Disk   ");
    text(82, "FAT32   ");
    put(510, 0xAA55, 2);
    EXPECT_EQ(sector, expected);
}

TEST(Fat32BootSector, ALargerSectorEndsInTheSignatureToo) {
    const auto sector = disk::BuildBootSector(ExampleGeometry(4096), ExampleIdentity());
    ASSERT_EQ(sector.size(), 4096u);
    EXPECT_EQ(Le(sector, 510, 2), 0xAA55u);
    EXPECT_EQ(Le(sector, 4094, 2), 0xAA55u);
    EXPECT_EQ(Le(sector, 11, 2), 4096u);
}

// One cluster of the 15,258,274 is taken by the root directory, which leaves 15,258,273 free, and
// the search for a free one can start at 3.
TEST(Fat32FsInfo, CountsAllClustersButTheRootsAsFree) {
    const auto sector = disk::BuildFsInfoSector(ExampleGeometry());
    EXPECT_EQ(Le(sector, 0, 4), 0x41615252u);
    EXPECT_EQ(Le(sector, 484, 4), 0x61417272u);
    EXPECT_EQ(Le(sector, 488, 4), 15258273u);
    EXPECT_EQ(Le(sector, 492, 4), 3u);
    EXPECT_EQ(Le(sector, 508, 4), 0xAA550000u);
    // Blanks the five checked fields in a copy, so that what is left must be all zero.
    auto rest = sector;
    for (const std::size_t field : {0, 484, 488, 492, 508}) {
        std::fill_n(rest.begin() + static_cast<std::ptrdiff_t>(field), 4, 0);
    }
    EXPECT_EQ(rest, std::vector<std::uint8_t>(512, 0));
}

// Entry 0 repeats the boot sector's media byte 0xF8 in its low bits, entry 1 is reserved, and
// entry 2 ends the root's chain at once. The three take 12 bytes; the zeros after them mean free
// clusters.
TEST(Fat32FirstFatSector, ChainsOnlyTheRootCluster) {
    const auto sector = disk::BuildFirstFatSector(ExampleGeometry());
    EXPECT_EQ(Le(sector, 0, 4), 0x0FFFFFF8u);
    EXPECT_EQ(Le(sector, 4, 4), 0x0FFFFFFFu);
    EXPECT_EQ(Le(sector, 8, 4), 0x0FFFFFFFu);
    EXPECT_TRUE(std::all_of(sector.begin() + 12, sector.end(), [](auto b) { return b == 0; }));
}

TEST(Fat32Label, IsPaddedToElevenCharactersWithItsCaseKept) {
    const auto field = [](std::string_view label) {
        const auto bytes = disk::LabelField(label);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(field("USB Disk"), "USB Disk   ");
    EXPECT_EQ(field("usb disk"), "usb disk   ");
    EXPECT_EQ(field("ABCDEFGHIJK"), "ABCDEFGHIJK");
    EXPECT_EQ(field("ABCDEFGHIJKLMN"), "ABCDEFGHIJK");
    EXPECT_EQ(field(""), "           ");
}

// Year and time make the high half: 2021 + 14 * 256 + 5 = 0x15EA. Date, seconds and hundredths
// make the low half: (3 * 256 + 9) + (7 * 256 + 25) = 0x0A22.
TEST(Fat32VolumeId, ComesFromTheLocalTimeIn16BitHalves) {
    platform::LocalTime time;
    time.year = 2021;
    time.month = 3;
    time.day = 9;
    time.hour = 14;
    time.minute = 5;
    time.second = 7;
    time.millisecond = 250;
    EXPECT_EQ(disk::VolumeIdOf(time), 0x15EA0A22u);
    // The halves wrap instead of carrying into each other.
    time.year = 65535;
    time.hour = 0;
    time.minute = 1;
    // 65535 + 0 * 256 + 1 is 65536, which leaves 0 in 16 bits.
    EXPECT_EQ(disk::VolumeIdOf(time) >> 16, 0u);
}

}  // namespace
