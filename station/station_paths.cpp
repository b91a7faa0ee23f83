/*
 * Builds the station's paths on the program folder, which is asked of the platform at each call
 * and not kept. Only EnsureLogFolder touches the disk; the other functions just join names.
 */
#include "station/station_paths.h"

#include <system_error>

#include "platform/platform.h"

namespace station {

std::filesystem::path ProgramFolder() {
    return platform::current().system().programFolder();
}

std::filesystem::path InProgramFolder(const std::filesystem::path& name) {
    // operator/ with an empty name keeps a trailing separator: "folder/".
    return ProgramFolder() / name;
}

std::filesystem::path DefaultSettingsPath() {
    return InProgramFolder(kSettingsFileName);
}

std::filesystem::path LogFolder() {
    return InProgramFolder("log");
}

std::filesystem::path YieldCounterPath() {
    return LogFolder() / "QZ6041x.log";
}

bool EnsureLogFolder() {
    std::error_code error;
    const std::filesystem::path folder = LogFolder();
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    std::filesystem::create_directories(folder, error);
    // The folder is looked up again because create_directories also returns false when the folder
    // is already there, for instance just made by another process. A plain file named "log" ends
    // here as false.
    return std::filesystem::is_directory(folder, error);
}

}  // namespace station
