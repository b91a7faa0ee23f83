#pragma once
// The keys of a settings file ("QZMassProd.ini" and any file the operator
// loads or saves), in the order the writer writes them.
#include <span>

#include "station/ini_keys.h"

namespace station {

inline constexpr std::string_view kSectionSetting = "setting";
inline constexpr std::string_view kSectionExecute = "QZEXECUTE";
inline constexpr std::string_view kSectionEeprom = "QZEEPROM";
inline constexpr std::string_view kSectionVerify = "QZEEPROMVERIFY";

std::span<const IniKey> SettingsFileKeys();

}  // namespace station
