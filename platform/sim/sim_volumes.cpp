/*
 * Answers volume questions by drive letter. Label, free space and host path all need a mounted
 * volume, one that exists and has a file system, while the drive mask and drive type need only the
 * volume itself; an unformatted disk therefore keeps its letter but has no volume information.
 * Used space is not stored but counted from the files in the volume's host folder at each request.
 */
#include "platform/sim/sim_services.h"

#include <system_error>

#include "platform/sim/partition_volumes.h"
#include "platform/station_path.h"

namespace sim {
namespace {

constexpr std::uint64_t kClusterBytes = 4096;
constexpr std::uint32_t kMaxComponentLength = 255;
constexpr std::uint32_t kCasePreservedUnicodeNames = 0x00000006;
constexpr std::size_t kFatLabelLimit = 11;
constexpr std::size_t kNtfsLabelLimit = 32;

// The bytes the files in a folder take, each rounded up to whole clusters.
std::uint64_t BytesInUse(const std::filesystem::path& folder) {
    std::uint64_t used = 0;
    std::error_code error;
    // The error_code forms keep the walk from throwing. It stops at the first error with the sum
    // so far, so a folder that does not exist yet counts as 0 bytes.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code sizeError;
        // Directories count as size 0. A file that vanishes during the walk sets sizeError and is
        // skipped, as file_size then returns no usable number.
        const auto size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
        if (!sizeError) {
            // 1 byte takes 4096, 5000 bytes take 8192, and an empty file takes nothing.
            used += (size + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
        }
    }
    return used;
}

// What a volume holds, when it is there and has a file system.
std::optional<VolumeContent> Mounted(World& world, char letter) {
    const VolumeEntry* volume = world.findVolume(letter);
    if (volume == nullptr) {
        return std::nullopt;
    }
    auto content = world.partitionVolumes().content(*volume);
    if (content.fileSystem.empty()) {
        return std::nullopt;
    }
    return content;
}

}  // namespace

std::uint32_t SimVolumes::driveMask() {
    std::uint32_t mask = 0;
    for (const auto* volume : world_.volumes()) {
        // Bit 0 is A, so C sets the value 4. Letters must be upper case from A to Z for the shift
        // to make sense.
        mask |= 1u << (volume->letter - 'A');
    }
    for (const char letter : world_.spec().remoteDrives) {
        if (world_.letterPresent(letter)) {
            mask |= 1u << (letter - 'A');
        }
    }
    world_.countDriveMaskRead();
    return mask;
}

platform::DriveType SimVolumes::driveType(char letter) {
    // Remote letters are settled first, before the volume list is searched.
    if (world_.isRemoteDrive(letter)) {
        return platform::DriveType::Remote;
    }
    const VolumeEntry* volume = world_.findVolume(letter);
    if (volume == nullptr) {
        return platform::DriveType::NoRootDir;
    }
    if (volume->kind == InterfaceKind::Cdrom) {
        return platform::DriveType::Cdrom;
    }
    return platform::DriveType::Fixed;  // bridge disks report no removable medium
}

std::string SimVolumes::systemDirectory() {
    return std::string(1, world_.spec().systemDrive) + ":\\WINDOWS";
}

std::optional<platform::VolumeInformation> SimVolumes::volumeInformation(char letter) {
    const auto content = Mounted(world_, letter);
    if (!content) {
        return std::nullopt;
    }
    return platform::VolumeInformation{content->label, content->serialNumber, kMaxComponentLength,
                                       kCasePreservedUnicodeNames, content->fileSystem};
}

platform::CallOutcome SimVolumes::setLabel(char letter, const std::string& label) {
    const VolumeEntry* volume = world_.findVolume(letter);
    const auto content = Mounted(world_, letter);
    if (volume == nullptr || !content) {
        return {false, platform::kErrorNotReady};
    }
    // True for any name that begins with "FAT", so FAT32 gets the limit of 11 as well; every other
    // file system gets 32. The length is counted in bytes of the string.
    const bool fat = content->fileSystem.rfind("FAT", 0) == 0;
    if (label.size() > (fat ? kFatLabelLimit : kNtfsLabelLimit) || content->fileSystem == "CDFS") {
        return {false, platform::kErrorInvalidParameter};
    }
    // Asked only after the label has passed the other checks, so an invalid request never reaches
    // the formatter plan.
    if (world_.formatterPlan().takeLabelRefusal()) {
        return {false, platform::kErrorAccessDenied};  // a label change the world refuses
    }
    world_.partitionVolumes().setLabel(*volume, label);
    return {true, platform::kErrorNone};
}

std::optional<platform::FreeSpace> SimVolumes::freeSpace(char letter) {
    const auto content = Mounted(world_, letter);
    if (!content) {
        return std::nullopt;
    }
    const std::uint64_t used = BytesInUse(content->folder);
    const std::uint64_t total = content->extent.length;
    // The host folder can hold more than the volume's size; the comparison then gives 0 where a
    // plain unsigned subtraction would wrap to a huge number.
    const std::uint64_t free = total > used ? total - used : 0;
    return platform::FreeSpace{free, total, free};
}

std::optional<std::filesystem::path> SimVolumes::hostPath(const std::string& stationPath) {
    const auto split = platform::SplitStationPath(stationPath);
    if (!split) {
        return std::nullopt;
    }
    const auto content = Mounted(world_, split->letter);
    if (!content) {
        return std::nullopt;
    }
    std::error_code ignored;
    // The folder is made on demand so that callers can create files in it. A failure is ignored
    // here and the path is returned all the same.
    std::filesystem::create_directories(content->folder, ignored);
    // Joining an empty path would add a trailing separator, so the volume's root returns the
    // folder as it is.
    return split->relative.empty() ? content->folder : content->folder / split->relative;
}

}  // namespace sim
