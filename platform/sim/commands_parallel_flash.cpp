// The parallel-flash sub-commands of the flash channel (QZ60413 family):
//
//   FF 04 00            busy byte (data in, 1 byte on the wire 2)
//   FF 04 01            runs the loaded sequence (the chip erase)
//   FF 04 02 a1 a2 a3 d1 d2 d3   programs the data from 0 after the unlock
//                       cycles a1/d1 .. a3/d3, addresses little-endian
//   FF 04 03 A0 A1 A2 A3   reads from A, little-endian
//   FF 04 04            loads six address/data cycles (18 bytes out)
//   FF 04 05            enters parallel-flash mode: first of every operation
//
// Programming and erasing need the mode entered; a flash that does not take
// the unlock cycles leaves its bytes as they are.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/sim/flash_channel_common.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::size_t kUnlockByte = 3;

bool ParallelCommand(const CommandContext& context, DataDirection direction) {
    return FlashChannelWants(context, direction) && context.bridge.flashChannel.parallel != nullptr;
}

ParallelFlash& Flash(CommandContext& context) {
    return *context.bridge.flashChannel.parallel;
}

void WaitReady(CommandContext& context) {
    WaitUntil(context, Flash(context).busyUntilMs());
}

CommandReply Busy(CommandContext& context) {
    if (!ParallelCommand(context, DataDirection::In)) {
        return CommandReply::CheckCondition();
    }
    const std::array<std::uint8_t, 2> reply = {
        static_cast<std::uint8_t>(Flash(context).busy(context.clock.nowMs()) ? 1 : 0), 0};
    return ReplyWith(context, reply);
}

CommandReply RunSequence(CommandContext& context) {
    if (!ParallelCommand(context, DataDirection::Out)) {
        return CommandReply::CheckCondition();
    }
    auto& channel = context.bridge.flashChannel;
    if (channel.parallelModeEntered) {
        WaitReady(context);
        Flash(context).eraseChip(channel.parallelEraseSequence, context.clock.nowMs(),
                                 context.timing.chipEraseMs);
    }
    return CommandReply::Good(0);
}

CommandReply Program(CommandContext& context) {
    if (!ParallelCommand(context, DataDirection::Out)) {
        return CommandReply::CheckCondition();
    }
    if (context.bridge.flashChannel.parallelModeEntered) {
        WaitReady(context);
        Flash(context).program(context.cdb.subspan(kUnlockByte, ParallelFlash::kProgramUnlockBytes),
                               context.dataOut, context.clock.nowMs());
    }
    return CommandReply::Good(static_cast<std::uint32_t>(context.dataOut.size()));
}

CommandReply Read(CommandContext& context) {
    if (!ParallelCommand(context, DataDirection::In)) {
        return CommandReply::CheckCondition();
    }
    WaitReady(context);
    const std::uint32_t address = context.le32(3);
    std::vector<std::uint8_t> bytes(context.dataIn.size());
    Flash(context).read(address, bytes);
    return ReplyWith(context, bytes);
}

CommandReply LoadSequence(CommandContext& context) {
    if (!ParallelCommand(context, DataDirection::Out) ||
        context.dataOut.size() != ParallelFlash::kEraseSequenceBytes) {
        return CommandReply::CheckCondition();
    }
    context.bridge.flashChannel.parallelEraseSequence.assign(context.dataOut.begin(),
                                                             context.dataOut.end());
    return CommandReply::Good(static_cast<std::uint32_t>(context.dataOut.size()));
}

CommandReply EnterMode(CommandContext& context) {
    if (!ParallelCommand(context, DataDirection::Out)) {
        return CommandReply::CheckCondition();
    }
    context.bridge.flashChannel.parallelModeEntered = true;
    return CommandReply::Good(0);
}

constexpr int kSub = kFlashChannelSubByte;
constexpr std::uint8_t kOp = kFlashChannelOpcode;
constexpr CommandRow kRows[] = {
    {kOp, kSub, 0x00, Busy, "flash channel: parallel flash busy"},
    {kOp, kSub, 0x01, RunSequence, "flash channel: parallel flash run sequence"},
    {kOp, kSub, 0x02, Program, "flash channel: parallel flash program"},
    {kOp, kSub, 0x03, Read, "flash channel: parallel flash read"},
    {kOp, kSub, 0x04, LoadSequence, "flash channel: parallel flash load sequence"},
    {kOp, kSub, 0x05, EnterMode, "flash channel: parallel flash mode"},
};

}  // namespace

std::span<const CommandRow> ParallelFlashCommandRows() {
    return kRows;
}

}  // namespace sim
