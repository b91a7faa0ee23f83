#pragma once
// The separate firmware update of a bridge: the firmware file goes where
// its chip type keeps its firmware (the chip traits' firmware update
// route), and a chip type without one is refused with a message.
#include <cstdint>
#include <span>
#include <string_view>

#include "records/chip_type.h"

namespace bridge {

inline constexpr std::string_view kNoFirmwareUpdateText =
    "This device not support Firmware Update!";
inline constexpr std::string_view kNoFirmwareUpdateCaption = "Error";

// Writes the firmware file to the reserved area of the bridge's disk; the
// worker passes WriteFileFirmwareToDisk.
using DiskFirmwareWriter = int (*)(const char* path, records::ChipType chipType,
                                   std::span<const std::uint8_t> firmware);

// 1 when the update succeeded. parallelFlashType is the station's setting
// (-1: none chosen). A disk route without a writer fails.
[[nodiscard]] int UpdateFirmware(const char* path, records::ChipType chipType,
                                 std::int8_t parallelFlashType,
                                 std::span<const std::uint8_t> firmware,
                                 DiskFirmwareWriter writeToDisk);

}  // namespace bridge
