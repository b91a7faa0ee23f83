#pragma once
// Preparing a port's SPI flash right before the worker programs it: the
// firmware is told the flash's opcodes and options, block protection is
// cleared where the flash has it, and the answer says whether firmware and
// configuration may be written into the flash together.
#include <cstddef>
#include <cstdint>

#include "records/chip_type.h"

namespace bridge {

// Largest firmware image that fits beside the configuration in the flash of
// the chip types with the combined-image limit (records/chip_traits.h).
inline constexpr std::size_t kCombinedImageMaxBytes = 0x8000;
inline constexpr std::uint16_t kMxicFlashOption = 32;

// 1 when the flash may be programmed with firmware and configuration together.
// imageLength is the length of the firmware image loaded for the run.
[[nodiscard]] int PrepareFlashForUpdate(records::ChipType chipType, const char* path,
                                        std::size_t imageLength);

// Write enable, wait for the latch, status register 0, wait for bits 1 and 2
// to clear: all four run; 1 only when all four succeeded.
[[nodiscard]] int UnprotectSpiFlash(const char* path);

}  // namespace bridge
