#pragma once
// What the system finds when it mounts a volume afresh after its sectors were
// rewritten: the file system its boot sector names, the serial number kept
// there, and the label (for FAT32 the root directory's label entry, as the
// system reads it; for the others what the boot sector says).
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace sim {

struct RemountedVolume {
    std::string fileSystem;  // "" when no file system is recognised (raw)
    std::string label;
    std::uint32_t serialNumber = 0;
};

// Reads bytes of the volume at a byte offset from its start.
using VolumeReader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

RemountedVolume ReadVolumeAnew(const VolumeReader& read, std::uint32_t sectorSize);

}  // namespace sim
