#pragma once
// Mounting a bridge volume on demand, and taking block devices' mounts off.
//
// A volume already mounted (by the desktop, or by us earlier) is used where
// it is. Otherwise it is mounted on <mount root>/<letter>: with the kernel's
// file system when the kernel has it (/proc/filesystems lists it, or a module
// of the running kernel provides it, which mount(2) loads), and when it has
// none or cannot mount the volume, through the FUSE tool of that file system
// (ntfs-3g, exfat-fuse, fusefat). Nothing is kept
// between calls: the mount table says what is mounted, so a volume that was
// unmounted is mounted again by the next call that needs it.
// Any thread may call; the mounts and unmounts are serialised.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/volume_target.h"

namespace linuxbackend {

using DebugSink = std::function<void(const std::string& line)>;

// mount(2) of a block node; 0 or -1 with errno.
using MountCall = std::function<int(const std::string& node, const std::string& folder,
                                    const std::string& type, unsigned long flags)>;
int MountSystemCall(const std::string& node, const std::string& folder, const std::string& type,
                    unsigned long flags);

struct VolumeMountsOptions {
    std::string mountInfoPath = kOwnMountInfo;
    std::string mountRoot = "/run/qzmassprod/volumes";
    std::string fileSystemsPath = "/proc/filesystems";  // the file systems loaded now
    // The running kernel's modules (modules.alias); empty: /lib/modules/<release>.
    std::string modulesFolder;
    MountCall mount = MountSystemCall;
    ToolFinder findTool = FindSystemTool;
    // Where a failed mount says why; empty: the installed platform's debug output.
    DebugSink debugLine;
};

// One line on the sink, or on the installed platform's debug output when it is empty.
void SendDebugLine(const DebugSink& sink, const std::string& line);

struct MountOutcome {
    std::optional<std::string> mountPoint;
    std::string error;  // why there is none
};

class VolumeMounts {
  public:
    explicit VolumeMounts(VolumeMountsOptions options);

    // Where the target's volume is mounted now; nullopt when it is not.
    std::optional<std::string> MountPointOf(const VolumeTarget& target);

    // The mount point of the target's volume, mounting it when it has none.
    // fsType is libblkid's TYPE of the volume ("ntfs", "exfat", "vfat").
    MountOutcome EnsureMounted(const VolumeTarget& target, const std::string& fsType);

    // The block node under the FUSE mount ("fuseblk") that holds this file;
    // nullopt when the file lies on no such mount.
    std::optional<std::string> FuseBlockNodeOf(const std::string& file) const;

    // Unmounts every mount of these devices, deepest mount points first.
    UnmountOutcome Unmount(const std::vector<DevNumber>& devices);

    // Detaches the mounts under the mount root that a volume gone without
    // being unmounted left behind: those at the folders of freed letters,
    // those of a device not present, and dead FUSE mounts.
    void DetachLeftBehind(const std::vector<char>& freedLetters,
                          const std::vector<DevNumber>& present);

    Unmounter unmounter();

  private:
    VolumeMountsOptions options_;
    std::mutex mutex_;

    std::vector<MountEntry> mountsOf(const std::vector<DevNumber>& devices) const;
    std::optional<std::string> mountPointOf(const VolumeTarget& target) const;
    MountOutcome mountNew(const VolumeTarget& target, const std::string& fsType);
    void clearFolder(const std::string& folder, const VolumeTarget& target);
    bool detach(const std::string& mountPoint) const;
    std::string letterFolder(char letter) const;
    MountOutcome mountByFuse(const VolumeTarget& target, const std::string& fsType,
                             const std::string& folder);
    MountOutcome mountByKernel(const VolumeTarget& target, const std::string& kernelType,
                               const std::string& folder);
    bool kernelHas(const std::string& kernelType) const;
    bool kernelLists(const std::string& kernelType) const;
    bool moduleProvides(const std::string& kernelType) const;
};

}  // namespace linuxbackend
