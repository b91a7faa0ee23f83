/*
 * Moves settings between an INI file and their places in memory, driven by a table of keys. Each
 * key names its section, its place, its form and the rules for reading and writing it. Loading
 * checks the read rule, parses by form, stores a usable value even when the text is faulty, and
 * reports the fault to the caller. Saving checks the write rule against both the setting and what
 * the file holds now. StoreNumber and NumberOf are the common route for whole numbers, whichever
 * kind of variable the place points to.
 */
#include "station/ini_keys.h"

#include <cmath>

#include "records/fixed_text.h"
#include "station/ini_values.h"

namespace station {
namespace {

// Merges several lambdas into one visitor, so std::visit picks the one whose parameter matches the
// place. The generic lambda at the end of each use catches the remaining kinds of place.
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
    // Text and float places fall through to the empty handler and stay unchanged; they are written
    // through TextPlace and FloatPlace.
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
    // A place that holds no whole number gives 0, so callers must choose by form before they trust
    // the result.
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
    // The key's form and its place must agree: std::get throws std::bad_variant_access when a text
    // form is paired with a number place.
    return std::get<TextField>(key.place)(settings);
}

float& FloatPlace(const IniKey& key, Settings& settings) {
    return settings.*std::get<float Settings::*>(key.place);
}

// A number beyond a float's range would load as infinity, which the writer
// cannot write back as a number: it is as malformed as any other.
float FloatOf(double value, double fallback) {
    const auto single = static_cast<float>(value);
    // For example, 1e39 exceeds the largest float, about 3.4e38, and so gives the fallback.
    return std::isfinite(single) ? single : static_cast<float>(fallback);
}

// The value as the loader would see it again: one pair of quotes keeps
// blanks at either end, and a value that is itself quoted, whole.
std::string QuotedWhereNeeded(std::string_view text) {
    // Has to come first, since front and back are undefined on empty text.
    if (text.empty()) {
        return {};
    }
    const bool blankEdge =
        text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t';
    // The size test keeps a lone quote character from counting as its own pair. The text 'abc'
    // with its quotes is written inside double quotes, while abc" is written as it stands.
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
            // Any value other than zero is written as 1, so a stored 5 does not survive a save and
            // load.
            return NumberOf(key.place, settings) != 0 ? "1" : "0";
        case ValueForm::Float:
            return FormatIniFloat(FloatPlace(key, settings));
        case ValueForm::BigNumber:
            return FormatIniBigNumber(NumberOf(key.place, settings));
        case ValueForm::Text:
        case ValueForm::Path:
            return QuotedWhereNeeded(records::FieldText(TextPlace(key, settings)));
    }
    return {};
}

bool IsTextForm(ValueForm form) {
    return form == ValueForm::Text || form == ValueForm::Path;
}

bool IsDefault(const IniKey& key, Settings& settings) {
    if (IsTextForm(key.form)) {
        const std::string_view text = records::FieldText(TextPlace(key, settings));
        // An empty text counts as the default whatever the fallback text is; WrittenText relies on
        // the same reading.
        return text.empty() || text == key.fallbackText;
    }
    // NumberOf gives byte places as signed, so a byte of 0xFF matches a fallback of -1 and not one
    // of 255.
    return static_cast<double>(NumberOf(key.place, settings)) == key.fallback;
}

// An empty text that stands for its default is written as the default, so
// that the next load gives the default again rather than an empty text.
std::string WrittenText(const IniKey& key, Settings& settings) {
    std::string text = ValueText(key, settings);
    // Reached when the key is already in the file and the field is empty. Under the other write
    // rules an empty text is written empty.
    if (text.empty() && IsTextForm(key.form) && key.write == WriteRule::UnlessDefault) {
        return std::string(key.fallbackText);
    }
    return text;
}

bool FileHoldsZero(const platform::PrivateProfile& ini, const IniKey& key) {
    // A missing key falls back to "0" and a value that gives no number becomes 0, so both count as
    // holding zero.
    return ReadIniBigNumber(ini, key.section, key.key, "0").value_or(0) == 0;
}

bool FileHoldsKey(const platform::PrivateProfile& ini, const IniKey& key) {
    return ini.get(key.section, key.key).has_value();
}

bool ShouldWrite(const platform::PrivateProfile& ini, const IniKey& key, Settings& settings) {
    switch (key.write) {
        case WriteRule::Always:
            return true;
        case WriteRule::UnlessDefault:
            // A key already in the file is written even at its default; skipping it would leave
            // the old value there to be loaded next time.
            return !IsDefault(key, settings) || FileHoldsKey(ini, key);
        case WriteRule::UnlessZero:
            return NumberOf(key.place, settings) != 0 || FileHoldsKey(ini, key);
        case WriteRule::NeverZero:
            // Unlike UnlessZero, a zero setting leaves whatever the file holds untouched, even an
            // older nonzero value.
            return NumberOf(key.place, settings) != 0;
        case WriteRule::WhileFileHoldsZero:
            // Once the file holds a nonzero number, this key is no longer overwritten, whatever
            // the setting is.
            return FileHoldsZero(ini, key);
        case WriteRule::Never:
        // SaveIniKey deals with Delete before asking here, so false only means that nothing is
        // set.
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
            // Keeps a value that is already set. When two keys share a place, the later one can
            // thus fill in only if the earlier left zero.
            return NumberOf(key.place, settings) == 0;
        case ReadRule::Never:
            return false;
    }
    return false;
}

