#include "station/yield_counter_file.h"

#include "platform/private_profile.h"
#include "station/ini_keys.h"
#include "station/ini_values.h"
#include "station/station_paths.h"

namespace station {
namespace {

using S = records::ProductionSettings;

const IniKey kYieldKeys[] = {
    {"TestRecord", "TotalTestCount", ValueForm::Int, &S::TotalTestCount, 0, {}},
    {"TestRecord", "NumberOfPass", ValueForm::Int, &S::NumberOfPass, 0, {}},
};

}  // namespace

void LoadYieldCounters(records::ProductionSettings& settings) {
    const auto ini = platform::PrivateProfile::load(YieldCounterPath());
    LoadIniKeys(ini.value_or(platform::PrivateProfile{}), kYieldKeys, settings);
}

bool SaveYieldCounters(const records::ProductionSettings& settings) {
    records::ProductionSettings counters = settings;
    return UpdateProfileFile(YieldCounterPath(), [&](platform::PrivateProfile& ini) {
        SaveIniKeys(ini, kYieldKeys, counters);
    });
}

}  // namespace station
