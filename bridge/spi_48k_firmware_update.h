#pragma once
// The combined update of the SPI chips other than type 9: one 48 KB image,
// firmware in 0-0x7FFF and the configuration from 0x8000, erased in two
// blocks and programmed in three chunks, each checked by itself.
#include <cstdint>
#include <span>

#include "bridge/eeprom_image.h"

namespace bridge {

inline constexpr std::uint32_t kSpi48KImageBytes = 0xC000;
inline constexpr std::uint32_t kSpi48KConfigOffset = 0x8000;
// What is kept of the device's configuration when only the firmware changes.
inline constexpr std::uint32_t kSpi48KKeptConfigBytes = 512;

// With firmwareUpdate the firmware (1 byte to 32 KB, checked before
// anything is erased; zero-filled behind) goes to 0, else the device's
// first 32 KB stay. With configUpdate the 128-byte image goes to 0x8000,
// else the device's 512 bytes there stay; the rest is 0x00. sstMode
// programs by SST auto-address increment.
[[nodiscard]] int UpdateFirmwareSpi48K(const char* path, int configUpdate, int firmwareUpdate,
                                       const EepromImage& image, int sstMode,
                                       std::span<const std::uint8_t> firmware);

}  // namespace bridge
