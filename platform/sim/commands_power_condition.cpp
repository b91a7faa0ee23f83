// The power condition of the newest chips, reached three ways that share one
// state: MODE SENSE(10) and MODE SELECT(10) of page 0x1A, and the vendor
// command FF 04 A3 en T3 T2 T1 T0 (the standby timer in 100 ms units).
#include <array>

#include "base/byte_order.h"
#include "platform/sim/command_table.h"
#include "platform/sim/flash_channel_common.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint8_t kModeSense10 = 0x5A;
constexpr std::uint8_t kModeSelect10 = 0x55;
constexpr std::uint8_t kPage = 0x1A;
constexpr std::uint8_t kPageLength = 0x26;  // a 40-byte page
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kPageBytes = 2 + kPageLength;
constexpr std::size_t kModeCdbBytes = 10;
constexpr std::uint8_t kPageCodeMask = 0x3F;
constexpr std::uint8_t kPageControlMask = 0xC0;
// Page bytes.
constexpr std::size_t kStandbyFlagByte = 3;
constexpr std::size_t kStandbyTimerByte = 8;

std::array<std::uint8_t, kHeaderBytes + kPageBytes> SenseReply(const PowerCondition& state) {
    std::array<std::uint8_t, kHeaderBytes + kPageBytes> reply{};
    reply[1] = static_cast<std::uint8_t>(reply.size() - 2);  // mode data length
    std::uint8_t* page = reply.data() + kHeaderBytes;
    page[0] = kPage;
    page[1] = kPageLength;
    page[kStandbyFlagByte] = state.standby ? 1 : 0;
    base::PutBe32(page + kStandbyTimerByte, state.standbyTimer);
    return reply;
}

// Current values of page 0x1A only.
CommandReply ModeSense(CommandContext& context) {
    if (context.cdb.size() < kModeCdbBytes || context.direction != DataDirection::In ||
        (context.byte(2) & kPageCodeMask) != kPage || (context.byte(2) & kPageControlMask) != 0) {
        return CommandReply::CheckCondition();
    }
    const auto reply = SenseReply(context.bridge.powerCondition);
    const std::size_t allocation = context.be16(7);
    return ReplyWith(context, std::span(reply).first(std::min(allocation, reply.size())));
}

// The list must hold the header and the whole page 0x1A.
CommandReply ModeSelect(CommandContext& context) {
    const std::size_t listLength = context.be16(7);
    const auto list = context.dataOut.first(std::min(listLength, context.dataOut.size()));
    if (context.cdb.size() < kModeCdbBytes || context.direction != DataDirection::Out ||
        list.size() < kHeaderBytes + kPageBytes) {
        return CommandReply::CheckCondition();
    }
    const auto page = list.subspan(kHeaderBytes);
    if ((page[0] & kPageCodeMask) != kPage || page[1] != kPageLength) {
        return CommandReply::CheckCondition();
    }
    context.bridge.powerCondition.standby = (page[kStandbyFlagByte] & 1) != 0;
    context.bridge.powerCondition.standbyTimer = base::GetBe32(page.data() + kStandbyTimerByte);
    return CommandReply::Good(static_cast<std::uint32_t>(list.size()));
}

CommandReply SetStandbyTimer(CommandContext& context) {
    if (!IsFlashChannel(context) || !context.dataOut.empty()) {
        return CommandReply::CheckCondition();
    }
    context.bridge.powerCondition.standby = context.byte(3) != 0;
    context.bridge.powerCondition.standbyTimer = context.be32(4);
    return CommandReply::Good(0);
}

constexpr CommandRow kRows[] = {
    {kModeSense10, -1, 0, ModeSense, "MODE SENSE(10)"},
    {kModeSelect10, -1, 0, ModeSelect, "MODE SELECT(10)"},
    {kFlashChannelOpcode, kFlashChannelSubByte, 0xA3, SetStandbyTimer,
     "flash channel: standby timer"},
};

}  // namespace

std::span<const CommandRow> PowerConditionCommandRows() {
    return kRows;
}

}  // namespace sim
