/*
 * Turns a standby time in minutes into a finished block in the caller's buffer. The conversion
 * comes first so that refused minutes leave the buffer alone; then the fields are set, and the
 * checksums over them come last.
 */
#include "bridge/standby_block.h"

#include <cstring>
#include <limits>

#include "base/byte_order.h"
#include "bridge/firmware_crc.h"
#include "records/production_settings.h"

namespace bridge {
namespace {

constexpr std::uint8_t kSignature[4] = {'I', 'U', 'P', '0'};
constexpr std::size_t kSizeByteOffset = 7;
constexpr std::uint8_t kSizeByte = 12;
constexpr std::size_t kCrcACoveredOffset = 12;
constexpr std::uint16_t kCrcACoveredBytes = 12;
constexpr std::uint16_t kCrcBCoveredBytes = 10;

void StoreCrc(std::uint8_t* at, std::uint16_t crc) {
    base::PutLe16(at, crc);
}

}  // namespace

std::optional<std::uint32_t> StandbyUnitsOfMinutes(std::int32_t minutes) {
    // The limit is 4294967295 / 600 = 7158278 minutes. The sign test comes first, so the cast
    // below sees no negative value.
    constexpr auto kMaxMinutes = std::numeric_limits<std::uint32_t>::max() / kStandbyUnitsPerMinute;
    if (minutes < 0 || static_cast<std::uint32_t>(minutes) > kMaxMinutes) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(minutes) * kStandbyUnitsPerMinute;
}

bool StandbyEnabled(std::uint32_t units) {
    return records::EnQZR921StandbyTime.load() != 0 && units != 0;
}

int BuildStandbyBlock(std::uint8_t* buffer, std::int32_t minutes) {
    const auto units = StandbyUnitsOfMinutes(minutes);
    if (!units) {
        return 0;
    }
    const bool enabled = StandbyEnabled(*units);
    // The enable flag was taken from the real units, so 0 minutes gives enable 0 with time 600 (00
    // 00 02 58).
    const std::uint32_t time = *units == 0 ? kStandbyUnitsPerMinute : *units;
    std::memcpy(buffer, kSignature, sizeof kSignature);
    buffer[kSizeByteOffset] = kSizeByte;
    buffer[kStandbyEnableOffset] = enabled ? 1 : 0;
    base::PutBe32(buffer + kStandbyTimeOffset, time);
    // CRC A covers the enable byte and the time, and CRC B covers CRC A itself at bytes 8 and 9,
    // so this order must stay. Both also cover bytes not set here, such as 4..6 and 12..15, which
    // must hold their final values before the call.
    StoreCrc(buffer + kStandbyCrcAOffset, Crc16(buffer + kCrcACoveredOffset, kCrcACoveredBytes));
    StoreCrc(buffer + kStandbyCrcBOffset, Crc16(buffer, kCrcBCoveredBytes));
    return 1;
}

}  // namespace bridge
