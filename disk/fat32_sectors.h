#pragma once
// The sectors the FAT32 formatter writes, built as bytes: the boot sector,
// the FSInfo sector, the first sector of a FAT, the label field and the
// volume ID.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "disk/fat32_geometry.h"
#include "disk/fat32_layout.h"
#include "platform/clock.h"

namespace disk {

using Fat32LabelField = std::array<std::uint8_t, fat32::kLabelBytes>;

// What the boot sector takes from outside the size computations.
struct Fat32Identity {
    std::uint32_t volumeId = 0;
    Fat32LabelField label{};
    std::uint32_t sectorsPerTrack = 0;    // low 16 bits go into the boot sector
    std::uint32_t tracksPerCylinder = 0;  // likewise
    std::uint32_t hiddenSectors = 0;      // the partition's first sector
};

// The label as the boot sector and the label entry hold it: its first 11
// characters, case kept, padded with spaces; all spaces for none.
Fat32LabelField LabelField(std::string_view label);

std::vector<std::uint8_t> BuildBootSector(const Fat32Geometry& geometry,
                                          const Fat32Identity& identity);
// Free count ClusterCount - 1 (only the root's cluster is taken), next free 3.
std::vector<std::uint8_t> BuildFsInfoSector(const Fat32Geometry& geometry);
// Entries 0, 1 and the root's end of chain; the rest free.
std::vector<std::uint8_t> BuildFirstFatSector(const Fat32Geometry& geometry);

// From the local time, in 16-bit arithmetic that wraps:
// low = (month x 256 + day) + (ms / 10 + second x 256),
// high = (hour x 256 + minute) + year.
std::uint32_t VolumeIdOf(const platform::LocalTime& time);
// VolumeIdOf the platform clock's local time now.
std::uint32_t GetVolumeId();

}  // namespace disk
