#pragma once
// Chip type 9 keeps a 4 KB configuration area at the start of its SPI
// flash, the 128-byte configuration image first, and its firmware from
// 4096. This programs configuration and firmware together, block by block
// and chunk by chunk, each chunk checked by itself.
#include <cstdint>
#include <span>

#include "bridge/eeprom_image.h"

namespace bridge {

inline constexpr std::uint32_t kSpiConfigAreaBytes = 4096;
// What is kept of the device's firmware when only the configuration changes.
inline constexpr std::uint32_t kSpiKeptFirmwareBytes = 0x7000;

// 1 when the image holds no signature block of chip type 9 at offset 0 but
// one at 4096: a file that carries its own configuration area.
[[nodiscard]] int ImageHasConfigArea(std::span<const std::uint8_t> firmware);

// With configUpdate the 128-byte image replaces the first 128 bytes of the
// area; with firmwareUpdate the firmware comes from the file (refused when
// empty), else the device's 0x7000 bytes behind its area are written back.
// The area comes from the device unless the file carries one. Everything
// written must fit in 64 KB, checked before anything is erased; the shared
// firmware is never changed.
[[nodiscard]] int UpdateFirmwareSpiWithConfig(const char* path, int configUpdate,
                                              int firmwareUpdate, const EepromImage& image,
                                              std::span<const std::uint8_t> firmware);

}  // namespace bridge
