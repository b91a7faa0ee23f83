#pragma once
// Programming the SPI flash of chip types 11-13 through the older
// flash-channel commands (FF 04): 32 KB block erases checked blank (the
// whole chip erased when they leave anything), 8 KB pieces, one read-back
// comparison, no retry.
#include <cstdint>

namespace bridge {

inline constexpr std::uint32_t kFf04PieceBytes = 8192;
inline constexpr std::uint32_t kFf04EraseBlockBytes = 32768;

// Programs length bytes of image from address 0; the last piece is filled up
// to 8 KB with 0xFF, which leaves the erased flash as it is. 0 for length 0,
// a failed command, a flash not blank after the chip erase or a read-back
// that differs.
[[nodiscard]] int ProgramFlashFf04(const char* path, const std::uint8_t* image,
                                   std::uint32_t length);

}  // namespace bridge
