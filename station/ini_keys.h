#pragma once
// One key of a station INI file, described once for both directions: where
// its value lives (a field of the settings record or a station global), its
// value form, its default, and when the loader reads it and the writer
// writes it. The settings file and the yield counter file are tables of
// these (settings_keys.cpp, yield_counter_file.cpp).
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/private_profile.h"
#include "records/production_settings.h"

namespace station {

enum class ValueForm { Int, Bool, Float, BigNumber, Text };

enum class ReadRule {
    Always,
    WhileZero,  // only while the value is still 0: once a file set it, it stays
    Never,      // written only
};

enum class WriteRule {
    Always,
    UnlessDefault,  // a default (or empty text) is not written
    UnlessZero,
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
};

// Reads the key into its place when its read rule says so. A big number
// that is present but not a number loads as 0 and returns false, for the
// caller to report; every other value returns true.
bool LoadIniKey(const platform::PrivateProfile& ini, const IniKey& key, Settings& settings);

// Writes (or deletes) the key when its write rule says so.
void SaveIniKey(platform::PrivateProfile& ini, const IniKey& key, Settings& settings);

// Loads every key of the table; returns the keys whose big number was not a
// number.
std::vector<std::string_view> LoadIniKeys(const platform::PrivateProfile& ini,
                                          std::span<const IniKey> keys, Settings& settings);
void SaveIniKeys(platform::PrivateProfile& ini, std::span<const IniKey> keys, Settings& settings);

}  // namespace station