std::optional<KeyFault> LoadInt(const platform::PrivateProfile& ini, const IniKey& key,
                                Settings& settings) {
    const auto fallback = static_cast<std::int32_t>(key.fallback);
    const std::int32_t value = ReadIniInt(ini, key.section, key.key, fallback);
    // With 3 positions the values 0 to 2 pass, while 3 or -1 stores the fallback and reports
    // NotInList. A positions value of 0 turns the check off.
    if (key.positions > 0 && (value < 0 || value >= key.positions)) {
        StoreNumber(key.place, settings, fallback);
        return KeyFault::NotInList;
    }
    StoreNumber(key.place, settings, value);
    return std::nullopt;
}

std::optional<KeyFault> LoadBigNumber(const platform::PrivateProfile& ini, const IniKey& key,
                                      Settings& settings) {
    const std::string text = ini.getString(key.section, key.key, key.fallbackText);
    // Tested before parsing so that the two faults stay apart: a number out of range stores the
    // fallback, while text that is no number stores 0.
    if (IsBeyondIniBigNumberRange(text)) {
        StoreNumber(key.place, settings, ParseIniBigNumber(key.fallbackText).value_or(0));
        return KeyFault::OutOfRange;
    }
    const auto value = ParseIniBigNumber(text);
    StoreNumber(key.place, settings, value.value_or(0));
    return value ? std::nullopt : std::optional(KeyFault::NotANumber);
}

std::optional<KeyFault> LoadPath(const platform::PrivateProfile& ini, const IniKey& key,
                                 Settings& settings) {
    const std::span<char> field = TextPlace(key, settings);
    if (records::CopyTextIfFits(field, ini.getString(key.section, key.key, key.fallbackText))) {
        return std::nullopt;
    }
    // A path that does not fit is emptied, not shortened, because a cut path could name a
    // different file.
    records::CopyText(field, "");
    return KeyFault::TooLong;
}

std::optional<KeyFault> LoadValue(const platform::PrivateProfile& ini, const IniKey& key,
                                  Settings& settings) {
    switch (key.form) {
        case ValueForm::Int:
            return LoadInt(ini, key, settings);
        case ValueForm::Bool:
            // The comparison makes the stored value exactly 0 or 1, whatever number the file
            // holds.
            StoreNumber(key.place, settings,
                        ReadIniInt(ini, key.section, key.key,
                                   static_cast<std::int32_t>(key.fallback)) != 0);
            return std::nullopt;
        case ValueForm::Float:
            FloatPlace(key, settings) =
                FloatOf(ReadIniFloat(ini, key.section, key.key, key.fallback), key.fallback);
            return std::nullopt;
        case ValueForm::BigNumber:
            return LoadBigNumber(ini, key, settings);
        case ValueForm::Text:
            records::CopyText(TextPlace(key, settings),
                              ini.getString(key.section, key.key, key.fallbackText));
            return std::nullopt;
        case ValueForm::Path:
            return LoadPath(ini, key, settings);
    }
    return std::nullopt;
}

// The figure that goes with a fault report: the highest list position, 2 for a list of 3, or the
// longest text that fits, 259 for a field of 260 with its last place kept for the terminator. The
// number faults have no such figure and give 0.
std::int64_t FaultLimit(const IniKey& key, KeyFault fault, Settings& settings) {
    switch (fault) {
        case KeyFault::NotInList:
            return key.positions - 1;
        case KeyFault::TooLong:
            return static_cast<std::int64_t>(TextPlace(key, settings).size()) - 1;
        case KeyFault::NotANumber:
        case KeyFault::OutOfRange:
            return 0;
    }
    return 0;
}

}  // namespace

std::optional<KeyProblem> LoadIniKey(const platform::PrivateProfile& ini, const IniKey& key,
                                     Settings& settings) {
    if (!ShouldRead(key, settings)) {
        return std::nullopt;
    }
    const std::optional<KeyFault> fault = LoadValue(ini, key, settings);
    if (!fault) {
        return std::nullopt;
    }
    // ValueText runs after the load, so the problem reports the value now in the settings, such as
    // the fallback, and not the text found in the file.
    return KeyProblem{key.key, *fault, FaultLimit(key, *fault, settings), ValueText(key, settings)};
}

void SaveIniKey(platform::PrivateProfile& ini, const IniKey& key, Settings& settings) {
    // Delete removes the key from the file, whereas Never leaves an existing one as it is.
    if (key.write == WriteRule::Delete) {
        ini.remove(key.section, key.key);
    } else if (ShouldWrite(ini, key, settings)) {
        ini.set(key.section, key.key, WrittenText(key, settings));
    }
}

std::vector<KeyProblem> LoadIniKeys(const platform::PrivateProfile& ini,
                                    std::span<const IniKey> keys, Settings& settings) {
    std::vector<KeyProblem> problems;
    // A faulty key does not stop the loop: the rest still load, and the problems come back in
    // table order. That order matters for keys read only while their place is zero.
    for (const IniKey& key : keys) {
        if (auto problem = LoadIniKey(ini, key, settings)) {
            problems.push_back(std::move(*problem));
        }
    }
    return problems;
}

void SaveIniKeys(platform::PrivateProfile& ini, std::span<const IniKey> keys, Settings& settings) {
    for (const IniKey& key : keys) {
        SaveIniKey(ini, key, settings);
    }
}

}  // namespace station
