#pragma once
// Programs a firmware image alone into the SPI flash from address 0: erase,
// blank check, 16 KB chunks, one read-back compare. Chip types 1-6, 15, 16
// and 18 take their separate firmware update this way.
#include <cstdint>
#include <span>

namespace bridge {

inline constexpr const char* kSpiInitialNotReadyLine = "0.1 Device initial not ready!!";

// 1 when the image is in the flash and reads back. An empty image or one
// longer than the two erase blocks (64 KB) is refused before anything is
// erased; only the blocks the image reaches into are erased. The last chunk
// carries 0x00 behind the image.
[[nodiscard]] int UpdateFirmwareSpi(const char* path, std::span<const std::uint8_t> firmware);

}  // namespace bridge
