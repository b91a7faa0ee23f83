// Drives the private-profile reader over any text. The file a parsed text
// writes back must read as the same file, every key it lists must read as a
// value, and a value set under a plain section and key must read back as
// set.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "platform/private_profile.h"

namespace {

using platform::PrivateProfile;

using fuzz::TrapUnless;

// Every key the file lists under a section reads as a value there.
void CheckListedKeys(const PrivateProfile& ini) {
    for (const auto& section : ini.sections()) {
        for (const auto& key : ini.keys(section)) {
            TrapUnless(ini.get(section, key).has_value());
            (void)ini.getInt(section, key, 0);
        }
    }
}

// The text a file writes reads back as the same lines, so as the same file.
PrivateProfile CheckRoundTrip(const PrivateProfile& ini) {
    PrivateProfile again = PrivateProfile::fromText(ini.text());
    TrapUnless(again.text() == ini.text());
    return again;
}

// A name the file format can carry: letters and digits only.
std::string PlainName(FuzzedDataProvider& data) {
    std::string name = data.ConsumeRandomLengthString(12);
    std::erase_if(name, [](unsigned char c) { return !std::isalnum(c); });
    return name.empty() ? "k" : name;
}

// What the reader gives back for a written value: without its surrounding
// blanks and one pair of enclosing quotes.
std::string ReadBack(std::string_view value) {
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

void CheckSet(FuzzedDataProvider& data, PrivateProfile& ini) {
    const std::string section = PlainName(data);
    const std::string key = PlainName(data);
    std::string value = data.ConsumeRandomLengthString(64);
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    const auto sectionCount = ini.sections().size();
    ini.set(section, key, value);
    TrapUnless(ini.get(section, key) == ReadBack(value));
    TrapUnless(ini.get(section, key, 3) == ReadBack(value).substr(0, 3));
    TrapUnless(ini.sections().size() <= sectionCount + 1);
    TrapUnless(CheckRoundTrip(ini).get(section, key) == ReadBack(value));
    ini.remove(section, key);
    (void)CheckRoundTrip(ini);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string text = provider.ConsumeRandomLengthString(size);
    PrivateProfile ini = PrivateProfile::fromText(text);
    (void)CheckRoundTrip(ini);
    CheckListedKeys(ini);
    CheckSet(provider, ini);
    return 0;
}
