/*
 * Fills the settings record at start, writes the settings and yield counters back at exit, and
 * formats the program's caption. At start the key table's defaults are used only when the loader
 * reports the file missing, so its other results reach the caller with the record as the loader
 * left it. At exit the writes run one after another, and each result goes into its own flag of
 * ExitSave, so a write that returns false does not hold back the next.
 */
#include "station/station_lifecycle.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/platform.h"
#include "platform/private_profile.h"
#include "station/ini_keys.h"
#include "station/settings_keys.h"
#include "station/station_paths.h"
#include "station/yield_counter_file.h"

namespace station {
namespace {

using VersionParts = std::array<std::uint16_t, 4>;

// A file without write permission is read-only; a missing one is not
// created here.
bool IsWritableFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error || status.type() != std::filesystem::file_type::regular) {
        return false;
    }
    // Only the owner's write bit counts; the write bits of the group and of others are not looked
    // at.
    return (status.permissions() & std::filesystem::perms::owner_write) !=
           std::filesystem::perms::none;
}

bool NamesDefaultSettingsFile(const std::filesystem::path& iniPath) {
    return iniPath.string().find(kSettingsFileName) != std::string::npos;
}

// Four dot-separated 16-bit decimal numbers, as a file-version block holds.
bool ParseVersion(std::string_view text, VersionParts& parts) {
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The end is tested before the character is read, so "1.2" fails at i = 2 without reading
        // past the text.
        if (i > 0 && (at == end || *at++ != '.')) {
            return false;
        }
        // from_chars skips no blanks, takes no sign here and refuses a number above 65535.
        const auto [next, error] = std::from_chars(at, end, parts[i]);
        if (error != std::errc{}) {
            return false;
        }
        at = next;
    }
    // Text left over fails: "1.2.3.4.5" stops at ".5".
    return at == end;
}

}  // namespace

void LoadDefaultSettings(records::ProductionSettings& settings) {
    LoadIniKeys(platform::PrivateProfile{}, SettingsFileKeys(), settings);
    ApplyValueRules(settings);
}

SettingsLoad LoadStartupSettings(const std::filesystem::path& iniPath,
                                 records::ProductionSettings& settings) {
    const SettingsLoad load = LoadIniSettings(iniPath, settings);
    if (load == SettingsLoad::Missing) {
        LoadDefaultSettings(settings);
    }
    return load;
}

ExitSave SaveAtExit(const std::filesystem::path& iniPath,
                    const records::ProductionSettings& settings) {
    ExitSave saved;
    if (IsWritableFile(SettingsSaveTarget(iniPath))) {
        saved.settingsWritten = SaveIniSettings(iniPath, settings);
    }
    // When this save is skipped, copyWritten stays false, which then does not mean a failed write.
    if (!NamesDefaultSettingsFile(iniPath)) {
        saved.copyWritten = SaveIniSettings(DefaultSettingsPath(), settings);
    }
    // The counters number the log lines: a log folder removed while the
    // station ran is made again rather than the counts lost.
    EnsureLogFolder();
    saved.yieldWritten = SaveYieldCounters(settings);
    return saved;
}

std::string VersionCaption() {
    VersionParts parts{};
    if (!ParseVersion(platform::current().system().fileVersion(), parts)) {
        // A failed parse may have filled the first parts: "1.2.x" leaves 1 and 2, which must not
        // show.
        parts = {};
    }
    char caption[64];
    std::snprintf(caption, sizeof caption, "Quazent 6041x M.P. Tool v%u.%u.%u.%u",
                  unsigned{parts[0]}, unsigned{parts[1]}, unsigned{parts[2]}, unsigned{parts[3]});
    return caption;
}

}  // namespace station
