#pragma once
// The system's volume formatter (NTFS, FAT32, exFAT), with its progress events.
// Called on worker threads; the station serialises calls itself.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class FormatEvent : std::uint32_t {
    Progress = 0,  // argument: percent done
    Done = 11,     // argument: 1 success, 0 failure
    StructureProgress = 12,
    ClusterSizeTooSmall = 13,
    ClusterSizeTooBig = 14,
    VolumeTooSmall = 15,
    VolumeTooBig = 16,
    NoMediaInDrive = 17,
    IncompatibleFileSystem = 18,
    AccessDenied = 19,
    MediaWriteProtected = 20,
    VolumeInUse = 21,
    CantQuickFormat = 22,
};

// Returns false to ask the formatter to stop.
using FormatCallback = std::function<bool(FormatEvent event, std::uint32_t argument)>;

struct FormatRequest {
    std::string root;        // "E:\"
    std::string fileSystem;  // "NTFS", "FAT32", "EXFAT"
    std::string label;
    std::uint32_t clusterBytes = 0;  // 0: the formatter chooses
    bool quick = true;
};

class SystemFormatter {
  public:
    virtual ~SystemFormatter() = default;
    // False when no formatter is available; the events then never come.
    virtual bool available() = 0;
    // Runs to completion on the calling thread, reporting through onEvent.
    virtual void format(const FormatRequest& request, const FormatCallback& onEvent) = 0;
};

}  // namespace platform
