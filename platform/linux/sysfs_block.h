#pragma once
// What sysfs tells about the block device behind an open node: its transfer
// limit and the numbers the station matches disks and volumes by.
//
// A node is found by its device number: /sys/dev/block/M:m for a block node
// (a whole disk or a partition), /sys/dev/char/M:m/device/block/<disk> for a
// generic SCSI node (/dev/sgN) of a disk or optical drive. The sysfs root is a
// parameter so that tests can build a fake tree.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {

enum class NodeKind { Block, Character };

// Where a partition lies on its disk, from sysfs (start and size count
// 512-byte units whatever the disk's sector size).
struct PartitionPlace {
    std::uint64_t startBytes = 0;
    std::uint64_t lengthBytes = 0;
    std::uint32_t number = 0;
    std::string diskName;  // the whole disk's node name: "sdb"
};

struct NodeId {
    NodeKind kind = NodeKind::Block;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

class SysfsBlock {
  public:
    explicit SysfsBlock(std::string root) : root_(std::move(root)) {}

    // The sysfs folder of the block device behind the node; nullopt when sysfs
    // knows none (a generic node of a scanner, say).
    std::optional<std::string> BlockFolder(const NodeId& node) const;

    // max_sectors_kb of the disk's queue in bytes: the kernel's own limit for
    // one request to that disk, and never above what the hardware takes.
    std::optional<std::uint32_t> MaxTransferBytes(const std::string& blockFolder) const;

    // Device type: cdrom for the sr driver's drives, disk otherwise.
    // Device number: the disk's index for sd and sr disks ("sda" 0, "sdb" 1,
    // "sdaa" 26; "sr0" 0), else the whole disk's major << 20 | minor, which is
    // at least 1 << 20 and so never meets an index. A partition and its disk
    // share the number. Partition number: sysfs "partition", 0 for a disk.
    std::optional<platform::StorageDeviceNumber> StorageNumber(
        const std::string& blockFolder) const;

    // Whether the folder is a partition's rather than a whole disk's.
    bool IsPartition(const std::string& blockFolder) const;

    // A partition's place; nullopt for a whole disk or a partition whose
    // attributes are missing or malformed.
    std::optional<PartitionPlace> PartitionOf(const std::string& blockFolder) const;

    // The device numbers of the whole disk behind the folder and of each of
    // its partitions: everything whose mounts go before the disk's table is
    // rewritten. Empty when the disk's own number cannot be read.
    std::vector<DevNumber> DiskAndPartitions(const std::string& blockFolder) const;
    // The partition numbers the kernel shows on the disk of a block folder.
    std::vector<int> PartitionNumbers(const std::string& blockFolder) const;

  private:
    std::string root_;
};

// The index a disk name gives its device number, if the name has one.
std::optional<std::uint32_t> DiskIndexFromName(const std::string& name);

}  // namespace linuxbackend
