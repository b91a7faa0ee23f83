/*
 * Fills the settings record and the station globals from an INI file and writes them back, both by
 * way of the key table from SettingsFileKeys. A load runs in a fixed order: log folder, yield
 * counters, the file itself, its keys, the value rules, then the pattern file; a failure before
 * the keys returns at once. One list of problems travels along: LoadIniKeys fills it, the pattern
 * rule consults it and may add to it, and ReportLoadProblems shows it last.
 */
#include "station/settings_file.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/private_profile.h"
#include "records/fixed_text.h"
#include "station/ini_keys.h"
#include "station/ini_values.h"
#include "station/messages.h"
#include "station/settings_keys.h"
#include "station/station_paths.h"
#include "station/yield_counter_file.h"

namespace station {
namespace {

using records::ProductionSettings;

constexpr std::uint8_t kFat32 = 1;
constexpr std::string_view kWriteFileNameKey = "WriteFileName";

bool IsRegularFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

// A folder part in the original's terms (up to the last "\" or ":"), or
// one with the host's separator.
bool HasFolderPart(std::string_view name) {
    // A drive alone counts: "C:test.bin" has a folder part, while "test.bin" has none and is
    // looked for in the program folder.
    return name.find_first_of("\\/:") != std::string_view::npos;
}

bool WasRefused(const std::vector<KeyProblem>& problems, std::string_view key) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const KeyProblem& problem) { return problem.key == key; });
}

// A bare pattern file name lives in the program folder; when the two do
// not fit the field together, the name is refused as one too long for what
// the folder leaves of the field.
bool TakeInProgramFolder(ProductionSettings& settings, std::vector<KeyProblem>& problems) {
    // The name is copied out first, because the next step writes the joined path into the same
    // field.
    const std::string name(records::FieldText(settings.WriteFileName));
    if (records::CopyTextIfFits(settings.WriteFileName, InProgramFolder(name).string())) {
        return true;
    }
    records::CopyText(settings.WriteFileName, "");
    // One character is kept for the terminator: a 260-byte field and a folder text of 40
    // characters leave 219. The sum is signed so that a folder longer than the field gives a
    // negative number, reported as 0, and does not wrap to a huge one.
    const auto room = static_cast<std::int64_t>(sizeof settings.WriteFileName - 1) -
                      static_cast<std::int64_t>(InProgramFolder("").string().size());
    problems.push_back({kWriteFileNameKey, KeyFault::TooLong, std::max<std::int64_t>(room, 0), ""});
    return false;
}

// The pattern file. A name the loader refused was reported with the others.
void ApplyPatternFileRule(ProductionSettings& settings, std::vector<KeyProblem>& problems) {
    // The loader leaves a refused name empty, so going on would add a message about a name that is
    // not set.
    if (WasRefused(problems, kWriteFileNameKey)) {
        return;
    }
    const std::string name(records::FieldText(settings.WriteFileName));
    if (name.empty()) {
        ShowError("Please set write file name in the INI file", "Error", true);
    }
    if (!HasFolderPart(name) && !TakeInProgramFolder(settings, problems)) {
        return;
    }
    // Read again, since a bare name has become a full path by now.
    const std::string full(records::FieldText(settings.WriteFileName));
    if (!IsRegularFile(full)) {
        ShowError("Unable to find the test file : " + full, "Error", true);
    }
}

void ApplyClusterSizeRule(ProductionSettings& settings) {
    // The key's default in the table is -1, which marks it as absent; a 0 in the file still shows
    // the option.
    if (settings.FmtSecPerClus < 0) {  // the key is missing
        settings.FmtSecPerClus = 0;
        settings.clusterOptionShown = 0;
        return;
    }
    settings.clusterOptionShown = 1;
    settings.FmtSecPerClus = CheckClusterSize(settings.DiskFormat, settings.FmtSecPerClus);
}

void ApplyLoadRules(ProductionSettings& settings, std::vector<KeyProblem>& problems) {
    ApplyValueRules(settings);
    ApplyPatternFileRule(settings, problems);
}

