#pragma once
// Volumes and files: the logical drives the station names by letter, their
// file systems, labels and free space, and where their files really live.
// Any thread may call.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/device_io.h"  // CallOutcome
#include "platform/error_codes.h"

namespace platform {

enum class DriveType : std::uint32_t {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    Cdrom = 5,
    RamDisk = 6,
};

struct VolumeInformation {
    std::string label;
    std::uint32_t serialNumber = 0;
    std::uint32_t maxComponentLength = 0;
    std::uint32_t fileSystemFlags = 0;
    std::string fileSystemName;  // "NTFS", "FAT32", "exFAT", ...
};

struct FreeSpace {
    std::uint64_t freeBytesAvailable = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t totalFreeBytes = 0;
};

class Volumes {
public:
    virtual ~Volumes() = default;

    // Bit 0 = A: ... bit 25 = Z:. May change between two calls.
    virtual std::uint32_t driveMask() = 0;
    virtual DriveType driveType(char letter) = 0;
    // The system directory, "C:\Windows" in shape; its first letter is the
    // drive the station never touches.
    virtual std::string systemDirectory() = 0;

    virtual std::optional<VolumeInformation> volumeInformation(char letter) = 0;
    virtual CallOutcome setLabel(char letter, const std::string& label) = 0;
    virtual std::optional<FreeSpace> freeSpace(char letter) = 0;

    // Maps a station path "E:\dir\file" to the host path of that file; nullopt
    // for a letter that has no volume or a path that is not of that form.
    virtual std::optional<std::filesystem::path> hostPath(const std::string& stationPath) = 0;
};

}  // namespace platform
