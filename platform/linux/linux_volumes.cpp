/*
 * Turns a drive letter into a Linux block device and answers questions about its type, label, free
 * space and paths. driveMask rescans sysfs and refreshes the letter table; the other letter calls
 * go through target, which fills the table from the latest snapshot if no scan has done so yet.
 * Calls that need files go on to mountPointOf, which mounts on demand, while setLabel unmounts
 * first. mutex_ covers only the letter table, so probing, mounting and label writing run without
 * it.
 */
#include "platform/linux/linux_volumes.h"

#include <fcntl.h>
#include <linux/fs.h>  // BLKFLSBUF
#include <sys/statvfs.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/host/uncached_file.h"
#include "platform/linux/volume_labels.h"
#include "platform/linux/volume_probe.h"
#include "platform/station_path.h"

namespace linuxbackend {
namespace {

char UpperCase(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

// Members are initialised in the order the header declares them, so findTool_ and debugLine_ are
// copied out of mounts before mounts_ takes it by move. calls and view are kept as references and
// must outlive this object.
LinuxVolumes::LinuxVolumes(const host::SystemCalls& calls, SysfsView& view,
                           VolumeMountsOptions mounts, std::string devRoot)
    : calls_(calls),
      view_(view),
      devRoot_(std::move(devRoot)),
      findTool_(mounts.findTool),
      debugLine_(mounts.debugLine),
      mounts_(std::move(mounts)) {}

std::uint32_t LinuxVolumes::driveMask() {
    const auto snapshot = view_.rescan();
    std::uint32_t mask = 0;
    LetterUpdate update;
    {
        const std::lock_guard lock(mutex_);
        update = updateLetters(*snapshot);
        // Read under the same lock as the update, so the mask matches this scan even if another
        // thread scans at the same time.
        mask = letters_.mask();
    }
    detachLeftBehind(update);  // outside the letters' lock: a mount may take long
    return mask;
}

platform::DriveType LinuxVolumes::driveType(char letter) {
    const auto volume = target(letter);
    if (!volume) {
        return platform::DriveType::NoRootDir;
    }
    // Tested before removable, so an optical volume that is also removable still counts as Cdrom.
    if (volume->cdrom) {
        return platform::DriveType::Cdrom;
    }
    return volume->removable ? platform::DriveType::Removable : platform::DriveType::Fixed;
}

std::string LinuxVolumes::systemDirectory() {
    return {};
}

std::optional<platform::VolumeInformation> LinuxVolumes::volumeInformation(char letter) {
    const auto volume = target(letter);
    if (!volume) {
        return std::nullopt;
    }
    auto probed = ProbeVolume(volume->node);
    if (!probed) {
        return std::nullopt;
    }
    return std::move(probed->information);
}

// The probe comes first because its type decides both how the label is cut and how it is written.
// If the unmount is refused, nothing is written and the caller gets kErrorBusy. The volume is not
// mounted again here; the next call that needs its files does that through mountPointOf.
platform::CallOutcome LinuxVolumes::setLabel(char letter, const std::string& label) {
    const auto volume = target(letter);
    const auto probed = volume ? ProbeVolume(volume->node) : std::nullopt;
    if (!probed) {
        return {false, platform::kErrorNotReady};
    }
    const auto unmounted = mounts_.Unmount({volume->device});
    if (!unmounted.ok) {
        debug("volumes: label of " + std::string(1, letter) + ": not set: " + unmounted.reason);
        return {false, platform::kErrorBusy};
    }
    const auto written =
        WriteVolumeLabel(volume->node, probed->type, LabelThatFits(probed->type, label), findTool_);
    if (!written.call.ok) {
        debug("volumes: label of " + std::string(1, letter) + ": " + written.message);
    }
    return written.call;
}

std::optional<platform::FreeSpace> LinuxVolumes::freeSpace(char letter) {
    const auto mountPoint = mountPointOf(letter);
    struct statvfs status {};
    if (!mountPoint || ::statvfs(mountPoint->c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (status.f_blocks == 0) {
        // fusefat answers statfs with zeros: no size is better than an empty disk.
        debug("volumes: " + *mountPoint + " does not tell its size");
        return std::nullopt;
    }
    // statvfs counts blocks in units of f_frsize: 1000 blocks of 4096 give 4,096,000 bytes.
    // f_bavail leaves out blocks reserved for privileged users and f_bfree includes them, so the
    // first figure can be smaller than the last.
    const std::uint64_t unit = status.f_frsize;
    return platform::FreeSpace{status.f_bavail * unit, status.f_blocks * unit,
                               status.f_bfree * unit};
}

std::optional<std::filesystem::path> LinuxVolumes::hostPath(const std::string& stationPath) {
    const auto split = platform::SplitStationPath(stationPath);
    if (!split) {
        return std::nullopt;
    }
    const auto mountPoint = mountPointOf(split->letter);
    if (!mountPoint) {
        return std::nullopt;
    }
    const std::filesystem::path root(*mountPoint);
    // Joining an empty path would add a trailing slash, so the root is returned as it is.
    return split->relative.empty() ? root : root / split->relative;
}

std::unique_ptr<platform::UncachedFile> LinuxVolumes::openUncached(
    const std::filesystem::path& hostFile, platform::UncachedOpen how) {
    if (how == platform::UncachedOpen::ReadExisting) {
        if (const auto node = mounts_.FuseBlockNodeOf(hostFile.lexically_normal().string())) {
            dropBlockCache(*node);
        }
    }
    return host::OpenUncachedFile(calls_, hostFile, how);
}

void LinuxVolumes::dropBlockCache(const std::string& node) const {
    const int fd = calls_.open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    const bool dropped = fd >= 0 && calls_.ioctl(fd, BLKFLSBUF, nullptr) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    if (fd >= 0) {
        calls_.close(fd);
    }
    if (!dropped) {
        debug("volumes: the cache of " + node + " stays (" + std::strerror(error) +
              "): a file read from it may come from memory");
    }
}

std::optional<VolumeTarget> LinuxVolumes::target(char letter) {
    if (!scanned()) {
        // Nobody asked for the mask yet: the letters of the last scan.
        const auto snapshot = view_.latest();
        const std::lock_guard lock(mutex_);
        // Tested again because another thread may have filled the table since scanned() released
        // the lock; updating from this snapshot could then replace newer letters with older ones.
        if (!scanned_) {
            updateLetters(*snapshot);  // the first letters: none was freed
        }
    }
    const std::lock_guard lock(mutex_);
    return letters_.find(UpperCase(letter));
}

bool LinuxVolumes::scanned() {
    const std::lock_guard lock(mutex_);
    return scanned_;
}

VolumeResolver LinuxVolumes::resolver() {
    // The function holds this, so it must not be called after the object is gone.
    return [this](char letter) { return target(letter); };
}

Unmounter LinuxVolumes::unmounter() {
    return mounts_.unmounter();
}

LetterUpdate LinuxVolumes::updateLetters(const SysfsSnapshot& snapshot) {
    auto update = letters_.update(snapshot, devRoot_);
    for (const auto& line : update.lines) {
        debug(line);
    }
    scanned_ = true;
    return update;
}

// A disk pulled without safe removal leaves its mounts behind; the next
// volume given the letter would be mounted over a stale or dead one.
void LinuxVolumes::detachLeftBehind(const LetterUpdate& update) {
    if (!update.freed.empty()) {
        mounts_.DetachLeftBehind(update.freed, update.present);
    }
}

// Prefers a mount that already exists. Otherwise the probe supplies the type EnsureMounted needs,
// and a volume that cannot be probed gives nullopt without a mount attempt.
std::optional<std::string> LinuxVolumes::mountPointOf(char letter) {
    const auto volume = target(letter);
    if (!volume) {
        return std::nullopt;
    }
    if (auto mounted = mounts_.MountPointOf(*volume)) {
        return mounted;  // no need to read the superblock of a volume in use
    }
    const auto probed = ProbeVolume(volume->node);
    if (!probed) {
        return std::nullopt;
    }
    return mounts_.EnsureMounted(*volume, probed->type).mountPoint;
}

void LinuxVolumes::debug(const std::string& line) const {
    SendDebugLine(debugLine_, line);
}

}  // namespace linuxbackend
