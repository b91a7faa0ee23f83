#pragma once
// Volumes on Linux. Drive letters are the station's names for the volumes of
// bridge disks (drive_letter_table.h): the mask rescans sysfs, and the calls
// that follow answer from the letters that scan gave. A volume is read with
// libblkid, mounted on demand for its files and free space
// (volume_mounts.h), and labelled by its file system's tool, unmounted.
//
// systemDirectory() is empty: Linux has no system drive letter, so no letter
// is barred (the disk that holds "/" gets none). Callers read its first
// character only after checking that it is not empty.
//
// openUncached works on any host file (platform/host/uncached_file.h):
// O_DIRECT where the file system takes it, else buffered with fsync. A FUSE
// tool (ntfs-3g, exfat-fuse, fusefat) reads its block device through the page
// cache and takes no O_DIRECT, so what was just written would come back from
// memory: before a file there is opened for reading, the device's cache is
// written out and dropped (BLKFLSBUF), and the read reaches the disk.
#include <mutex>

#include "platform/host/system_calls.h"
#include "platform/linux/drive_letter_table.h"
#include "platform/linux/sysfs_view.h"
#include "platform/linux/volume_mounts.h"
#include "platform/volumes.h"

namespace linuxbackend {

class LinuxVolumes final : public platform::Volumes {
  public:
    LinuxVolumes(const host::SystemCalls& calls, SysfsView& view, VolumeMountsOptions mounts = {},
                 std::string devRoot = "/dev");

    std::uint32_t driveMask() override;
    platform::DriveType driveType(char letter) override;
    std::string systemDirectory() override;
    std::optional<platform::VolumeInformation> volumeInformation(char letter) override;
    platform::CallOutcome setLabel(char letter, const std::string& label) override;
    std::optional<platform::FreeSpace> freeSpace(char letter) override;
    std::optional<std::filesystem::path> hostPath(const std::string& stationPath) override;
    std::unique_ptr<platform::UncachedFile> openUncached(const std::filesystem::path& hostFile,
                                                         platform::UncachedOpen how) override;

    // The volume behind a letter, as the last scan left the letters.
    std::optional<VolumeTarget> target(char letter);
    VolumeResolver resolver();
    Unmounter unmounter();

  private:
    const host::SystemCalls& calls_;
    SysfsView& view_;
    std::string devRoot_;
    ToolFinder findTool_;
    DebugSink debugLine_;
    VolumeMounts mounts_;
    std::mutex mutex_;  // guards the letters
    DriveLetterTable letters_;
    bool scanned_ = false;

    bool scanned();
    LetterUpdate updateLetters(const SysfsSnapshot& snapshot);  // mutex_ held
    void detachLeftBehind(const LetterUpdate& update);          // mutex_ not held
    std::optional<std::string> mountPointOf(char letter);
    void dropBlockCache(const std::string& node) const;
    void debug(const std::string& line) const;
};

}  // namespace linuxbackend
