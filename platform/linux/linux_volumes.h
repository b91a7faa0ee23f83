#pragma once
// Volumes on Linux. Drive letters are the station's names for the volumes of
// bridge disks; until they are given out from the mount table there are none:
// the mask is 0, every letter has no root, and no station path maps to a host
// path.
//
// systemDirectory() is empty: Linux has no system drive letter, so no letter
// is barred. Callers read its first character only after checking that it
// is not empty.
//
// openUncached works on any host file (platform/host/uncached_file.h):
// O_DIRECT where the file system takes it, else buffered with fsync.
#include "platform/host/system_calls.h"
#include "platform/volumes.h"

namespace linuxbackend {

class LinuxVolumes final : public platform::Volumes {
  public:
    explicit LinuxVolumes(const host::SystemCalls& calls) : calls_(calls) {}

    std::uint32_t driveMask() override;
    platform::DriveType driveType(char letter) override;
    std::string systemDirectory() override;
    std::optional<platform::VolumeInformation> volumeInformation(char letter) override;
    platform::CallOutcome setLabel(char letter, const std::string& label) override;
    std::optional<platform::FreeSpace> freeSpace(char letter) override;
    std::optional<std::filesystem::path> hostPath(const std::string& stationPath) override;
    std::unique_ptr<platform::UncachedFile> openUncached(const std::filesystem::path& hostFile,
                                                         platform::UncachedOpen how) override;

  private:
    const host::SystemCalls& calls_;
};

}  // namespace linuxbackend
