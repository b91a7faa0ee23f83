/*
 * Turns a partition's byte length, sector size and wanted cluster size into a FAT32 layout or a
 * reason for refusal. PlanFat32 drives the work and stops at the first failed check: sector size,
 * sector count, cluster size, then the cluster count left by the sized FAT. The order matters,
 * because later steps divide by or narrow values that earlier ones have checked. Nothing here
 * touches a device or keeps state between calls.
 */
#include "disk/fat32_geometry.h"

#include <algorithm>
#include <array>
#include <limits>

namespace disk {
namespace {

using namespace fat32;

constexpr std::int64_t kMiB = 1048576;
constexpr std::uint32_t kMinSectorBytes = 512;
constexpr std::uint32_t kMaxSectorBytes = 4096;

// Cluster size by volume size: up to maxMiB, clusterKB kilobytes (0: one sector).
struct ClusterSizeRow {
    std::int64_t maxMiB;
    std::uint32_t clusterKB;
};
// Rows are in rising order and the first fit wins, with the limit itself included. The last row
// takes every larger volume.
constexpr std::array<ClusterSizeRow, 5> kClusterSizeByVolume = {{
    {512, 0},
    {8192, 4},
    {16384, 8},
    {32768, 16},
    {std::numeric_limits<std::int64_t>::max(), 32},
}};

constexpr bool IsPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

std::uint32_t ClusterCountOf(std::uint32_t totalSectors, std::uint32_t fatSectors,
                             std::uint32_t sectorsPerCluster) {
    const std::uint64_t system = kReservedSectors + std::uint64_t{kFatCount} * fatSectors;
    // Sectors left over after the last whole cluster stay unused. A system area as large as the
    // volume or larger gives 0, not a wrapped difference.
    return totalSectors > system
               ? static_cast<std::uint32_t>((totalSectors - system) / sectorsPerCluster)
               : 0;
}

bool FatHoldsClusters(const Fat32Geometry& geometry) {
    const std::uint64_t entries = std::uint64_t{geometry.clusterCount} + kReservedFatEntries;
    return entries * kFatEntryBytes <= std::uint64_t{geometry.fatSectors} * geometry.bytesPerSector;
}

// The first estimate can leave the two reserved entries without room; each
// extra FAT sector takes clusters away, so a step or two settles it.
void SizeFat(Fat32Geometry& geometry) {
    // Example with 130161 sectors of 512 bytes, one per cluster: the estimate is 1001 FAT sectors,
    // leaving 128127 clusters. They need 128129 entries but 1001 sectors hold 128128, so the loop
    // goes to 1002 sectors and 128125 clusters, which fit.
    geometry.fatSectors =
        get_fat_size_sectors(geometry.totalSectors, kReservedSectors, geometry.sectorsPerCluster,
                             kFatCount, geometry.bytesPerSector);
    geometry.clusterCount =
        ClusterCountOf(geometry.totalSectors, geometry.fatSectors, geometry.sectorsPerCluster);
    while (!FatHoldsClusters(geometry)) {
        ++geometry.fatSectors;
        geometry.clusterCount =
            ClusterCountOf(geometry.totalSectors, geometry.fatSectors, geometry.sectorsPerCluster);
    }
}

std::uint32_t SectorsPerCluster(std::uint64_t partitionBytes, std::uint32_t bytesPerSector,
                                std::uint32_t clusterBytes) {
    if (clusterBytes == 0) {
        const auto volumeBytes = static_cast<std::int64_t>(
            std::min<std::uint64_t>(partitionBytes, std::numeric_limits<std::int64_t>::max()));
        return ChooseSectorsPerCluster(volumeBytes, bytesPerSector);
    }
    // A wanted size below one sector becomes one sector; others are cut to whole sectors, so 6144
    // bytes at 512 give 12, which PlanFat32 refuses as no power of two.
    return std::max<std::uint32_t>(clusterBytes / bytesPerSector, 1);
}

Fat32Refusal CheckSectors(std::uint64_t totalSectors) {
    if (totalSectors < kMinTotalSectors) {
        return Fat32Refusal::TooSmall;
    }
    return totalSectors >= kTotalSectorsLimit ? Fat32Refusal::TooBig : Fat32Refusal::None;
}

Fat32Refusal CheckSectorSize(std::uint32_t bytesPerSector) {
    if (bytesPerSector == 0) {
        return Fat32Refusal::NoSectorSize;
    }
    const bool usable = IsPowerOfTwo(bytesPerSector) && bytesPerSector >= kMinSectorBytes &&
                        bytesPerSector <= kMaxSectorBytes;
    return usable ? Fat32Refusal::None : Fat32Refusal::BadSectorSize;
}

Fat32Refusal CheckClusterCount(std::uint32_t clusterCount) {
    if (clusterCount < kMinClusters) {
        return Fat32Refusal::TooFewClusters;
    }
    return clusterCount > kMaxClusters ? Fat32Refusal::TooManyClusters : Fat32Refusal::None;
}

}  // namespace

std::uint32_t get_fat_size_sectors(std::uint32_t totalSectors, std::uint32_t reservedSectors,
                                   std::uint32_t sectorsPerCluster, std::uint32_t fatCount,
                                   std::uint32_t bytesPerSector) {
    // Each cluster costs its own bytes plus 4 bytes in each FAT, so dividing by this sum shares
    // the space between data and FATs.
    const std::uint64_t divisor =
        std::uint64_t{sectorsPerCluster} * bytesPerSector + std::uint64_t{4} * fatCount;
    if (divisor == 0) {
        return 0;
    }
    const std::uint64_t dataSectors =
        totalSectors > reservedSectors ? totalSectors - reservedSectors : 0;
    return static_cast<std::uint32_t>(std::uint64_t{4} * dataSectors / divisor + 1);
}

std::uint8_t get_spc(std::uint32_t clusterKB, std::uint32_t bytesPerSector) {
    if (bytesPerSector == 0) {
        return 0;
    }
    const std::uint64_t sectors = std::uint64_t{clusterKB} * 1024 / bytesPerSector;
    return sectors <= std::numeric_limits<std::uint8_t>::max() ? static_cast<std::uint8_t>(sectors)
                                                               : 0;
}

std::uint8_t ChooseSectorsPerCluster(std::int64_t volumeBytes, std::uint32_t bytesPerSector) {
    if (bytesPerSector == 0) {
        return 0;
    }
    // Part of a MiB is dropped, so a volume just under 8193 MiB still gets 4 KB clusters, 8
    // sectors of 512 bytes.
    const std::int64_t volumeMiB = volumeBytes / kMiB;
    for (const auto& row : kClusterSizeByVolume) {
        if (volumeMiB <= row.maxMiB) {
            return row.clusterKB == 0 ? 1 : get_spc(row.clusterKB, bytesPerSector);
        }
    }
    return 0;
}

Fat32Plan PlanFat32(std::uint64_t partitionBytes, std::uint32_t bytesPerSector,
                    std::uint32_t clusterBytes) {
    Fat32Plan plan;
    plan.refusal = CheckSectorSize(bytesPerSector);
    if (plan.refusal != Fat32Refusal::None) {
        return plan;
    }
    Fat32Geometry& geometry = plan.geometry;
    geometry.bytesPerSector = bytesPerSector;
    const std::uint64_t totalSectors = partitionBytes / bytesPerSector;
    plan.refusal = CheckSectors(totalSectors);
    if (plan.refusal != Fat32Refusal::None) {
        return plan;
    }
    // Loses nothing, since CheckSectors refused counts of 0xFFFFFFFF and more.
    geometry.totalSectors = static_cast<std::uint32_t>(totalSectors);
    geometry.sectorsPerCluster = SectorsPerCluster(partitionBytes, bytesPerSector, clusterBytes);
    // A count of 0 fails the power-of-two test as well.
    if (!IsPowerOfTwo(geometry.sectorsPerCluster) ||
        geometry.sectorsPerCluster > kMaxSectorsPerCluster) {
        plan.refusal = Fat32Refusal::BadClusterSize;
        return plan;
    }
    SizeFat(geometry);
    // Checked after SizeFat has settled, since an added FAT sector can lower the count.
    plan.refusal = CheckClusterCount(geometry.clusterCount);
    return plan;
}

}  // namespace disk
