// Raw SPI transactions of the flash channel:
//
//   FF 04 20 n o op b1 .. : n SPI bytes (opcode included, 1-4) from byte 5;
//                           o = 1 keeps the transaction open for a data phase
//   FF 04 21 00 00 00 00 Lh Ll : data phase in, L bytes the part clocks out
//   FF 04 22 00 00 00 00 Lh Ll : data phase out, L more bytes clocked in
//
// A data phase without an open transaction is refused; any new 0x20 drops
// the transaction that was open.
#include <vector>

#include "platform/sim/flash_channel_common.h"
#include "platform/sim/spi_transactions.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint8_t kMaxSpiBytes = 4;
constexpr std::size_t kFirstSpiByte = 5;

CommandReply Transaction(CommandContext& context) {
    const std::uint8_t count = context.byte(3);
    const std::uint8_t open = context.byte(4);
    // Data in without data is the query form; data out may carry more SPI bytes.
    if (!IsFlashChannel(context) || !HasSpiFlash(context) || count == 0 || count > kMaxSpiBytes ||
        open > 1 || !context.dataIn.empty()) {
        return CommandReply::CheckCondition();
    }
    auto& channel = context.bridge.flashChannel;
    std::vector<std::uint8_t> bytes(context.cdb.begin() + kFirstSpiByte,
                                    context.cdb.begin() + kFirstSpiByte + count);
    bytes.insert(bytes.end(), context.dataOut.begin(), context.dataOut.end());
    channel.transaction = {};
    if (open == 1) {
        channel.transaction = {true, std::move(bytes)};
    } else {
        RunSpiTransaction(context.bridge, context.clock.nowMs(), bytes);
    }
    return CommandReply::Good(static_cast<std::uint32_t>(context.dataOut.size()));
}

std::uint32_t PhaseLength(const CommandContext& context) {
    return context.be16(7);
}

CommandReply ReadPhase(CommandContext& context) {
    auto& channel = context.bridge.flashChannel;
    if (!FlashChannelWants(context, DataDirection::In) || !channel.transaction.open) {
        return CommandReply::CheckCondition();
    }
    std::vector<std::uint8_t> out(
        std::min<std::size_t>(PhaseLength(context), context.dataIn.size()));
    ReadSpiOutput(context.bridge, context.clock.nowMs(), channel.transaction.head, out);
    channel.transaction = {};
    return ReplyWith(context, out);
}

CommandReply WritePhase(CommandContext& context) {
    auto& channel = context.bridge.flashChannel;
    if (!FlashChannelWants(context, DataDirection::Out) || !channel.transaction.open) {
        return CommandReply::CheckCondition();
    }
    auto bytes = std::move(channel.transaction.head);
    channel.transaction = {};
    const auto data =
        context.dataOut.first(std::min<std::size_t>(PhaseLength(context), context.dataOut.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    RunSpiTransaction(context.bridge, context.clock.nowMs(), bytes);
    return CommandReply::Good(static_cast<std::uint32_t>(data.size()));
}

constexpr int kSub = kFlashChannelSubByte;
constexpr std::uint8_t kOp = kFlashChannelOpcode;
constexpr CommandRow kRows[] = {
    {kOp, kSub, 0x20, Transaction, "flash channel: raw SPI transaction"},
    {kOp, kSub, 0x21, ReadPhase, "flash channel: raw SPI read phase"},
    {kOp, kSub, 0x22, WritePhase, "flash channel: raw SPI write phase"},
};

}  // namespace

std::span<const CommandRow> SpiRawCommandRows() {
    return kRows;
}

}  // namespace sim
