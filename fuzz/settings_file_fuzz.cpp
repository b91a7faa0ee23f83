// Drives the settings-file key table over any INI text: whatever a load
// gives must save and load again to the same settings, and every text field
// must stay terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_checks.h"
#include "platform/private_profile.h"
#include "records/fixed_text.h"
#include "station/ini_keys.h"
#include "station/settings_keys.h"

namespace {

using fuzz::TrapUnless;

void CheckTextsTerminated(station::Settings& settings) {
    for (const auto& key : station::SettingsFileKeys()) {
        if (const auto* field = std::get_if<station::TextField>(&key.place)) {
            const std::span<char> text = (*field)(settings);
            fuzz::TrapUnlessTerminated(text.data(), text.size());
        }
    }
}

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// The key's place holds the same in both records; globals are shared, so
// only the record's own fields can differ.
bool SameValue(const station::IniKey& key, station::Settings& a, station::Settings& b) {
    return std::visit(
        Overloaded{
            [&](station::TextField field) {
                return records::FieldText(field(a)) == records::FieldText(field(b));
            },
            [&](float station::Settings::*field) {
                return std::memcmp(&(a.*field), &(b.*field), sizeof(float)) == 0;
            },
            [&]<typename T>(T station::Settings::*field) { return a.*field == b.*field; },
            [](auto) { return true; },
        },
        key.place);
}

void CheckSettingsRoundTrip(std::string_view text) {
    auto ini = platform::PrivateProfile::fromText(text);
    station::Settings loaded;
    (void)station::LoadIniKeys(ini, station::SettingsFileKeys(), loaded);
    CheckTextsTerminated(loaded);
    station::SaveIniKeys(ini, station::SettingsFileKeys(), loaded);
    const auto saved = platform::PrivateProfile::fromText(ini.text());
    station::Settings reloaded;
    (void)station::LoadIniKeys(saved, station::SettingsFileKeys(), reloaded);
    for (const auto& key : station::SettingsFileKeys()) {
        TrapUnless(SameValue(key, loaded, reloaded));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckSettingsRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
