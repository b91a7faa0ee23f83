#pragma once
// The partition table in sector 0 of a simulated disk, as the system's disk
// services read and write it: the disk signature at 0x1B8, four primary
// entries at 0x1BE and the boot signature 55 AA at 0x1FE. The boot code in
// front of it belongs to whoever wrote it and is left alone.
#include <array>
#include <cstdint>
#include <span>

#include "platform/device_io.h"

namespace sim {

inline constexpr std::size_t kMbrBytes = 512;
inline constexpr std::size_t kMbrEntries = 4;

struct MbrEntry {
    bool active = false;
    std::uint8_t type = 0;  // 0: unused
    std::uint32_t firstLba = 0;
    std::uint32_t sectors = 0;

    bool used() const { return type != 0 && sectors != 0; }
};

struct MbrTable {
    bool valid = false;  // the sector ends in 55 AA
    std::uint32_t signature = 0;
    std::array<MbrEntry, kMbrEntries> entries{};
};

// sector0: at least kMbrBytes.
MbrTable DecodeMbr(std::span<const std::uint8_t> sector0);

// Writes the signature, the four entries (their CHS fields from the
// geometry) and 55 AA into sector0; bytes 0x000-0x1B7 stay as they are.
void EncodeMbr(const MbrTable& table, const platform::DiskGeometry& geometry,
               std::span<std::uint8_t> sector0);

// Partition types the system mounts as a volume.
bool IsVolumeType(std::uint8_t type);

}  // namespace sim
