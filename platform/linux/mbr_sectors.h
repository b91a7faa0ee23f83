#pragma once
// The master boot record in the first 512 bytes of a disk, as the layout calls
// read and write it on Linux, which has no layout calls of its own:
//
//   0x000  boot code (440 bytes): whoever wrote it owns it, it is kept
//   0x1B8  disk signature, little-endian
//   0x1BC  two zero bytes
//   0x1BE  four partition entries of 16 bytes:
//          +0 status (0x80 active), +1 first CHS, +4 type, +5 last CHS,
//          +8 first sector, +12 sectors (both little-endian, in logical sectors)
//   0x1FE  55 AA
//
// The CHS fields come from the synthetic 255 x 63 geometry the backend
// reports; beyond 1024 cylinders they hold FE FF FF ("use the LBA").
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/device_io.h"

namespace linuxbackend::mbr {

inline constexpr std::size_t kBytes = 512;
inline constexpr std::size_t kBootCodeBytes = 440;
inline constexpr std::size_t kSignatureAt = 440;
inline constexpr std::size_t kEntriesAt = 446;
inline constexpr std::size_t kEntryBytes = 16;
inline constexpr std::size_t kEntryCount = 4;
inline constexpr std::size_t kBootSignatureAt = 510;
inline constexpr std::uint8_t kBootSignature0 = 0x55;
inline constexpr std::uint8_t kBootSignature1 = 0xAA;

// Offsets inside one entry.
inline constexpr std::size_t kStatusAt = 0;
inline constexpr std::size_t kFirstChsAt = 1;
inline constexpr std::size_t kTypeAt = 4;
inline constexpr std::size_t kLastChsAt = 5;
inline constexpr std::size_t kFirstSectorAt = 8;
inline constexpr std::size_t kSectorCountAt = 12;

inline constexpr std::uint8_t kActive = 0x80;

inline constexpr std::uint32_t kHeads = 255;
inline constexpr std::uint32_t kSectorsPerTrack = 63;
inline constexpr std::uint32_t kChsCylinders = 1024;

using Sector = std::span<std::uint8_t, kBytes>;
using ConstSector = std::span<const std::uint8_t, kBytes>;

// The three CHS bytes (head; sector with the cylinder's bits 8-9 on top;
// cylinder bits 0-7) of a logical sector.
std::array<std::uint8_t, 3> ChsOf(std::uint64_t sector);

// The signature and the four entries, each with its partition number 1-4 when
// used (and 0 when not); a sector without 55 AA holds no table and gives an
// empty layout.
platform::DriveLayout DecodeLayout(ConstSector sector, std::uint32_t sectorBytes);

// An empty table with this signature and 55 AA; the boot code stays.
void WriteEmptyTable(Sector sector, std::uint32_t signature);

// Writes the layout's signature, 55 AA and every entry whose rewritePartition
// is set (others keep their bytes; on a sector without 55 AA they are
// cleared). Refuses, writing nothing, more than four
// entries, an entry that is not in whole sectors inside the disk or does not
// fit 32 bits, and entries that overlap. Returns false when refused.
bool WriteLayout(Sector sector, const platform::DriveLayout& layout, std::uint32_t sectorBytes,
                 std::uint64_t diskBytes);

// The index of the used entry that starts at this byte offset.
std::optional<std::size_t> EntryStartingAt(ConstSector sector, std::uint64_t offset,
                                           std::uint32_t sectorBytes);

// Sets the type byte of one entry.
void SetEntryType(Sector sector, std::size_t index, std::uint8_t type);

}  // namespace linuxbackend::mbr
