// The task-file vendor family, operation code 0xDF:
//
//   DF d  L2 L1 L0 Fe Sc Ll Lm Lh Dv Cm
//
// byte 1 the direction (0x10 data in; for a flash write the erase flags),
// bytes 2-4 the length, bytes 5-11 the ATA registers. Byte 11 names a
// bridge operation (FA-FF) or an ATA command for the drive.
#include <algorithm>
#include <array>
#include <vector>

#include "base/byte_order.h"
#include "platform/sim/ata_commands.h"
#include "platform/sim/bridge_registers.h"
#include "platform/sim/command_table.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint8_t kOpcode = 0xDF;
constexpr std::size_t kOperationByte = 11;
constexpr std::size_t kMinCdbLength = 12;
constexpr std::uint8_t kDirectionIn = 0x10;
constexpr std::uint8_t kEraseModeMask = 0x07;
// The most one flash block command moves, either way.
constexpr std::uint32_t kFlashTransferLimit = 8192;

bool Wants(const CommandContext& context, DataDirection direction) {
    return context.cdb.size() >= kMinCdbLength && context.direction == direction;
}

std::uint32_t Length(const CommandContext& context) {
    return context.be24(2);
}
std::uint16_t MemoryAddress(const CommandContext& context) {
    return static_cast<std::uint16_t>(context.be16(6));
}
std::uint32_t FlashAddress(const CommandContext& context) {
    return context.be24(8);
}

// The bridge's firmware waits for its flash before it touches it again.
void WaitFlashReady(CommandContext& context) {
    const std::uint64_t now = context.clock.nowMs();
    const std::uint64_t until = context.bridge.flash.busyUntilMs();
    if (until > now) {
        context.clock.elapse(static_cast<std::uint32_t>(until - now));
    }
}

std::span<const std::uint8_t> Payload(const CommandContext& context) {
    return context.dataOut.first(std::min<std::size_t>(Length(context), context.dataOut.size()));
}

// A longer flash command is refused before it touches the flash.
bool WithinFlashTransferLimit(const CommandContext& context) {
    const std::size_t transfer = std::max(context.dataIn.size(), context.dataOut.size());
    return Length(context) <= kFlashTransferLimit && transfer <= kFlashTransferLimit;
}

CommandReply ReadFlashBlock(CommandContext& context) {
    if (!WithinFlashTransferLimit(context)) {
        return CommandReply::CheckCondition();
    }
    WaitFlashReady(context);
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(Length(context), context.dataIn.size()));
    context.bridge.flash.read(FlashAddress(context), bytes);
    return ReplyWith(context, bytes);
}

// Erase modes 1-3 (4-7 read as their lower counterparts) before programming.
void Erase(CommandContext& context, std::uint8_t mode) {
    auto& flash = context.bridge.flash;
    const std::uint64_t now = context.clock.nowMs();
    switch (mode) {
        case 0:
            return;
        case 1:
        case 4:
            return flash.eraseSector(FlashAddress(context), now, context.timing.sectorEraseMs);
        case 2:
        case 5:
            return flash.eraseBlock(FlashAddress(context), now, context.timing.blockEraseMs);
        default:
            return flash.eraseChip(now, context.timing.chipEraseMs);
    }
}

CommandReply WriteFlashBlock(CommandContext& context) {
    if (!WithinFlashTransferLimit(context)) {
        return CommandReply::CheckCondition();
    }
    WaitFlashReady(context);
    Erase(context, context.byte(1) & kEraseModeMask);
    WaitFlashReady(context);
    const auto data = Payload(context);
    context.bridge.flash.program(FlashAddress(context), data);
    return CommandReply::Good(static_cast<std::uint32_t>(data.size()));
}

