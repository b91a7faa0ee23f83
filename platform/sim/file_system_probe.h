#pragma once
// Which file system the system would recognise in the first sector of a
// partition: the signatures NTFS, exFAT and FAT32 boot sectors carry. The
// simulated volumes of a new partition table start out with what this finds.
#include <cstdint>
#include <span>
#include <string>

namespace sim {

struct ProbedFileSystem {
    std::string name;   // "NTFS", "exFAT", "FAT32", "FAT"; "" when none is there (raw)
    std::string label;  // FAT boot sectors carry one; otherwise empty
};

// bootSector: the partition's first sector (at least 512 bytes).
ProbedFileSystem ProbeFileSystem(std::span<const std::uint8_t> bootSector);

}  // namespace sim
