#pragma once
// The yield counters live in their own file, "log/QZ6041x.log" beside the
// program, section "TestRecord": TotalTestCount (ports counted) and
// NumberOfPass (ports passed). TotalTestCount also numbers the log lines,
// so the file is saved with every run's log lines (before them: a kill in
// between skips numbers rather than giving them out twice), and a file that
// cannot be trusted stops the station instead of counting from zero again.
#include <filesystem>
#include <string>

#include "records/production_settings.h"

namespace station {

// "Unable to read the yield counters in <file>. ..." for a yield file that
// is there but cannot be read or holds a counter that is no count.
std::string YieldFileUnreadableText(const std::filesystem::path& file);

// Reads both counters into the record; a missing file or key gives 0. A
// file that is there but cannot be read, or holds a counter that is not a
// whole number of 0 or more, leaves the record as it was, shows
// YieldFileUnreadableText (caption "Error") and returns false: the station
// must not go on, as its next numbers would repeat ones given out before.
bool LoadYieldCounters(records::ProductionSettings& settings);

// Writes both counters back as decimal integers, keeping anything else the
// file holds, and replaces the file durably (a crash leaves the old
// counters or the new). False, after the message "Unable to write to ...",
// when the file cannot be written.
bool SaveYieldCounters(const records::ProductionSettings& settings);

}  // namespace station
