#pragma once
// The yield counters live in their own file, "log/QZ6041x.log" beside the
// program, section "TestRecord": TotalTestCount (ports counted) and
// NumberOfPass (ports passed).
#include "records/production_settings.h"

namespace station {

// Reads both counters into the record; a missing file or key gives 0.
void LoadYieldCounters(records::ProductionSettings& settings);

// Writes both counters back as decimal integers, keeping anything else the
// file holds. False, after the message "Unable to write to ...", when the
// file cannot be written.
bool SaveYieldCounters(const records::ProductionSettings& settings);

}  // namespace station
