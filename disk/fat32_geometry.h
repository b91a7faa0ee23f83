#pragma once
// The size computations of the FAT32 formatter: sectors per cluster by
// volume size, the FAT's size in sectors, the cluster count and the system
// area (reserved sectors, both FATs and the root directory's cluster), with
// the limits a volume must keep to be formatted.
#include <cstdint>

#include "disk/fat32_layout.h"

namespace disk {

// floor(4 x (total - reserved) / (spc x bps + 4 x fats)) + 1, the numerator in
// 64 bits: a first estimate that can fall a few bytes short of the clusters
// it leaves (see PlanFat32). 0 when the divisor is 0.
std::uint32_t get_fat_size_sectors(std::uint32_t totalSectors, std::uint32_t reservedSectors,
                                   std::uint32_t sectorsPerCluster, std::uint32_t fatCount,
                                   std::uint32_t bytesPerSector);

// Cluster size in sectors for a volume of this many bytes (table by MiB).
// 0 for a sector size the table has no answer for.
std::uint8_t ChooseSectorsPerCluster(std::int64_t volumeBytes, std::uint32_t bytesPerSector);
// (clusterKB x 1024) / bytesPerSector, truncated; 0 for a sector size of 0 or
// a result that does not fit one byte.
std::uint8_t get_spc(std::uint32_t clusterKB, std::uint32_t bytesPerSector);

// Why a volume cannot be formatted; None when it can.
enum class Fat32Refusal {
    None,
    NoSectorSize,     // the drive reports 0 bytes per sector
    BadSectorSize,    // not a power of two from 512 to 4096
    TooSmall,         // fewer than 65,536 sectors
    TooBig,           // 0xFFFFFFFF sectors or more
    BadClusterSize,   // not a power of two of at most 128 sectors
    TooFewClusters,   // fewer than 65,525 clusters: a FAT16 volume by its count
    TooManyClusters,  // more than 0x0FFFFFFF clusters
};

struct Fat32Geometry {
    std::uint32_t bytesPerSector = 0;
    std::uint32_t totalSectors = 0;
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t fatSectors = 0;  // one FAT
    std::uint32_t clusterCount = 0;

    // Reserved area, both FATs and the root directory's cluster.
    std::uint32_t systemAreaSectors() const {
        return fat32::kReservedSectors + fat32::kFatCount * fatSectors + sectorsPerCluster;
    }
    // The root directory's first sector, counted from the volume's start.
    std::uint32_t rootDirectorySector() const {
        return fat32::kReservedSectors + fat32::kFatCount * fatSectors;
    }
    std::uint32_t secondFatSector() const { return fat32::kReservedSectors + fatSectors; }
    std::uint32_t clusterBytes() const { return sectorsPerCluster * bytesPerSector; }
};

struct Fat32Plan {
    Fat32Refusal refusal = Fat32Refusal::None;
    Fat32Geometry geometry;  // filled as far as the checks got
};

// The layout of a volume of partitionBytes with sectors of bytesPerSector;
// clusterBytes 0 chooses by volume size. The FAT always has room for every
// cluster and the two reserved entries: (clusters + 2) x 4 <= FATSz x bps.
Fat32Plan PlanFat32(std::uint64_t partitionBytes, std::uint32_t bytesPerSector,
                    std::uint32_t clusterBytes);

}  // namespace disk
