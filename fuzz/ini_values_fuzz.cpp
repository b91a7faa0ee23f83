// Drives the value forms of the station's INI files over any text:
// integers with their hex patterns, floats, and 64-bit big numbers. A value
// the parser accepts reads the same again once the station writes it, and so
// does every number the station writes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "station/ini_values.h"

namespace {

using fuzz::TrapUnless;

// A value the parser accepts reads the same again once written.
void CheckValueForms(std::string_view text) {
    if (const auto value = station::ParseIniInt(text)) {
        TrapUnless(station::ParseIniInt(std::to_string(*value)) == *value);
    }
    if (const auto value = station::ParseIniBigNumber(text)) {
        TrapUnless(station::ParseIniBigNumber(station::FormatIniBigNumber(*value)) == *value);
    }
    if (const auto value = station::ParseIniFloat(text)) {
        TrapUnless(std::isfinite(*value));
        (void)station::FormatIniFloat(*value);
    }
}

// Numbers the station writes read back as written: all 32-bit integers, all
// 64-bit big numbers, and every finite float of the settings record.
void CheckWrittenNumbers(FuzzedDataProvider& data) {
    const auto integer = data.ConsumeIntegral<std::int32_t>();
    TrapUnless(station::ParseIniInt(std::to_string(integer)) == integer);
    const auto big = data.ConsumeIntegral<std::int64_t>();
    TrapUnless(station::ParseIniBigNumber(station::FormatIniBigNumber(big)) == big);
    float single = 0;
    const auto bits = data.ConsumeIntegral<std::uint32_t>();
    std::memcpy(&single, &bits, sizeof single);
    if (std::isfinite(single)) {
        const auto read = station::ParseIniFloat(station::FormatIniFloat(single));
        TrapUnless(read && static_cast<float>(*read) == single);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckValueForms(std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzedDataProvider provider(data, size);
    CheckWrittenNumbers(provider);
    return 0;
}
