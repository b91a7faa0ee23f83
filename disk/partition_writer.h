#pragma once
// The partition step: a fresh MBR partition table with exactly one NTFS-type
// partition from sector 63 to the end of the disk as its geometry describes
// it. CreateMbrPartitionEx uses the extended layout calls (every system
// after Windows 2000); CreateMbrPartitionLegacy writes a whole boot sector
// first and uses the legacy calls (Windows 2000). Each opens the disk path,
// does its work and closes it again; several ports may call at once, each
// on its own disk.
//
// A disk of fewer than 64 sectors, or one whose partition would be longer
// than the entry's 32-bit length can say (more than 63 + 0xFFFFFFFF
// sectors), is refused with 0 before anything is written.
#include "bridge/disk_queries.h"  // GetDiskLetter, GetDiskSizeMB

namespace disk {

inline constexpr int kZeroSectorWrites = 5;
inline constexpr unsigned kZeroSectorPauseMs = 300;

// 1 when the partition table was written.
[[nodiscard]] int CreateMbrPartitionEx(const char* path);
// 1 when the boot sector and the partition table were written.
[[nodiscard]] int CreateMbrPartitionLegacy(const char* path);

using bridge::GetDiskLetter;
using bridge::GetDiskSizeMB;

}  // namespace disk
