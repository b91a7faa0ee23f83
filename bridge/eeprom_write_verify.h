#pragma once
// Writing the 128-byte configuration EEPROM with read-back, and testing
// whether a bridge's configuration memory takes writes at all.
#include <cstdint>

#include "bridge/eeprom_templates.h"  // kEepromBytes

namespace bridge {

// Writes until one write succeeds, tries times (0 counts as 1, a negative
// count writes nothing), then reads back once: 1 only when all 128 bytes
// read as written.
int WriteEepromVerified(const char* path, const std::uint8_t* image, std::int32_t tries);

// 1 when the memory took the test patterns AA 55 and 55 AA in bytes 120-121.
// Whatever the outcome, a memory left holding anything but its saved
// contents gets them back; one that kept them is not written again.
int TestEepromWritable(const char* path);

}  // namespace bridge
