#pragma once
// The 24-byte standby block (StandbyBlock) the newest chips take in the
// configuration block of their download, and the unit every standby field
// carries: 100 ms, so one minute is 600.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace bridge {

// "IUP0", 0x0C at 7, two little-endian CRC-16s at 8 and 10, the enable byte
// at 16 and the time big-endian at 20.
inline constexpr std::size_t kStandbyBlockBytes = 24;
inline constexpr std::size_t kStandbyCrcAOffset = 8;   // over bytes 12..23
inline constexpr std::size_t kStandbyCrcBOffset = 10;  // over bytes 0..9
inline constexpr std::size_t kStandbyEnableOffset = 16;
inline constexpr std::size_t kStandbyTimeOffset = 20;
inline constexpr std::uint32_t kStandbyUnitsPerMinute = 600;

// minutes x 600, or none when the minutes are negative or that does not fit
// the 32-bit fields.
std::optional<std::uint32_t> StandbyUnitsOfMinutes(std::int32_t minutes);

// Whether a standby time is switched on: EnQZR921StandbyTime set and the time not 0.
bool StandbyEnabled(std::uint32_t units);

// Builds the block at the start of buffer (at least 24 bytes); bytes it does
// not name stay as they are. A time of 0 is carried as one minute. Returns 0,
// with the buffer untouched, for minutes the fields cannot carry; else 1.
int BuildStandbyBlock(std::uint8_t* buffer, std::int32_t minutes);

}  // namespace bridge