CommandReply ReadEeprom(CommandContext& context) {
    if (!Wants(context, DataDirection::In)) {
        return CommandReply::CheckCondition();
    }
    if (context.bridge.spec.configInFlash.value_or(false)) {
        return ReadFlashBlock(context);
    }
    // A 128-byte serial EEPROM: the address counter wraps.
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(Length(context), context.dataIn.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = context.bridge.eeprom[i % kEepromBytes];
    }
    return ReplyWith(context, bytes);
}

CommandReply WriteEeprom(CommandContext& context) {
    if (!Wants(context, DataDirection::Out)) {
        return CommandReply::CheckCondition();
    }
    if (context.bridge.spec.configInFlash.value_or(false)) {
        return WriteFlashBlock(context);
    }
    const auto data = Payload(context);
    if (context.bridge.spec.eepromReadOnly) {
        // The write is taken and lost: the cells keep what they held.
        return CommandReply::Good(static_cast<std::uint32_t>(data.size()));
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        context.bridge.eeprom[i % kEepromBytes] = data[i];
    }
    return CommandReply::Good(static_cast<std::uint32_t>(data.size()));
}

CommandReply ReadMemory(CommandContext& context) {
    if (!Wants(context, DataDirection::In) || context.byte(1) != kDirectionIn) {
        return CommandReply::CheckCondition();
    }
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(Length(context), context.dataIn.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = context.bridge.memory[(MemoryAddress(context) + i) % kBridgeMemoryBytes];
    }
    return ReplyWith(context, bytes);
}

CommandReply WriteMemory(CommandContext& context) {
    if (!Wants(context, DataDirection::Out) || context.byte(1) != 0) {
        return CommandReply::CheckCondition();
    }
    const auto data = Payload(context);
    for (std::size_t i = 0; i < data.size(); ++i) {
        WriteRegisterByte(context.bridge, static_cast<std::uint16_t>(MemoryAddress(context) + i),
                          data[i]);
    }
    return CommandReply::Good(static_cast<std::uint32_t>(data.size()));
}

// Two bytes, the status word little-endian. A bridge back unrecognised
// refuses it: any status word read names one of the oldest chips.
CommandReply ReadStatusWord(CommandContext& context) {
    if (!Wants(context, DataDirection::In) || context.byte(1) != kDirectionIn ||
        context.bridge.unrecognised) {
        return CommandReply::CheckCondition();
    }
    std::array<std::uint8_t, 2> reply{};
    base::PutLe16(reply.data(), context.bridge.statusWord);
    return ReplyWith(context, std::span(reply).first(std::min<std::size_t>(2, Length(context))));
}

// Any other operation byte is an ATA command for the drive.
CommandReply PassToDrive(CommandContext& context) {
    const bool in = (context.byte(1) & kDirectionIn) != 0;
    if (context.cdb.size() < kMinCdbLength ||
        context.direction != (in ? DataDirection::In : DataDirection::Out)) {
        return CommandReply::CheckCondition();
    }
    AtaRegisters registers;
    registers.features = context.byte(5);
    registers.sectorCount = context.byte(6);
    registers.lba = base::GetLe24(context.cdb.data() + 7);
    registers.device = context.byte(10);
    registers.command = context.byte(kOperationByte);
    return RunAtaCommand(context, registers);
}

constexpr int kOp = static_cast<int>(kOperationByte);
constexpr CommandRow kRows[] = {
    {kOpcode, kOp, 0xFA, ReadEeprom, "task-file read EEPROM / flash block"},
    {kOpcode, kOp, 0xFB, WriteEeprom, "task-file write EEPROM / flash block"},
    {kOpcode, kOp, 0xFD, ReadMemory, "task-file read bridge memory"},
    {kOpcode, kOp, 0xFE, WriteMemory, "task-file write bridge memory"},
    {kOpcode, kOp, 0xFF, ReadStatusWord, "task-file read status word"},
    {kOpcode, -1, 0, PassToDrive, "task-file ATA command"},
};

}  // namespace

std::span<const CommandRow> TaskFileCommandRows() {
    return kRows;
}

}  // namespace sim
