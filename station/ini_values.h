#pragma once
// The value forms of the station's INI files, as the window toolkit's INI
// class reads and writes them on top of the private-profile rules:
// - integer: optional leading blanks, then a signed decimal in the 32-bit
//   range, or "$", "x", "X", "0x", "0X" and one to eight hexadecimal digits
//   taken as a 32-bit pattern (no sign before a prefix). Anything else is
//   malformed. Written in decimal.
// - boolean: read as an integer, not 0 is true; written "0" or "1".
// - float: a decimal number; written with 15 significant digits ("1.1" as
//   a 32-bit float writes 1.10000002384186). The station always uses a
//   point as the decimal separator, whatever the host's locale.
// - big number: read as a float and truncated toward zero to 64 bits;
//   written as the decimal 64-bit integer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/private_profile.h"

namespace station {

std::optional<std::int32_t> ParseIniInt(std::string_view text);
std::optional<double> ParseIniFloat(std::string_view text);
std::optional<std::int64_t> ParseIniBigNumber(std::string_view text);
// A number beyond the 64-bit range ("1e300"), which ParseIniBigNumber
// saturates: a setting cannot mean it, so the loader refuses it.
bool IsBeyondIniBigNumberRange(std::string_view text);

std::string FormatIniFloat(double value);
std::string FormatIniBigNumber(std::int64_t value);

// Typed reads of one key; a missing key or a malformed value gives the
// fallback. (A present but malformed big number is the caller's to report,
// so it reads as nullopt.)
std::int32_t ReadIniInt(const platform::PrivateProfile& ini, std::string_view section,
                        std::string_view key, std::int32_t fallback);
double ReadIniFloat(const platform::PrivateProfile& ini, std::string_view section,
                    std::string_view key, double fallback);
std::optional<std::int64_t> ReadIniBigNumber(const platform::PrivateProfile& ini,
                                             std::string_view section, std::string_view key,
                                             std::string_view fallback);

// Loads `file` (a missing one reads as empty), applies `change` and saves
// it, keeping whatever the change does not touch. When the file cannot be
// read or written, shows "Unable to write to <file>" (caption "Error") and
// returns false; a file that cannot be read is left as it is.
bool UpdateProfileFile(const std::filesystem::path& file,
                       const std::function<void(platform::PrivateProfile&)>& change);

// As UpdateProfileFile, but the file is replaced durably
// (platform::host::ReplaceFileDurably): a crash or a kill at any moment
// leaves the old content or the new, for files that must never lose what
// they counted.
bool UpdateProfileFileDurably(const std::filesystem::path& file,
                              const std::function<void(platform::PrivateProfile&)>& change);

}  // namespace station
