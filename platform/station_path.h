#pragma once
// The station's file paths on a volume, "E:\dir\file", split into the drive
// letter and the path within the volume, for the backends that map them to
// host files.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct StationPathSplit {
    char letter = 0;                 // upper case
    std::filesystem::path relative;  // "dir/file"; empty for the volume's root
};

// nullopt for any other shape and for a path with a ".." part, which could
// climb out of the volume. Both slashes separate, as on the station's
// system, so a part can never be an absolute host path.
std::optional<StationPathSplit> SplitStationPath(const std::string& path);

}  // namespace platform
