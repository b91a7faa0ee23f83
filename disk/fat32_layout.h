#pragma once
// The FAT32 on-disk layout the station writes: the fixed choices of the
// volume, the byte offsets of the boot sector (BIOS parameter block), the
// FSInfo sector, the FAT's first entries and the volume-label directory
// entry. Every multi-byte field is little-endian.
#include <cstddef>
#include <cstdint>

namespace disk::fat32 {

// Fixed choices.
inline constexpr std::uint32_t kReservedSectors = 32;
inline constexpr std::uint32_t kFatCount = 2;
inline constexpr std::uint32_t kFsInfoSector = 1;
inline constexpr std::uint32_t kBackupBootSector = 6;
inline constexpr std::uint32_t kBackupFsInfoSector = kBackupBootSector + kFsInfoSector;
inline constexpr std::uint32_t kRootCluster = 2;
inline constexpr std::uint32_t kFirstFreeCluster = kRootCluster + 1;
inline constexpr std::uint8_t kMediaFixedDisk = 0xF8;
inline constexpr std::uint8_t kDriveNumberHardDisk = 0x80;
inline constexpr std::uint8_t kExtendedBootSignature = 0x29;
inline constexpr std::uint8_t kPartitionTypeFat32Lba = 0x0C;

// Limits of the volumes the formatter takes.
inline constexpr std::uint64_t kMinTotalSectors = 65536;
inline constexpr std::uint64_t kTotalSectorsLimit = 0xFFFFFFFF;  // this many or more: too big
// Fewer clusters make a FAT16 volume by the FAT rules, whatever the boot
// sector says: drivers that go by the count would misread the FAT.
inline constexpr std::uint32_t kMinClusters = 65525;
inline constexpr std::uint32_t kMaxClusters = 0x0FFFFFFF;
inline constexpr std::uint32_t kMaxSectorsPerCluster = 128;  // one byte, a power of two
inline constexpr std::uint32_t kFatEntryBytes = 4;
inline constexpr std::uint32_t kReservedFatEntries = 2;  // entries 0 and 1 name no cluster

// Boot sector (sector 0, copy in sector 6); every byte not listed is zero.
//   00 EB 5A 90 | 03 "MSWIN4.1" | 0B bps | 0D spc | 0E 32 | 10 2 | 11 0 | 13 0
//   15 F8 | 16 0 | 18 spt | 1A heads | 1C hidden | 20 total | 24 FATSz
//   28 0 | 2A 0 | 2C 2 | 30 1 | 32 6 | 34 12 x 0 | 40 80 | 41 0 | 42 29
//   43 ID | 47 label (11) | 52 "FAT32   " | 1FE 55 AA (and at bps - 2)
namespace boot {
inline constexpr std::size_t kJump = 0;
inline constexpr std::uint8_t kJumpBytes[3] = {0xEB, 0x5A, 0x90};
inline constexpr std::size_t kOemName = 3;
inline constexpr char kOemNameText[] = "MSWIN4.1";
inline constexpr std::size_t kBytesPerSector = 11;       // 2 bytes
inline constexpr std::size_t kSectorsPerCluster = 13;    // 1 byte
inline constexpr std::size_t kReservedSectorCount = 14;  // 2 bytes
inline constexpr std::size_t kNumberOfFats = 16;         // 1 byte
inline constexpr std::size_t kRootEntryCount = 17;       // 2 bytes, 0 on FAT32
inline constexpr std::size_t kTotalSectors16 = 19;       // 2 bytes, 0 on FAT32
inline constexpr std::size_t kMedia = 21;                // 1 byte
inline constexpr std::size_t kFatSize16 = 22;            // 2 bytes, 0 on FAT32
inline constexpr std::size_t kSectorsPerTrack = 24;      // 2 bytes
inline constexpr std::size_t kNumberOfHeads = 26;        // 2 bytes
inline constexpr std::size_t kHiddenSectors = 28;        // 4 bytes
inline constexpr std::size_t kTotalSectors32 = 32;       // 4 bytes
inline constexpr std::size_t kFatSize32 = 36;            // 4 bytes
inline constexpr std::size_t kExtFlags = 40;             // 2 bytes, 0: FATs mirrored
inline constexpr std::size_t kFsVersion = 42;            // 2 bytes
inline constexpr std::size_t kRootClusterField = 44;     // 4 bytes
inline constexpr std::size_t kFsInfoField = 48;          // 2 bytes
inline constexpr std::size_t kBackupBootField = 50;      // 2 bytes
inline constexpr std::size_t kDriveNumber = 64;          // 1 byte
inline constexpr std::size_t kBootSignature = 66;        // 1 byte
inline constexpr std::size_t kVolumeId = 67;             // 4 bytes
inline constexpr std::size_t kVolumeLabel = 71;          // 11 bytes
inline constexpr std::size_t kFileSystemType = 82;       // 8 bytes
inline constexpr char kFileSystemTypeText[] = "FAT32   ";
inline constexpr std::size_t kSignature = 510;  // 55 AA
inline constexpr std::size_t kMinSectorBytes = 512;
}  // namespace boot

// FSInfo sector (sector 1, copy in sector 7); zero where not listed.
//   000 52 52 61 41 | 1E4 72 72 41 61 | 1E8 free count | 1EC next free
//   1FC 00 00 55 AA
namespace fsinfo {
inline constexpr std::size_t kLeadSignature = 0;
inline constexpr std::uint32_t kLeadSignatureValue = 0x41615252;
inline constexpr std::size_t kStructSignature = 484;
inline constexpr std::uint32_t kStructSignatureValue = 0x61417272;
inline constexpr std::size_t kFreeCount = 488;
inline constexpr std::size_t kNextFree = 492;
inline constexpr std::size_t kTrailSignature = 508;
inline constexpr std::uint32_t kTrailSignatureValue = 0xAA550000;
}  // namespace fsinfo

// First sector of each FAT: entries 0, 1 and the root directory's one
// cluster (end of chain); the rest of the FAT is zero (free).
namespace fat {
inline constexpr std::uint32_t kMediaEntry = 0x0FFFFFF8;
inline constexpr std::uint32_t kEndOfChain = 0x0FFFFFFF;
}  // namespace fat

// The volume-label entry: the first 32-byte entry of the root directory.
//   00 name (11, space padded) | 0B attribute 08 | 0C..1F as the sector holds
namespace direntry {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kAttribute = 11;
inline constexpr std::uint8_t kAttributeVolumeLabel = 0x08;
inline constexpr std::size_t kNameAndAttributeBytes = 12;
}  // namespace direntry

inline constexpr std::size_t kLabelBytes = 11;
// A volume without a label holds eleven of these in the boot sector's label
// field, and its root directory has no label entry.
inline constexpr char kLabelPad = ' ';

}  // namespace disk::fat32
