#include "platform/sim/sim_services.h"

#include <cctype>
#include <system_error>

#include "platform/sim/partition_volumes.h"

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
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code sizeError;
        const auto size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
        if (!sizeError) {
            used += (size + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
        }
    }
    return used;
}

// "E:\dir\file" -> 'E' and "dir/file"; nullopt for any other shape and for
// a path that climbs out of the volume.
std::optional<std::pair<char, std::filesystem::path>> SplitStationPath(const std::string& path) {
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])) ||
        (path.size() > 2 && path[2] != '\\')) {
        return std::nullopt;
    }
    std::filesystem::path relative;
    std::size_t start = 3;
    while (start < path.size()) {
        // Both slashes separate, as on the station's system; so a part can
        // never be an absolute host path that leaves the volume's folder.
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            relative /= part;
        }
        start = end + 1;
    }
    return std::pair{static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))),
                     relative};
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
    const bool fat = content->fileSystem.rfind("FAT", 0) == 0;
    if (label.size() > (fat ? kFatLabelLimit : kNtfsLabelLimit) || content->fileSystem == "CDFS") {
        return {false, platform::kErrorInvalidParameter};
    }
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
    const std::uint64_t free = total > used ? total - used : 0;
    return platform::FreeSpace{free, total, free};
}

std::optional<std::filesystem::path> SimVolumes::hostPath(const std::string& stationPath) {
    const auto split = SplitStationPath(stationPath);
    if (!split) {
        return std::nullopt;
    }
    const auto content = Mounted(world_, split->first);
    if (!content) {
        return std::nullopt;
    }
    std::error_code ignored;
    std::filesystem::create_directories(content->folder, ignored);
    return split->second.empty() ? content->folder : content->folder / split->second;
}

}  // namespace sim
