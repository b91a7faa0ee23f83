#pragma once
// The kernel's table of mounts as /proc/self/mountinfo shows it: which block
// device is mounted where, with which file system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/sysfs_snapshot.h"  // DevNumber

namespace linuxbackend {

inline constexpr const char* kOwnMountInfo = "/proc/self/mountinfo";

struct MountEntry {
    int mountId = 0;
    DevNumber device;        // st_dev of the mount: a FUSE mount has an anonymous one
    std::string mountPoint;  // escapes decoded: "/media/my disk"
    std::string fsType;      // "ext4", "fuseblk", "vfat"
    std::string source;      // "/dev/sdb1", or what the file system was given
};

// One entry per well-formed line, in the kernel's order (a later mount on the
// same point lies over an earlier one). Malformed lines are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The table read from a mountinfo file; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable(const std::string& path);

// The device of the "/" mount in view; nullopt when the table has none.
std::optional<DevNumber> RootFileSystemDevice(const std::string& path = kOwnMountInfo);

}  // namespace linuxbackend
