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
inline constexpr const char* kOwnSwaps = "/proc/swaps";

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

// The block devices the running system stands on, each once: those of every
// mount at "/", "/boot", "/boot/efi", "/usr", "/var", "/home",
// "/run/live/medium" and "/cdrom" (lain over or not), and the swap devices.
// A mount whose device is anonymous (major 0: btrfs, overlay) gives its
// source's device when the source is a block node; a swap file gives the
// device of the file system it is on. A table that cannot be read gives none.
std::vector<DevNumber> SystemDevices(const std::string& mountInfoPath = kOwnMountInfo,
                                     const std::string& swapsPath = kOwnSwaps);

}  // namespace linuxbackend
