/*
 * Turns the text of INI values into numbers and back, and rewrites INI files around a caller's
 * change. The Parse functions decide whether a text is well formed and answer nullopt when it is
 * not; the ReadIni functions fetch a key's text and hand it to them. A text is taken to its last
 * character or refused, so "12abc" is malformed rather than 12. Both file updates share one path
 * of load, change and write, and differ only in the writer they pass.
 */
#include "station/ini_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/host/durable_file.h"
#include "station/messages.h"

namespace station {
namespace {

constexpr std::string_view kHexPrefixes[] = {"0x", "0X", "$", "x", "X"};

std::string_view DropLeadingBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// All of `digits` read in `base`; nullopt unless every character is a digit.
std::optional<std::int64_t> WholeNumber(std::string_view digits, int base) {
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    // from_chars accepts a leading minus itself, so it is refused here: otherwise "--5" would pass
    // through SignedDecimal as 5, and "0x-1" would be read as a hex pattern. Emptiness is tested
    // first, which keeps front() valid.
    if (digits.empty() || error != std::errc{} || stop != end || digits.front() == '-') {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> HexPattern(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    const auto value = WholeNumber(digits, 16);
    if (!value) {
        return std::nullopt;
    }
    // Eight digits fill all 32 bits, so the top bit becomes the sign: "0xFFFFFFFF" gives -1 and
    // "$80000000" the lowest 32-bit value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<std::int32_t> SignedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto magnitude = WholeNumber(text, 10);
    if (!magnitude) {
        return std::nullopt;
    }
    // The magnitude is a non-negative 64-bit number, so negating it cannot overflow, and
    // "-2147483648" passes although 2147483648 without the sign is out of range.
    const std::int64_t value = negative ? -*magnitude : *magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// "1e+20" -> "1E20", "1e-05" -> "1E-5": the toolkit's exponent notation.
std::string ToolkitExponent(std::string text) {
    const std::size_t e = text.find('e');
    if (e == std::string::npos) {
        return text;
    }
    std::string exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent.front() == '-';
    // Skips the sign and the padding zeros together: "-05" leaves "5", and an exponent of nothing
    // but zeros becomes "0".
    const std::size_t digits = exponent.find_first_not_of("+-0");
    exponent = digits == std::string::npos ? "0" : exponent.substr(digits);
    return text.substr(0, e) + (negative ? "E-" : "E") + exponent;
}

}  // namespace

std::optional<std::int32_t> ParseIniInt(std::string_view text) {
    text = DropLeadingBlanks(text);
    for (const std::string_view prefix : kHexPrefixes) {
        if (text.starts_with(prefix)) {
            return HexPattern(text.substr(prefix.size()));
        }
    }
    return SignedDecimal(text);
}

std::optional<double> ParseIniFloat(std::string_view text) {
    text = DropLeadingBlanks(text);
    // from_chars takes a leading minus but no plus, so a plus is dropped first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", which isfinite refuses; "1e400" is too large for a
    // double and comes back as an error.
    if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

namespace {

// A whole decimal in the 64-bit range, read exactly: a float conversion
// would round byte counts beyond 2^53.
std::optional<std::int64_t> ExactInteger(std::string_view text) {
    text = DropLeadingBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The largest 64-bit integer has no exact double and would round up to this value, so the upper
// range tests compare with >= against 2^63 itself.
constexpr double kBigNumberLimit = 9223372036854775808.0;  // 2^63

}  // namespace

bool IsBeyondIniBigNumberRange(std::string_view text) {
    if (ExactInteger(text)) {
        return false;
    }
    const auto value = ParseIniFloat(text);
    return value && (*value >= kBigNumberLimit || *value < -kBigNumberLimit);
}

// The exact reading comes first, so "9007199254740993" keeps its last digit, which a double would
// turn into 2. Fractions and exponents take the float path: "1.5e3" gives 1500 and "-2.7" gives
// -2.
std::optional<std::int64_t> ParseIniBigNumber(std::string_view text) {
    if (const auto exact = ExactInteger(text)) {
        return exact;
    }
    const auto value = ParseIniFloat(text);
    if (!value) {
        return std::nullopt;
    }
    // Beyond the 64-bit range the conversion would be undefined: saturate.
    if (*value >= kBigNumberLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (*value <= -kBigNumberLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(*value));
}

std::string FormatIniFloat(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return ToolkitExponent(text);
}

std::string FormatIniBigNumber(std::int64_t value) {
    return std::to_string(value);
}

std::int32_t ReadIniInt(const platform::PrivateProfile& ini, std::string_view section,
                        std::string_view key, std::int32_t fallback) {
    const auto text = ini.get(section, key);
    return text ? ParseIniInt(*text).value_or(fallback) : fallback;
}

double ReadIniFloat(const platform::PrivateProfile& ini, std::string_view section,
                    std::string_view key, double fallback) {
    const auto text = ini.get(section, key);
    return text ? ParseIniFloat(*text).value_or(fallback) : fallback;
}

// The fallback is text and goes through the same parser as a stored value, so a malformed fallback
// would give nullopt too.
std::optional<std::int64_t> ReadIniBigNumber(const platform::PrivateProfile& ini,
                                             std::string_view section, std::string_view key,
                                             std::string_view fallback) {
    return ParseIniBigNumber(ini.getString(section, key, fallback));
}

namespace {

using ProfileChange = std::function<void(platform::PrivateProfile&)>;
using ProfileWriter = std::function<bool(const platform::PrivateProfile&)>;

// The change works on the copy in memory, and only `write` puts it on disk. A failed load skips
// both and ends in the same message as a failed write.
bool UpdateProfileWith(const std::filesystem::path& file, const ProfileChange& change,
                       const ProfileWriter& write) {
    auto ini = platform::PrivateProfile::load(file);
    if (ini) {
        change(*ini);
        if (write(*ini)) {
            return true;
        }
    }
    ShowError("Unable to write to " + file.string(), "Error", true);
    return false;
}

}  // namespace

bool UpdateProfileFile(const std::filesystem::path& file, const ProfileChange& change) {
    return UpdateProfileWith(file, change,
                             [&](const platform::PrivateProfile& ini) { return ini.save(file); });
}

bool UpdateProfileFileDurably(const std::filesystem::path& file, const ProfileChange& change) {
    return UpdateProfileWith(file, change, [&](const platform::PrivateProfile& ini) {
        return platform::host::ReplaceFileDurably(file, ini.text());
    });
}

}  // namespace station