std::string FaultText(const KeyProblem& problem) {
    switch (problem.fault) {
        case KeyFault::NotANumber:
            return "is not a number";
        case KeyFault::OutOfRange:
            return "is beyond the range of a 64-bit number";
        case KeyFault::NotInList:
            return "is not one of 0 to " + std::to_string(problem.limit);
        case KeyFault::TooLong:
            return "is longer than " + std::to_string(problem.limit) + " characters";
    }
    return "is not valid";
}

// Every value the loader could not take as it stands is reported here, in
// one form: what was wrong, and what the record holds instead.
void ReportLoadProblems(const std::vector<KeyProblem>& problems,
                        const std::filesystem::path& path) {
    for (const KeyProblem& problem : problems) {
        const std::string used =
            problem.used.empty() ? "it is left empty" : problem.used + " is used";
        ShowError(std::string(problem.key) + " in " + path.string() + " " + FaultText(problem) +
                      "; " + used + ".",
                  "Error", true);
    }
}

bool IsDrivePath(std::string_view path) {
    // "C:\x.ini" gives the folder "C:\", which holds ":\"; "C:x.ini" gives only "C:" and does not
    // count. A host that is not Windows calls neither absolute, hence this test beside
    // is_absolute.
    const std::size_t folderEnd = path.find_last_of("\\:");
    return folderEnd != std::string_view::npos &&
           path.substr(0, folderEnd + 1).find(":\\") != std::string_view::npos;
}

}  // namespace

void ApplyValueRules(ProductionSettings& settings) {
    records::ShowRWPerf = settings.ShowRWPerf;
    if (records::MPDevCount < 0) {
        records::MPDevCount = 0;
    }
    if (records::MPAutorun < 0) {
        records::MPAutorun = 0;
    }
    if (settings.RWDataSize == 0) {
        settings.RWDataSize = 2;
    }
    records::freeSpaceCheckOn = settings.EnFreeSpaceCheck != 0 ? 1 : 0;
    ApplyClusterSizeRule(settings);
    settings.TableType = 3;
}

SettingsLoad LoadIniSettings(const std::filesystem::path& path, ProductionSettings& settings) {
    if (!EnsureLogFolder()) {
        return SettingsLoad::LogFolderFailed;
    }
    // The counters come before the settings file, so they are loaded even when that file turns out
    // to be missing.
    if (!LoadYieldCounters(settings)) {
        return SettingsLoad::YieldFileUnreadable;
    }
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        ShowError("Please make sure the file " + path.string() + " exist!\n", "Error", false);
        return SettingsLoad::Missing;
    }
    const auto ini = platform::PrivateProfile::load(path);
    if (!ini) {
        ShowError("Unable to read " + path.string(), "Error", false);
        return SettingsLoad::Missing;
    }
    auto problems = LoadIniKeys(*ini, SettingsFileKeys(), settings);
    // The rules must run before the report, because a pattern file name too long for the field is
    // added to the list here.
    ApplyLoadRules(settings, problems);
    ReportLoadProblems(problems, path);
    return SettingsLoad::Loaded;
}

std::filesystem::path SettingsSaveTarget(const std::filesystem::path& path) {
    if (path.is_absolute() || IsDrivePath(path.string())) {
        return path;
    }
    return InProgramFolder(path);
}

// The record is taken by value, so nothing done to it while saving reaches the caller.
bool SaveIniSettings(const std::filesystem::path& path, ProductionSettings settings) {
    return UpdateProfileFile(SettingsSaveTarget(path), [&](platform::PrivateProfile& ini) {
        SaveIniKeys(ini, SettingsFileKeys(), settings);
    });
}

std::int32_t IndexOfValue(std::span<const std::int32_t> table, std::int32_t value) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == value) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::int32_t CheckClusterSize(std::uint8_t fileSystem, std::int32_t clusterBytes) {
    const bool offered = clusterBytes == 512 || clusterBytes == 4096 || clusterBytes == 32768;
    // 4096 with file system 0 stays 4096; with FAT32 it becomes 0, as 8192 does with any file
    // system.
    return offered && fileSystem != kFat32 ? clusterBytes : 0;
}

}  // namespace station
