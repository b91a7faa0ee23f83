#pragma once
// The station's own FAT32 formatter: puts a FAT32 file system on one volume
// of a bridge disk, writing only the system area (reserved sectors with the
// boot sector, FSInfo and their backups, both FATs, the root directory's
// cluster with its volume-label entry), sets the partition type to FAT32 and
// dismounts the volume so that the system mounts the new file system at its
// next access. The data clusters are left as they are.
//
// Volumes of 65,536 to 0xFFFFFFFE sectors of 512 to 4096 bytes, with 65,525
// to 0x0FFFFFFF clusters (fewer would make the volume FAT16 by its count). Several ports may format
// at the same time, each its own volume; the exclusive open and the volume lock keep everyone else
// away.
#include <cstdint>

namespace disk {

inline constexpr unsigned kFormatRetryPauseMs = 1000;

struct Fat32FormatParams {
    std::uint32_t clusterBytes = 0;  // 0: chosen by volume size
    char volumeLabel[12] = {};       // at most 11 characters and the terminator
};

// 1 formatted, 0 failed. The volume "\\.\X:" is opened exclusively up to
// FormatRetryCount times (at least once), one second apart. Every write of
// the system area must succeed, the label entry in the root directory
// included; an empty label writes no entry.
[[nodiscard]] int FormatFat32(char letter, const Fat32FormatParams& params);

}  // namespace disk
