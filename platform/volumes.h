#pragma once
// Volumes and files: the logical drives the station names by letter, their
// file systems, labels and free space, and where their files really live.
// Any thread may call.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// A file on a volume opened with the file system's cache bypassed where the
// file system allows it, so that timed transfers measure the disk rather than
// memory. Where it does not (tmpfs, some network and FUSE file systems), the
// file is buffered and finish() pushes what was written to the medium.
//
// As with any unbuffered file, data must start on a kUncachedAlignment
// boundary and lengths must be multiples of it; anything else moves nothing.
// One thread uses one file; closing it is destroying it.
inline constexpr std::size_t kUncachedAlignment = 4096;

enum class UncachedOpen {
    CreateNew,     // write only; fails when the file exists
    ReadExisting,  // read only; fails when it does not
};

class UncachedFile {
  public:
    virtual ~UncachedFile() = default;
    // The bytes moved at the file's position, which advances by them: fewer
    // than asked when the volume is full or the file ends, 0 on an error.
    virtual std::size_t write(const std::uint8_t* data, std::size_t length) = 0;
    virtual std::size_t read(std::uint8_t* data, std::size_t length) = 0;
    // Brings what was written to the medium: nothing to do when the cache was
    // bypassed, a sync when it was not. false when that failed.
    virtual bool finish() = 0;
    virtual bool bypassesCache() const = 0;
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

    // Opens a file of a volume (a path hostPath gave) unbuffered where the
    // file system allows it; nullptr when it cannot be opened.
    virtual std::unique_ptr<UncachedFile> openUncached(const std::filesystem::path& hostFile,
                                                       UncachedOpen how) = 0;
};

}  // namespace platform
