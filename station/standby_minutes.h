#pragma once
// How many minutes of standby time the station can program. Every batch that
// takes the timer gets it in one byte of the configuration image: the
// minutes themselves (plus one on some chips), or for the QZT705 family the
// minutes plus one in six bits. The longer fields of the newest chips
// (minutes x 60 and x 600 in 32 bits) hold far more, so the byte decides.
#include <cstdint>

#include "records/production_settings.h"

namespace station {

inline constexpr std::int32_t kStandbyByteMinutesMask = 0xFF;
inline constexpr std::int32_t kQzt705StandbyMinutesMask = 0x3F;

// The most minutes the batch's standby byte carries without wrapping, the
// one added by the chips that store the minutes plus one included.
inline std::int32_t StandbyMinutesLimit() {
    const std::int32_t mask =
        records::Qzt705FamilyPresent != 0 ? kQzt705StandbyMinutesMask : kStandbyByteMinutesMask;
    return mask - 1;
}

}  // namespace station
