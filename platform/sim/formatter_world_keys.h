#pragma once
// World-file keys of the system formatter, in [world]:
//
//   Formatter=0           no formatter library (the NTFS and exFAT path fails)
//   FormatFailures=2      the first two formats report failure ("always": every one)
//   FormatNeverDone=1     formats end without reporting completion
//   LabelFailures=always  label changes are refused (a number: the first N)
#include "platform/sim/section_reader.h"
#include "platform/sim/world_spec.h"

namespace sim {

void ReadFormatterKeys(SectionReader& reader, FormatterSpec& formatter);

}  // namespace sim
