#pragma once
// The combined configuration and firmware update of the chips that keep both
// in one SPI flash: chip types 11-13 (the 128-byte configuration at 0, over
// the task-file flash commands or the older FF 04 commands) and 19, 20 (the
// firmware sealed with a CRC-16 at 0xBFFE, the 256-byte block at 0xC000).
//
// withConfig writes the configuration, withFirmware the firmware; with one
// switch alone the other part is the device's own, read before the merge
// (and a firmware-only update keeps the device's configuration when it is
// valid: "QZ" at its end). firmware is the run's loaded file, empty when
// none is loaded (the length is then 65536). Every byte programmed comes
// from firmware, the configuration or a successful read of the device: a
// failed read returns 0 with nothing programmed. 0 too for neither switch,
// for withFirmware without a firmware and for a firmware beyond the 24-bit
// flash address.
#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/config_block.h"
#include "bridge/ff04_flash_programming.h"
#include "records/production_settings.h"

namespace bridge {

inline constexpr std::uint32_t kNoFirmwareLength = 65536;

// Chip types 11-13.
namespace flash_layout_0000 {
inline constexpr std::uint32_t kConfig = 0;
inline constexpr std::uint32_t kMarker = 126;  // "QZ" when the configuration is valid
inline constexpr std::uint32_t kRevision = 136;
inline constexpr std::uint32_t kRevisionBytes = 4;
inline constexpr std::uint32_t kDeviceReadBytes = 4096;  // read by a firmware-only update
}  // namespace flash_layout_0000

// Chip types 19 and 20.
namespace flash_layout_c000 {
inline constexpr std::uint32_t kCrcCovered = 0xBFFC;  // bytes 0 to 0xBFFB
inline constexpr std::uint32_t kCrc = 0xBFFE;         // high byte first
inline constexpr std::uint32_t kFirmwareArea = 0xC000;
inline constexpr std::uint32_t kConfigBlock = 0xC000;
inline constexpr std::uint32_t kMarker = 0xC0FE;
inline constexpr std::uint32_t kDeviceReadBytes = 4096;  // read by a firmware-only update
inline constexpr std::uint32_t kExtArea = 0xC100;        // chip type 20: from the image
inline constexpr std::uint32_t kExtAreaBytes = 512;
inline constexpr std::uint32_t kMinLength19 = 0xC100;
inline constexpr std::uint32_t kMinLength20 = 0xC200;
}  // namespace flash_layout_c000

// Chip types 11-13 over the task-file flash commands. revision: the setting
// ProductRevsion, its first four characters written at 136 with withConfig
// (0x00 where it is shorter).
[[nodiscard]] int UpdateConfigAndFirmware(
    const char* path, int withConfig, int withFirmware,
    std::span<const std::uint8_t, records::kEepromImageBytes> configImage,
    std::string_view revision, std::span<const std::uint8_t> firmware);
// The same over the FF 04 commands (ProgramFlashFf04).
[[nodiscard]] int UpdateConfigAndFirmwareFf04(
    const char* path, int withConfig, int withFirmware,
    std::span<const std::uint8_t, records::kEepromImageBytes> configImage,
    std::string_view revision, std::span<const std::uint8_t> firmware);

// Chip type 19.
[[nodiscard]] int UpdateConfigAndFirmwareC000(const char* path, int withConfig, int withFirmware,
                                              const ConfigBlock256& configBlock,
                                              std::span<const std::uint8_t> firmware);
// Chip type 20: as 19, and a firmware-only update that keeps the device's
// block still takes 0xC100-0xC2FF from the image.
[[nodiscard]] int UpdateConfigAndFirmwareC000Ext(const char* path, int withConfig, int withFirmware,
                                                 const ConfigBlock256& configBlock,
                                                 std::span<const std::uint8_t> firmware);

}  // namespace bridge
