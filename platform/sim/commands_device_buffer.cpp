// The device buffer commands of chip types 21-25 (firmware_run_state.h):
//
//   3C md id O2 O1 O0 L2 L1 L0 00   READ BUFFER(10): mode 3 the 4-byte
//                                   descriptor, mode 1 the buffer's bytes
//   3B md id O2 O1 O0 L2 L1 L0 00   WRITE BUFFER(10): mode 6 the loader (ROM
//                                   state, whole, at 0), mode 14 a piece of the
//                                   download, mode 15 (all else 0) activation
//
// Other chip types, other modes and buffers, and anything the state does not
// allow end in CHECK CONDITION.
#include <algorithm>
#include <array>
#include <optional>

#include "base/byte_order.h"
#include "platform/sim/command_table.h"
#include "platform/sim/flash_channel_common.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint8_t kReadBuffer = 0x3C;
constexpr std::uint8_t kWriteBuffer = 0x3B;
constexpr std::size_t kCdbLength = 10;
constexpr std::uint8_t kModeMask = 0x1F;
constexpr std::uint8_t kModeData = 1;
constexpr std::uint8_t kModeDescriptor = 3;
constexpr std::uint8_t kModeLoader = 6;
constexpr std::uint8_t kModeDeferred = 14;
constexpr std::uint8_t kModeActivate = 15;
constexpr std::size_t kDescriptorBytes = 4;

bool Wants(const CommandContext& context, DataDirection direction) {
    return context.cdb.size() == kCdbLength && context.direction == direction &&
           DownloadFamilyOf(context.bridge.spec.chipType) != nullptr &&
           !context.bridge.unrecognised;
}

std::uint8_t Mode(const CommandContext& context) {
    return context.byte(1) & kModeMask;
}
std::uint8_t BufferId(const CommandContext& context) {
    return context.byte(2);
}
std::uint32_t Offset(const CommandContext& context) {
    return context.be24(3);
}
std::uint32_t Length(const CommandContext& context) {
    return context.be24(6);
}

CommandReply Descriptor(CommandContext& context) {
    if (BufferId(context) > 1 || Offset(context) != 0) {
        return CommandReply::CheckCondition();
    }
    const BufferDescriptor descriptor = DescriptorOf(context.bridge, BufferId(context));
    std::array<std::uint8_t, kDescriptorBytes> reply{descriptor.boundary};
    base::PutBe24(reply.data() + 1, descriptor.capacity);
    return ReplyWith(
        context, std::span(reply).first(std::min<std::size_t>(kDescriptorBytes, Length(context))));
}

CommandReply Data(CommandContext& context) {
    const auto out =
        context.dataIn.first(std::min<std::size_t>(Length(context), context.dataIn.size()));
    if (!ReadDeviceBuffer(context.bridge, BufferId(context), Offset(context), out)) {
        return CommandReply::CheckCondition();
    }
    return CommandReply::Good(static_cast<std::uint32_t>(out.size()));
}

CommandReply ReadBuffer(CommandContext& context) {
    if (!Wants(context, DataDirection::In)) {
        return CommandReply::CheckCondition();
    }
    switch (Mode(context)) {
        case kModeDescriptor:
            return Descriptor(context);
        case kModeData:
            return Data(context);
        default:
            return CommandReply::CheckCondition();
    }
}

// The bytes the CDB announces, all of them received.
std::optional<std::span<const std::uint8_t>> Parameters(const CommandContext& context) {
    if (BufferId(context) != 0 || Length(context) != context.dataOut.size()) {
        return std::nullopt;
    }
    return context.dataOut;
}

CommandReply Loader(CommandContext& context) {
    const auto data = Parameters(context);
    if (!data || !TakeLoader(context.bridge, Offset(context), *data)) {
        return CommandReply::CheckCondition();
    }
    return CommandReply::Good(static_cast<std::uint32_t>(data->size()));
}

// The firmware saves each piece to its flash once the flash is ready.
CommandReply DeferredPiece(CommandContext& context) {
    const auto data = Parameters(context);
    if (!data) {
        return CommandReply::CheckCondition();
    }
    WaitUntil(context, context.bridge.flash.busyUntilMs());
    if (!SaveDownloadPiece(context.bridge, Offset(context), *data)) {
        return CommandReply::CheckCondition();
    }
    return CommandReply::Good(static_cast<std::uint32_t>(data->size()));
}

// Answers, then restarts as FF 04 26 does; it comes back booting what the
// flash now holds.
CommandReply Activate(CommandContext& context) {
    const bool allZero =
        context.cdb.size() == kCdbLength && std::all_of(context.cdb.begin() + 2, context.cdb.end(),
                                                        [](std::uint8_t b) { return b == 0; });
    if (!allZero || !context.dataOut.empty() || !CanActivate(context.bridge)) {
        return CommandReply::CheckCondition();
    }
    ++context.bridge.firmwareRun.activations;
    context.bridge.flashChannel.restart();
    context.bridge.vanishForMs = context.bridge.spec.flashChannel.restartMs;
    return CommandReply::Good(0);
}

CommandReply WriteBuffer(CommandContext& context) {
    if (!Wants(context, DataDirection::Out)) {
        return CommandReply::CheckCondition();
    }
    switch (Mode(context)) {
        case kModeLoader:
            return Loader(context);
        case kModeDeferred:
            return DeferredPiece(context);
        case kModeActivate:
            return Activate(context);
        default:
            return CommandReply::CheckCondition();
    }
}

constexpr CommandRow kRows[] = {
    {kReadBuffer, -1, 0, ReadBuffer, "READ BUFFER(10)"},
    {kWriteBuffer, -1, 0, WriteBuffer, "WRITE BUFFER(10)"},
};

}  // namespace

std::span<const CommandRow> DeviceBufferCommandRows() {
    return kRows;
}

}  // namespace sim
