#pragma once
// The shared vocabulary of the volume side: where a station drive letter's
// volume lives, and the one call that takes a block device's file systems
// off before it is rewritten or removed.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {

// The volume behind a drive letter: a partition of a bridge disk, or a
// bridge's optical drive.
struct VolumeTarget {
    char letter = 0;
    std::string node;  // "/dev/sdb1", under the backend's /dev root
    DevNumber device;
    DevNumber wholeDisk;  // the disk the partition is on (the same for an optical drive)
    bool removable = false;
    bool cdrom = false;
};

using VolumeResolver = std::function<std::optional<VolumeTarget>(char letter)>;

struct UnmountOutcome {
    bool ok = false;
    // Why a mount stayed, for the operator: "/media/x is busy".
    std::string reason;
};

// Unmounts every mount of these block devices (mount points from
// /proc/self/mountinfo); ok when none is left mounted.
using Unmounter = std::function<UnmountOutcome(const std::vector<DevNumber>& devices)>;

}  // namespace linuxbackend
