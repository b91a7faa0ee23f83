#pragma once
// The option bits a worker adds to its own copy of the configuration image
// (and, for chip types 19, 20 and 25, to its ConfigBlock256) just before
// programming: they depend on the drive, on the bridge's registers and on a
// few station settings. The station settings are read, never changed: what
// one port needs is worked out for that port alone.
#include <cstdint>

#include "bridge/config_block.h"
#include "bridge/eeprom_image.h"
#include "records/chip_type.h"
#include "records/production_settings.h"

namespace bridge {

// The most StringC may hold in the block, before the layout's own maximum.
inline constexpr std::size_t kStringCMaxChars = 30;

// ApplyChipEepromOptions results.
inline constexpr int kOptionsApplied = 0;
// A standby time (minutes x 60) or optical-drive size (MB x 2048) that does
// not fit its 32-bit field, or is negative: that field is left as it was,
// everything else is applied.
inline constexpr int kOptionOutOfRange = 1;

// Applies the chip type's options (EepromOptionRoute) to image and block;
// StringB of settings becomes the drive's serial number when StrBFromHDSN is
// set and IDENTIFY reads. The block's manufacturer text is StringA, or with
// MapToHDName the drive identity inquiryVendor and inquiryProduct. Two calls
// in a row give the same bytes as one.
int ApplyChipEepromOptions(const char* path, records::ChipType chipType,
                           records::ProductionSettings& settings, EepromBytes image,
                           ConfigBlock256& block);

}  // namespace bridge
