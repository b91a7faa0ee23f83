#pragma once
// The 72-byte identity block (IdentityBlock72) the newest chips take with
// the vendor command C3 30 after their firmware: two stamped "P" records
// behind a 'B', then the port's serial number.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace bridge {

inline constexpr std::size_t kIdentityBlockBytes = 72;
using IdentityBlock72 = std::array<std::uint8_t, kIdentityBlockBytes>;

// Byte map: 'B' 0 0 0 | 'P' stamp(6) r | 'P' stamp(6) r+1 | 32 zeros | serial(20, space-filled)
inline constexpr std::size_t kIdentityStampChars = 6;
inline constexpr std::size_t kIdentityFirstRecord = 4;
inline constexpr std::size_t kIdentitySecondRecord = 12;
inline constexpr std::size_t kIdentitySerialOffset = 52;
inline constexpr std::size_t kIdentitySerialChars = 20;
inline constexpr std::uint8_t kIdentityBlockMark = 'B';
inline constexpr std::uint8_t kIdentityRecordMark = 'P';
static_assert(kIdentitySerialOffset + kIdentitySerialChars == kIdentityBlockBytes);

// stamp6: the six digits "%01d%02d%03d" (weekday, second, millisecond), cut
// to six (fewer leave zeros); random 1..255; the serial cut to 20 characters.
IdentityBlock72 BuildIdentityBlock72(std::string_view stamp6, std::uint8_t random,
                                     std::string_view serial);

// The six digits of a local time: day of the week, second, millisecond.
std::string IdentityStampOf(const platform::LocalTime& time);
// The random byte of a generator's value: 1..255.
std::uint8_t IdentityRandomOf(unsigned value);

// C3 30 00 00 V1 V0 P1 P0 00 48 00 00, the block as data out.
[[nodiscard]] int WriteIdentityBlock(const char* path, std::uint16_t vendorId,
                                     std::uint16_t productId, const IdentityBlock72& block);

}  // namespace bridge
