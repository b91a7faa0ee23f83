// The flash channel's firmware commands (FF 04 sub): SPI flash read,
// program, erase, status and identification with dummy bytes; what the
// firmware knows and is told of its flash; the restart and the optical-drive
// mode switch. The raw SPI transactions are in commands_spi_raw.cpp, the
// parallel flash in commands_parallel_flash.cpp.
#include <array>
#include <vector>

#include "platform/sim/flash_channel_common.h"
#include "platform/sim/spi_transactions.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint8_t kSpiIdBytes = 3;
constexpr std::uint8_t kDummyBytes = 3;
constexpr std::uint8_t kFlashInfoBytes = 4;
constexpr std::uint8_t kParameterReplyBytes = 2;

std::uint32_t Address(const CommandContext& context) {
    return context.be24(3);
}

bool SpiCommand(const CommandContext& context, DataDirection direction) {
    return FlashChannelWants(context, direction) && HasSpiFlash(context);
}

void WaitFlashReady(CommandContext& context) {
    WaitUntil(context, context.bridge.flash.busyUntilMs());
}

// FF 04 10 A2 A1 A0: L bytes from A.
CommandReply ReadSpiFlash(CommandContext& context) {
    if (!SpiCommand(context, DataDirection::In)) {
        return CommandReply::CheckCondition();
    }
    WaitFlashReady(context);
    std::vector<std::uint8_t> bytes(context.dataIn.size());
    context.bridge.flash.read(Address(context), bytes);
    return ReplyWith(context, bytes);
}

// FF 04 12: the status register, busy bit included; the firmware does not wait.
CommandReply ReadSpiStatus(CommandContext& context) {
    if (!SpiCommand(context, DataDirection::In)) {
        return CommandReply::CheckCondition();
    }
    const std::array<std::uint8_t, 2> reply = {context.bridge.flash.status(context.clock.nowMs()),
                                               0x00};
    return ReplyWith(context, reply);
}

// The firmware's program and erase: it waits for the flash, then acts
// unless the part is protected, which keeps its bytes.
template <typename Change>
CommandReply ChangeFlash(CommandContext& context, Change change) {
    if (!SpiCommand(context, DataDirection::Out)) {
        return CommandReply::CheckCondition();
    }
    WaitFlashReady(context);
    if (!SpiFlashProtected(context.bridge, context.clock.nowMs())) {
        change(context.bridge.flash, context.clock.nowMs());
    }
    return CommandReply::Good(static_cast<std::uint32_t>(context.dataOut.size()));
}

// FF 04 11 A2 A1 A0: programs the data at A.
CommandReply WriteSpiFlash(CommandContext& context) {
    return ChangeFlash(context, [&](NorFlash& flash, std::uint64_t) {
        flash.program(Address(context), context.dataOut);
    });
}

// FF 04 13: the whole chip.
CommandReply EraseSpiChip(CommandContext& context) {
    return ChangeFlash(context, [&](NorFlash& flash, std::uint64_t now) {
        flash.eraseChip(now, context.timing.chipEraseMs);
    });
}

// FF 04 14 A2 A1 A0: the block at A, as large as the part's blocks.
CommandReply EraseSpiBlock(CommandContext& context) {
    return ChangeFlash(context, [&](NorFlash& flash, std::uint64_t now) {
        flash.eraseBlock(Address(context), now, context.timing.blockEraseMs);
    });
}

// FF 04 15 03 op d: three ID bytes after d = 0 or 3 dummy bytes.
CommandReply ReadSpiIdWithDummy(CommandContext& context) {
    const std::uint8_t dummy = context.byte(5);
    if (!SpiCommand(context, DataDirection::In) || context.byte(3) != kSpiIdBytes ||
        (dummy != 0 && dummy != kDummyBytes)) {
        return CommandReply::CheckCondition();
    }
    const std::array<std::uint8_t, 1> opcode = {context.byte(4)};
    std::array<std::uint8_t, kSpiIdBytes + kDummyBytes> clocked{};
    ReadSpiOutput(context.bridge, context.clock.nowMs(), opcode, clocked);
    return ReplyWith(context, std::span(clocked).subspan(dummy, kSpiIdBytes));
}

// FF 04 23 04: byte 0 the flash type as the firmware counts it.
CommandReply ReadFlashInfo(CommandContext& context) {
    if (!FlashChannelWants(context, DataDirection::In) || context.byte(3) != kFlashInfoBytes) {
        return CommandReply::CheckCondition();
    }
    const std::array<std::uint8_t, kFlashInfoBytes> reply = {context.bridge.flashChannel.flashInfo,
                                                             0, 0, 0};
    return ReplyWith(context, reply);
}

