/*
 * Reads the formatter's settings from a world-file section into its spec, where a count is either
 * a number or the word always; a missing or bad count leaves the field as it was.
 */
#include "platform/sim/formatter_world_keys.h"

namespace sim {
namespace {

// A count, or "always".
void ReadCount(SectionReader& reader, const std::string& key, std::uint32_t& count) {
    const auto text = reader.text(key);
    if (!text) {
        return;
    }
    if (*text == "always") {
        count = FormatterSpec::kAlways;
        return;
    }
    const auto number = ParseNumber(*text);
    // The bound also excludes 4294967295 itself, which would otherwise silently mean always.
    if (!number || *number >= FormatterSpec::kAlways) {
        reader.fail(key, Echo(*text) + " is neither a count nor always");
        return;
    }
    count = static_cast<std::uint32_t>(*number);
}

}  // namespace

void ReadFormatterKeys(SectionReader& reader, FormatterSpec& formatter) {
    reader.flag("Formatter", formatter.available);
    ReadCount(reader, "FormatFailures", formatter.failures);
    reader.flag("FormatNeverDone", formatter.neverDone);
    ReadCount(reader, "LabelFailures", formatter.labelFailures);
}

}  // namespace sim
