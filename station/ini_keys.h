#pragma once
// One key of a station INI file, described once for both directions: where
// its value lives (a field of the settings record or a station global), its
// value form, its default, and when the loader reads it and the writer
// writes it. The settings file and the yield counter file are tables of
// these (settings_keys.cpp, yield_counter_file.cpp).
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/private_profile.h"
#include "records/production_settings.h"

namespace station {

// Path: a text that loads only whole. A cut path names another file or
// folder (often an existing parent), so one too long for its field loads
// as empty, which every step that needs the path refuses.
enum class ValueForm { Int, Bool, Float, BigNumber, Text, Path };

enum class ReadRule {
    Always,
    WhileZero,  // only while the value is still 0: once a file set it, it stays
    Never,      // written only
};

enum class WriteRule {
    Always,
    // A default (or empty text) is left out of a file that does not hold
    // the key; over one that holds another value it is written, or the next
    // load would bring that value back.
    UnlessDefault,
    UnlessZero,          // the same for 0
    NeverZero,           // 0 is never written, not even over another value
    WhileFileHoldsZero,  // only when the file's present value is 0 (or not a number)
    Never,               // read only: set by editing the file
    Delete,              // the key is removed
};

using Settings = records::ProductionSettings;
using TextField = std::span<char> (*)(Settings&);

// A text field of the record, as a plain function pointer for the tables.
template <auto Member>
constexpr TextField TextOf() {
    return [](Settings& settings) { return std::span<char>(settings.*Member); };
}

using KeyPlace = std::variant<std::monostate, std::int32_t Settings::*, std::uint8_t Settings::*,
                              std::int64_t Settings::*, float Settings::*, TextField,
                              std::atomic<std::int32_t>*, std::atomic<std::uint8_t>*>;

struct IniKey {
    std::string_view section;
    std::string_view key;
    ValueForm form = ValueForm::Int;
    KeyPlace place;
    double fallback = 0;            // numbers
    std::string_view fallbackText;  // texts and big numbers
    ReadRule read = ReadRule::Always;
    WriteRule write = WriteRule::Always;
    // Int keys that give a position in a list of this many entries (0 for
    // any value): a value outside the list loads the default.
    std::int32_t positions = 0;
};

// Why a key's value in the file was not taken as it stands.
enum class KeyFault {
    NotANumber,  // a big number that is present but malformed
    OutOfRange,  // a big number beyond the 64-bit range
    NotInList,   // limit: the last position
    TooLong,     // limit: the most characters the field holds
};

struct KeyProblem {
    std::string_view key;
    KeyFault fault = KeyFault::NotANumber;
    std::int64_t limit = 0;
    std::string used;  // what the place holds instead, as the writer would write it
};

// Reads the key into its place when its read rule says so. A value that
// cannot be taken as it stands loads the key's default (a path: empty) and
// is returned as a problem, for the caller to report.
std::optional<KeyProblem> LoadIniKey(const platform::PrivateProfile& ini, const IniKey& key,
                                     Settings& settings);

// Writes (or deletes) the key when its write rule says so.
void SaveIniKey(platform::PrivateProfile& ini, const IniKey& key, Settings& settings);

// Loads every key of the table; returns the problems in table order.
std::vector<KeyProblem> LoadIniKeys(const platform::PrivateProfile& ini,
                                    std::span<const IniKey> keys, Settings& settings);
void SaveIniKeys(platform::PrivateProfile& ini, std::span<const IniKey> keys, Settings& settings);

}  // namespace station
