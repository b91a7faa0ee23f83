#pragma once
// Where the station keeps its own files: "QZMassProd.ini" in the program's
// folder and the folder "log" beside it, with the production logs and the
// yield counter file "QZ6041x.log". Paths use the host's separator.
#include <filesystem>
#include <string_view>

namespace station {

inline constexpr std::string_view kSettingsFileName = "QZMassProd.ini";

std::filesystem::path ProgramFolder();
std::filesystem::path DefaultSettingsPath();  // QZMassProd.ini
std::filesystem::path LogFolder();
std::filesystem::path YieldCounterPath();

// Creates the log folder when it does not exist; false when that fails.
bool EnsureLogFolder();

// The program folder followed by `name`, as a text ending in the separator
// when `name` is empty.
std::filesystem::path InProgramFolder(const std::filesystem::path& name);

}  // namespace station
