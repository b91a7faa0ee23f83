/*
 * Keeps two counters of a ProductionSettings record in a profile file of their own. One key table
 * drives checking, loading and saving, so the three use the same section and key names. A load
 * runs in a fixed order: classify what is at the path, read it, check every key, and only then
 * copy values into the record.
 */
#include "station/yield_counter_file.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/private_profile.h"
#include "station/ini_keys.h"
#include "station/ini_values.h"
#include "station/messages.h"
#include "station/station_paths.h"

namespace station {
namespace {

using S = records::ProductionSettings;

const IniKey kYieldKeys[] = {
    {"TestRecord", "TotalTestCount", ValueForm::Int, &S::TotalTestCount, 0, {}},
    {"TestRecord", "NumberOfPass", ValueForm::Int, &S::NumberOfPass, 0, {}},
};

bool IsCount(const platform::PrivateProfile& ini, const IniKey& key) {
    const auto text = ini.get(key.section, key.key);
    if (!text) {
        return true;  // a missing key counts from 0
    }
    const auto value = ParseIniInt(*text);
    // Text that yields no number fails just as a negative one does: "0" passes, "-1" does not.
    return value && *value >= 0;
}

// The file as far as it can be trusted: missing reads as empty; anything in
// its place that is no file, or a file that cannot be read, as nothing.
std::optional<platform::PrivateProfile> LoadFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // status() may set error for a missing file as well, so not_found has to be tested before
    // error; otherwise a first run without a file would be refused.
    if (status.type() == std::filesystem::file_type::not_found) {
        return platform::PrivateProfile{};
    }
    if (error || status.type() != std::filesystem::file_type::regular) {
        return std::nullopt;
    }
    return platform::PrivateProfile::load(file);
}

bool HoldsCounts(const platform::PrivateProfile& ini) {
    return std::all_of(std::begin(kYieldKeys), std::end(kYieldKeys),
                       [&](const IniKey& key) { return IsCount(ini, key); });
}

}  // namespace

std::string YieldFileUnreadableText(const std::filesystem::path& file) {
    return "Unable to read the yield counters in " + file.string() +
           ". Repair or remove the file; the station stops so that no log number is given "
           "out twice.";
}

bool LoadYieldCounters(records::ProductionSettings& settings) {
    const std::filesystem::path file = YieldCounterPath();
    const auto ini = LoadFile(file);
    // The check covers both keys before LoadIniKeys runs: with TotalTestCount=12 and
    // NumberOfPass=-1, not even the 12 reaches settings.
    if (!ini || !HoldsCounts(*ini)) {
        ShowError(YieldFileUnreadableText(file), "Error", true);
        return false;
    }
    LoadIniKeys(*ini, kYieldKeys, settings);
    return true;
}

bool SaveYieldCounters(const records::ProductionSettings& settings) {
    records::ProductionSettings counters = settings;
    return UpdateProfileFileDurably(YieldCounterPath(), [&](platform::PrivateProfile& ini) {
        SaveIniKeys(ini, kYieldKeys, counters);
    });
}

}  // namespace station
