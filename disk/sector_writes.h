#pragma once
// Whole-sector writes to an open volume: a run of sectors from a buffer, and
// the clearing of a run of sectors with zeros in large bursts. Every write
// must land in full; the first one that does not ends the call with false.
#include <cstdint>

#include "platform/device_io.h"

namespace disk {

// One clearing request: 1 MiB, a whole number of sectors of every size the
// formatters take.
inline constexpr std::uint32_t kZeroBurstBytes = 1u << 20;

// The byte offset of a sector, in 64 bits.
constexpr std::uint64_t SectorOffset(std::uint64_t sector, std::uint32_t bytesPerSector) {
    return sector * bytesPerSector;
}

// Writes count sectors of data at sector. A failure writes the debug line
// "write_sect Failed to write".
bool write_sect(platform::DeviceHandle handle, std::uint64_t sector, std::uint32_t bytesPerSector,
                const std::uint8_t* data, std::uint32_t count);

// Writes count zero sectors from start, from one zero buffer. A failed burst
// writes "zero_sectors Failed to write" to the debug output; at the end the
// bytes written and the time taken go to standard output.
bool zero_sectors(platform::DeviceHandle handle, std::uint64_t start, std::uint32_t bytesPerSector,
                  std::uint64_t count);

}  // namespace disk
