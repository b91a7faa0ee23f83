#include "station/ini_keys.h"

#include <cmath>

#include "records/fixed_text.h"
#include "station/ini_values.h"

namespace station {
namespace {

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Clang before 17 deduces no aggregate's template arguments by itself.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Numbers go into their place cut to its width: 8-bit places keep the low
// byte, as the toolkit's assignment did.
void StoreNumber(const KeyPlace& place, Settings& settings, std::int64_t value) {
    std::visit(Overloaded{
                   [&](std::int32_t Settings::*field) {
                       settings.*field = static_cast<std::int32_t>(value);
                   },
                   [&](std::uint8_t Settings::*field) {
                       settings.*field = static_cast<std::uint8_t>(value);
                   },
                   [&](std::int64_t Settings::*field) { settings.*field = value; },
                   [&](std::atomic<std::int32_t>* global) {
                       global->store(static_cast<std::int32_t>(value));
                   },
                   [&](std::atomic<std::uint8_t>* global) {
                       global->store(static_cast<std::uint8_t>(value));
                   },
                   [](auto) {},
               },
               place);
}

// 8-bit places read back as signed, so 0xFF is written as -1.
std::int64_t NumberOf(const KeyPlace& place, Settings& settings) {
    return std::visit(
        Overloaded{
            [&](std::int32_t Settings::*field) -> std::int64_t { return settings.*field; },
            [&](std::uint8_t Settings::*field) -> std::int64_t {
                return static_cast<std::int8_t>(settings.*field);
            },
            [&](std::int64_t Settings::*field) { return settings.*field; },
            [&](std::atomic<std::int32_t>* global) -> std::int64_t { return global->load(); },
            [&](std::atomic<std::uint8_t>* global) -> std::int64_t {
                return static_cast<std::int8_t>(global->load());
            },
            [](auto) -> std::int64_t { return 0; },
        },
        place);
}

std::span<char> TextPlace(const IniKey& key, Settings& settings) {
    return std::get<TextField>(key.place)(settings);
}

float& FloatPlace(const IniKey& key, Settings& settings) {
    return settings.*std::get<float Settings::*>(key.place);
}

// A number beyond a float's range would load as infinity, which the writer
// cannot write back as a number: it is as malformed as any other.
float FloatOf(double value, double fallback) {
    const auto single = static_cast<float>(value);
    return std::isfinite(single) ? single : static_cast<float>(fallback);
}

// The value as the loader would see it again: one pair of quotes keeps
// blanks at either end, and a value that is itself quoted, whole.
std::string QuotedWhereNeeded(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const bool blankEdge =
        text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t';
    const bool quotedAlready = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                               text.back() == text.front();
    if (!blankEdge && !quotedAlready) {
        return std::string(text);
    }
    return '"' + std::string(text) + '"';
}

std::string ValueText(const IniKey& key, Settings& settings) {
    switch (key.form) {
        case ValueForm::Int:
            return std::to_string(NumberOf(key.place, settings));
        case ValueForm::Bool:
            return NumberOf(key.place, settings) != 0 ? "1" : "0";
        case ValueForm::Float:
            return FormatIniFloat(FloatPlace(key, settings));
        case ValueForm::BigNumber:
            return FormatIniBigNumber(NumberOf(key.place, settings));
        case ValueForm::Text:
            return QuotedWhereNeeded(records::FieldText(TextPlace(key, settings)));
    }
    return {};
}

bool IsDefault(const IniKey& key, Settings& settings) {
    if (key.form == ValueForm::Text) {
        const std::string_view text = records::FieldText(TextPlace(key, settings));
        return text.empty() || text == key.fallbackText;
    }
    return static_cast<double>(NumberOf(key.place, settings)) == key.fallback;
}

bool FileHoldsZero(const platform::PrivateProfile& ini, const IniKey& key) {
    return ReadIniBigNumber(ini, key.section, key.key, "0").value_or(0) == 0;
}

bool ShouldWrite(const platform::PrivateProfile& ini, const IniKey& key, Settings& settings) {
    switch (key.write) {
        case WriteRule::Always:
            return true;
        case WriteRule::UnlessDefault:
            return !IsDefault(key, settings);
        case WriteRule::UnlessZero:
            return NumberOf(key.place, settings) != 0;
        case WriteRule::WhileFileHoldsZero:
            return FileHoldsZero(ini, key);
        case WriteRule::Never:
        case WriteRule::Delete:
            return false;
    }
    return false;
}

bool ShouldRead(const IniKey& key, Settings& settings) {
    switch (key.read) {
        case ReadRule::Always:
            return true;
        case ReadRule::WhileZero:
            return NumberOf(key.place, settings) == 0;
        case ReadRule::Never:
            return false;
    }
    return false;
}

}  // namespace

bool LoadIniKey(const platform::PrivateProfile& ini, const IniKey& key, Settings& settings) {
    if (!ShouldRead(key, settings)) {
        return true;
    }
    const auto fallback = static_cast<std::int32_t>(key.fallback);
    switch (key.form) {
        case ValueForm::Int:
            StoreNumber(key.place, settings, ReadIniInt(ini, key.section, key.key, fallback));
            return true;
        case ValueForm::Bool:
            StoreNumber(key.place, settings, ReadIniInt(ini, key.section, key.key, fallback) != 0);
            return true;
        case ValueForm::Float:
            FloatPlace(key, settings) =
                FloatOf(ReadIniFloat(ini, key.section, key.key, key.fallback), key.fallback);
            return true;
        case ValueForm::BigNumber: {
            const auto value = ReadIniBigNumber(ini, key.section, key.key, key.fallbackText);
            StoreNumber(key.place, settings, value.value_or(0));
            return value.has_value();
        }
        case ValueForm::Text:
            records::CopyText(TextPlace(key, settings),
                              ini.getString(key.section, key.key, key.fallbackText));
            return true;
    }
    return true;
}

void SaveIniKey(platform::PrivateProfile& ini, const IniKey& key, Settings& settings) {
    if (key.write == WriteRule::Delete) {
        ini.remove(key.section, key.key);
    } else if (ShouldWrite(ini, key, settings)) {
        ini.set(key.section, key.key, ValueText(key, settings));
    }
}

std::vector<std::string_view> LoadIniKeys(const platform::PrivateProfile& ini,
                                          std::span<const IniKey> keys, Settings& settings) {
    std::vector<std::string_view> notNumbers;
    for (const IniKey& key : keys) {
        if (!LoadIniKey(ini, key, settings)) {
            notNumbers.push_back(key.key);
        }
    }
    return notNumbers;
}

void SaveIniKeys(platform::PrivateProfile& ini, std::span<const IniKey> keys, Settings& settings) {
    for (const IniKey& key : keys) {
        SaveIniKey(ini, key, settings);
    }
}

}  // namespace station
