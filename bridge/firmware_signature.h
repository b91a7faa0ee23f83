#pragma once
// The signature block a firmware file carries for its family: bytes 0-3
// 55 AA AA 55, bytes 4-6 the three-character chip number.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace bridge {

inline constexpr std::array<std::uint8_t, 4> kFirmwareSignatureMagic = {0x55, 0xAA, 0xAA, 0x55};
inline constexpr std::size_t kSignatureChipNumberOffset = 4;
inline constexpr std::size_t kSignatureChipNumberChars = 3;

// True when bytes hold the magic and chipNumber at offset.
[[nodiscard]] bool HasSignatureBlock(std::span<const std::uint8_t> bytes, std::size_t offset,
                                     std::string_view chipNumber);

}  // namespace bridge
