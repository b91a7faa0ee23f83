#pragma once
// The settings of a run in which a port worker takes every step, with values
// the default simulated bridge (chip type 4, an ATA disk) passes.
//
//   support::AllStepsOn(host.live.settings, folder / "RWPattern.txt");
#include <filesystem>

#include "records/production_settings.h"

namespace support {

// The vendor and disk-name checks, partition, format, the read/write test
// with the pattern file, the software copy into "SW" and the folder compare.
// The software image's folder is the window's to give.
void AllStepsOn(records::ProductionSettings& settings, const std::filesystem::path& patternFile);

}  // namespace support
