#pragma once
// The station's rules at program start and exit that need no window: the
// settings it starts with, what it saves when it ends, and its caption.
#include <filesystem>
#include <string>
#include <string_view>

#include "records/production_settings.h"
#include "station/run_messages.h"
#include "station/settings_file.h"

namespace station {

// Key-table defaults into the record and the globals (what a file with no keys gives).
void LoadDefaultSettings(records::ProductionSettings& settings);

// Start-up load of the settings file: as LoadIniSettings; a missing file
// (its message shown by the loader) gives the key table's defaults.
SettingsLoad LoadStartupSettings(const std::filesystem::path& iniPath,
                                 records::ProductionSettings& settings);

struct ExitSave {
    bool settingsWritten = false;
    bool copyWritten = false;
    bool yieldWritten = false;
};

// At exit: the settings into iniPath when it exists and is writable (not
// read-only); into QZMassProd.ini in the program folder as well when iniPath
// names another file; then the yield counters.
ExitSave SaveAtExit(const std::filesystem::path& iniPath,
                    const records::ProductionSettings& settings);

// "Quazent 6041x M.P. Tool v%d.%d.%d.%d" of the program's file version; 0s when unreadable.
std::string VersionCaption();

}  // namespace station