// FF 04 24 02 ce be pg t 01
CommandReply SetFlashParameters(CommandContext& context) {
    if (!SpiCommand(context, DataDirection::In) || context.byte(3) != 2 || context.byte(8) != 1) {
        return CommandReply::CheckCondition();
    }
    auto& told = context.bridge.flashChannel.told;
    told.chipErase = context.byte(4);
    told.blockErase = context.byte(5);
    told.program = context.byte(6);
    told.flashType = context.byte(7);
    ++told.parameterCommands;
    return ReplyWith(context, std::array<std::uint8_t, kParameterReplyBytes>{});
}

// FF 04 25 02 v/4 (data in), or FF 04 25 alone (data out).
CommandReply SetFlashOption(CommandContext& context) {
    auto& told = context.bridge.flashChannel.told;
    if (FlashChannelWants(context, DataDirection::Out) && context.byte(3) == 0) {
        ++told.plainOptionCommands;
        return CommandReply::Good(0);
    }
    if (!SpiCommand(context, DataDirection::In) || context.byte(3) != 2) {
        return CommandReply::CheckCondition();
    }
    told.option = static_cast<std::uint16_t>(context.byte(4) * 4);
    return ReplyWith(context, std::array<std::uint8_t, kParameterReplyBytes>{});
}

// FF 04 0F ce be pg se Vh Vl
CommandReply SetFlashOpcodes(CommandContext& context) {
    if (!SpiCommand(context, DataDirection::Out)) {
        return CommandReply::CheckCondition();
    }
    auto& told = context.bridge.flashChannel.told;
    told.chipErase = context.byte(3);
    told.blockErase = context.byte(4);
    told.program = context.byte(5);
    told.sectorErase = context.byte(6);
    told.option = static_cast<std::uint16_t>(context.be16(7));
    ++told.opcodeCommands;
    return CommandReply::Good(0);
}

// FF 04 26 'Q' 'Z': answers, then drops off the bus for the world's restart time.
CommandReply Restart(CommandContext& context) {
    if (!IsFlashChannel(context) || context.byte(3) != 'Q' || context.byte(4) != 'Z') {
        return CommandReply::CheckCondition();
    }
    context.bridge.flashChannel.restart();
    context.bridge.flash.setStatus(context.bridge.spec.flashChannel.status);
    context.bridge.vanishForMs = context.bridge.spec.flashChannel.restartMs;
    return CommandReply::Good(0);
}

// FF 04 'Q' 'Z' 'U'
CommandReply CdromModeSwitch(CommandContext& context) {
    if (!FlashChannelWants(context, DataDirection::Out) || context.byte(3) != 'Z' ||
        context.byte(4) != 'U') {
        return CommandReply::CheckCondition();
    }
    ++context.bridge.flashChannel.cdromModeSwitches;
    return CommandReply::Good(0);
}

constexpr int kSub = kFlashChannelSubByte;
constexpr std::uint8_t kOp = kFlashChannelOpcode;
constexpr CommandRow kRows[] = {
    {kOp, kSub, 0x0F, SetFlashOpcodes, "flash channel: flash opcodes"},
    {kOp, kSub, 0x10, ReadSpiFlash, "flash channel: SPI read"},
    {kOp, kSub, 0x11, WriteSpiFlash, "flash channel: SPI program"},
    {kOp, kSub, 0x12, ReadSpiStatus, "flash channel: SPI status"},
    {kOp, kSub, 0x13, EraseSpiChip, "flash channel: SPI chip erase"},
    {kOp, kSub, 0x14, EraseSpiBlock, "flash channel: SPI block erase"},
    {kOp, kSub, 0x15, ReadSpiIdWithDummy, "flash channel: SPI ID with dummy bytes"},
    {kOp, kSub, 0x23, ReadFlashInfo, "flash channel: flash information"},
    {kOp, kSub, 0x24, SetFlashParameters, "flash channel: flash parameters"},
    {kOp, kSub, 0x25, SetFlashOption, "flash channel: flash option"},
    {kOp, kSub, 0x26, Restart, "flash channel: restart"},
    {kOp, kSub, 'Q', CdromModeSwitch, "flash channel: optical-drive mode switch"},
};

}  // namespace

std::span<const CommandRow> FlashChannelCommandRows() {
    return kRows;
}

}  // namespace sim
