#pragma once
// Option bits a bridge or its drive adds to the configuration image: three
// bridge registers and the drive's advanced-format sectors. A failed read is
// not reported: it makes the answer 0.
#include <cstdint>

namespace bridge {

// Bit 2 of register 0x702B.
int QueryChipOption702B(const char* path);
// 1 when bit 3 of register 0x70C8 is set.
int QueryChipOption70C8(const char* path);
// 0x89 with bits 4-6 from bits 0-2 of register 0x703B; 0 on a failed read.
std::uint8_t BuildOptionByte703B(const char* path);
// 1 when IDENTIFY word 106 has bit 12 (long logical sectors) or bit 13
// (several logical sectors per physical) set. sat: read through SAT.
int HasAdvancedFormat(const char* path, int sat);

}  // namespace bridge
