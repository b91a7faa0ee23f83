#pragma once
// The volumes a bridge drive's partition table gives it, and what every
// volume holds. A world starts with the volumes its file names; once the
// station rewrites a drive's partition table those leave at once, and each
// entry the system would mount arrives as a new volume some time later
// (WorldSpec::volumeArrivalMs on the world's clock), as a real system mounts
// a new partition and gives it a letter. Thread-safe.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_world.h"

namespace sim {

struct PartitionExtent {
    std::uint64_t offset = 0;  // bytes from the start of the drive
    std::uint64_t length = 0;
};

// One entry of a new partition table that the system mounts.
struct NewVolume {
    PartitionExtent extent;
    std::uint32_t partitionNumber = 1;
    std::string fileSystem;  // recognised in the partition's first sector; "" raw
    std::string label;
};

// What the volume services answer for one volume.
struct VolumeContent {
    std::string fileSystem;  // "NTFS", "FAT32", "exFAT", "CDFS"; "" while raw
    std::string label;
    std::uint32_t serialNumber = 0;
    PartitionExtent extent;
    std::filesystem::path folder;  // the host folder that holds its files
};

class PartitionVolumes {
  public:
    explicit PartitionVolumes(World& world);

    // The drive's partition table was rewritten just now. Its letters are
    // offered to the new volumes first, then the first free letter from C:.
    void tableWritten(SimBridge& bridge, bool onSlave, const std::vector<NewVolume>& volumes);

    // For World::volumes(): a world-file volume that has left, and the
    // partitioned volumes whose time has come.
    bool hasLeft(const VolumeEntry& entry) const;
    void addArrived(std::vector<const VolumeEntry*>& present) const;

    VolumeContent content(const VolumeEntry& entry);
    // A formatter's work: the new file system and label, and an empty folder.
    void format(const VolumeEntry& entry, std::string fileSystem, std::string label);
    void setLabel(const VolumeEntry& entry, std::string label);
    // The volume's sectors were rewritten under its handle: at its remount it
    // is what they now say, with no files.
    void remount(const VolumeEntry& entry, std::string fileSystem, std::string label,
                 std::uint32_t serialNumber);

  private:
    struct Mount {
        VolumeEntry entry;
        std::uint64_t arrivesAtMs = 0;
        bool left = false;
    };

    std::uint64_t nowMs() const;
    char freeLetter(const SimBridge& bridge, bool onSlave) const;
    VolumeContent& contentLocked(const VolumeEntry& entry);
    VolumeContent worldFileContent(const VolumeEntry& entry);
    std::filesystem::path folderNamed(const std::string& name) const;

    World& world_;
    mutable std::mutex mutex_;
    std::deque<Mount> mounts_;  // never shrinks: volumes() hands out pointers
    std::set<std::pair<const SimBridge*, bool>> rewritten_;
    std::map<const VolumeEntry*, VolumeContent> contents_;
    std::uint32_t nextSerial_ = 0x51A40001;
};

}  // namespace sim
