#pragma once
// Loading and saving a settings file into and from the settings record and
// the station globals (records/production_settings.h).
//
// The loader fills the record and the globals only. The window maps them to
// its controls afterwards, among others: the START button reads "AUTO" when
// MPAutorun is set; the model panel shows ProductModel unless it is "QZ";
// the "RD Version" box shows when MPVersion is set; the capacity list takes
// IndexOfValue(CapacityTable, Capacity); the cluster-size list is shown when
// clusterOptionShown is set, at IndexOfValue(ClusterSizeTable,
// FmtSecPerClus); the "MAX S/N" edit shows when CheckMaxSn is set; the type
// list is fixed on "Type 3" (TableType 3); the yield display shows the
// counters.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "records/production_settings.h"

namespace station {

enum class SettingsLoad {
    Missing = 0,  // the file does not exist (or cannot be read): nothing changed
    Loaded = 1,
    // The log folder could not be created: nothing of either file was read;
    // the caller reports kLogFolderError.
    LogFolderFailed,
    // The yield file is there but cannot be trusted (LoadYieldCounters has
    // said so): nothing of the settings file was read, and the station must
    // end rather than count from zero.
    YieldFileUnreadable,
};

inline constexpr std::string_view kLogFolderError = "Cannot create log directory.";

// Loads the yield counters, then the settings file at `path` (used as
// given). Messages: a missing file, an empty or missing read/write pattern
// file name, and one for each value not taken as it stands, naming its key:
// a big number that is not a number or beyond 64 bits (the default is
// used), a number outside its list (the default), a path longer than its
// field (left empty, never cut).
SettingsLoad LoadIniSettings(const std::filesystem::path& path,
                             records::ProductionSettings& settings);

// The rules a load applies to the values of its keys that need no file
// (the pattern file's are the loader's own): the switches below 0 become
// 0, RWDataSize 0 becomes 2, the cluster-size option, TableType 3, and the
// globals that follow the record (ShowRWPerf, freeSpaceCheckOn).
void ApplyValueRules(records::ProductionSettings& settings);

// Writes the record and four globals (ParallelFlashType, EnOver2TBMulLun,
// EnMultiSec, QZ845PWMode) into the settings file, keeping every other key
// and section it holds. False, after the message "Unable to write to ...",
// when the file cannot be written.
bool SaveIniSettings(const std::filesystem::path& path, records::ProductionSettings settings);

// Where SaveIniSettings writes: an absolute path (or one with a drive, as
// in "C:\x.ini") as it is; anything else in the program folder.
std::filesystem::path SettingsSaveTarget(const std::filesystem::path& path);

// The first position whose entry equals `value`; -1 when none does.
std::int32_t IndexOfValue(std::span<const std::int32_t> table, std::int32_t value);

// The cluster size the format step may use: 512, 4096 or 32768 for any file
// system but FAT32 (index 1); 0 (the formatter's choice) otherwise.
std::int32_t CheckClusterSize(std::uint8_t fileSystem, std::int32_t clusterBytes);

}  // namespace station
