#pragma once
// What the flash-channel command files share: the CDB layout
//
//   FF 04 sub p3 p4 p5 p6 p7 p8 p9 p10 p11
//
// and the checks every handler makes before it acts.
#include <cstdint>

#include "platform/sim/command_table.h"

namespace sim {

inline constexpr std::uint8_t kFlashChannelOpcode = 0xFF;
inline constexpr std::uint8_t kFlashChannelFamily = 0x04;
inline constexpr int kFlashChannelSubByte = 2;
inline constexpr std::size_t kFlashChannelCdbLength = 12;

// The table matches on byte 2 alone; byte 1 must name the family as well.
inline bool IsFlashChannel(const CommandContext& context) {
    return context.cdb.size() >= kFlashChannelCdbLength && context.byte(1) == kFlashChannelFamily;
}

// A flash-channel CDB going the handler's way.
inline bool FlashChannelWants(const CommandContext& context, platform::DataDirection direction) {
    return IsFlashChannel(context) && context.direction == direction;
}

inline bool HasSpiFlash(const CommandContext& context) {
    return context.bridge.flashChannel.parallel == nullptr;
}

// The bridge's firmware waits for its flash before it touches it again.
inline void WaitUntil(CommandContext& context, std::uint64_t untilMs) {
    const std::uint64_t now = context.clock.nowMs();
    if (untilMs > now) {
        context.clock.elapse(static_cast<std::uint32_t>(untilMs - now));
    }
}

}  // namespace sim
