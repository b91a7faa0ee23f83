#pragma once
// Whether flash bytes read back as erased.
#include <cstdint>

namespace bridge {

inline constexpr std::uint8_t kErasedByte = 0xFF;

// 1 when every one of the length bytes is 0xFF (also for length 0).
[[nodiscard]] int IsErased(const std::uint8_t* buffer, std::uint32_t length);

}  // namespace bridge
