#pragma once
// The master boot record the partition writers produce, as named offsets:
//
//   0x000  boot code, then its three messages at 0x12C, 0x144 and 0x163
//   0x17C  zeros
//   0x1B5  the low bytes of the three message offsets, read by the boot code
//   0x1B8  disk signature, little-endian
//   0x1BC  zero
//   0x1BE  four partition entries of 16 bytes
//   0x1FE  55 AA
#include <cstddef>
#include <cstdint>

namespace disk::mbr {

inline constexpr std::size_t kBytes = 512;

inline constexpr std::size_t kBootCodeBytes = 0x17C;
inline constexpr std::size_t kInvalidTableMessage = 0x12C;
inline constexpr std::size_t kLoadErrorMessage = 0x144;
inline constexpr std::size_t kMissingSystemMessage = 0x163;
inline constexpr std::size_t kMessageOffsetBytes = 0x1B5;  // 3 bytes
inline constexpr std::size_t kDiskSignature = 0x1B8;       // 4 bytes
inline constexpr std::size_t kPartitionTable = 0x1BE;      // 4 x 16 bytes
inline constexpr std::size_t kBootSignature = 0x1FE;       // 55 AA
inline constexpr std::uint8_t kBootSignature0 = 0x55;
inline constexpr std::uint8_t kBootSignature1 = 0xAA;

inline constexpr std::size_t kEntryCount = 4;

// Every disk the legacy writer prepares carries this signature.
inline constexpr std::uint32_t kLegacyDiskSignature = 0xB1732E49;

// The one partition: from sector 63 to the end of the geometry, type NTFS,
// not active.
inline constexpr std::uint64_t kFirstPartitionSector = 63;
inline constexpr std::uint8_t kPartitionTypeNtfs = 0x07;
// The partition needs at least one sector after the 63 in front of it. An
// entry holds its first sector and its length in 32 bits each, so a
// partition reaches at most sector 63 + 0xFFFFFFFF - 1.
inline constexpr std::uint64_t kMinDiskSectors = kFirstPartitionSector + 1;
inline constexpr std::uint64_t kMaxEntrySectors = 0xFFFFFFFF;  // a start or a length

}  // namespace disk::mbr
