#include "platform/linux/linux_volumes.h"

#include "platform/host/uncached_file.h"

namespace linuxbackend {

std::uint32_t LinuxVolumes::driveMask() {
    return 0;
}

platform::DriveType LinuxVolumes::driveType(char) {
    return platform::DriveType::NoRootDir;
}

std::string LinuxVolumes::systemDirectory() {
    return {};
}

std::optional<platform::VolumeInformation> LinuxVolumes::volumeInformation(char) {
    return std::nullopt;
}

platform::CallOutcome LinuxVolumes::setLabel(char, const std::string&) {
    return {false, platform::kErrorNotSupported};
}

std::optional<platform::FreeSpace> LinuxVolumes::freeSpace(char) {
    return std::nullopt;
}

std::optional<std::filesystem::path> LinuxVolumes::hostPath(const std::string&) {
    return std::nullopt;
}

std::unique_ptr<platform::UncachedFile> LinuxVolumes::openUncached(
    const std::filesystem::path& hostFile, platform::UncachedOpen how) {
    return host::OpenUncachedFile(calls_, hostFile, how);
}

}  // namespace linuxbackend
