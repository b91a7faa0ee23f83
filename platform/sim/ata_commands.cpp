/*
 * Carries out one ATA command on a simulated drive. RunAtaCommand picks the drive on the bridge,
 * then the command register chooses the handler: IDENTIFY and SMART are answered here, DMA
 * transfers by RunDmaExt. A missing drive, an unknown command and registers that do not fit end in
 * the same CHECK CONDITION.
 */
#include "platform/sim/ata_commands.h"

#include <array>

namespace sim {
namespace {

using platform::DataDirection;

// packet tells which IDENTIFY command came in; 0xEC to an ATAPI drive fails, and so does 0xA1 to
// an ATA drive.
CommandReply Identify(CommandContext& context, SimDrive& drive, bool packet) {
    if (drive.isAtapi() != packet || context.direction != DataDirection::In) {
        return CommandReply::CheckCondition();  // the drive aborts the command
    }
    return ReplyWith(context, drive.identify());
}

// SMART RETURN STATUS answers in LBA Mid and LBA High; the bridge hands
// back LBA High first.
CommandReply SmartReturnStatus(CommandContext& context, SimDrive& drive,
                               const AtaRegisters& registers) {
    // An LBA of 0xC24F00 gives mid 0x4F and high 0xC2, the pair the command must carry.
    const auto mid = static_cast<std::uint8_t>(registers.lba >> 8);
    const auto high = static_cast<std::uint8_t>(registers.lba >> 16);
    if (drive.isAtapi() || registers.features != kSmartReturnStatus || mid != kSmartGoodMid ||
        high != kSmartGoodHigh || context.direction != DataDirection::In) {
        return CommandReply::CheckCondition();
    }
    const std::array<std::uint8_t, 2> reply =
        drive.smartGood() ? std::array<std::uint8_t, 2>{kSmartGoodHigh, kSmartGoodMid}
                          : std::array<std::uint8_t, 2>{kSmartBadHigh, kSmartBadMid};
    return ReplyWith(context, reply);
}

}  // namespace

CommandReply RunAtaCommand(CommandContext& context, const AtaRegisters& registers) {
    // A set volumeOnSlave wins over the device register; otherwise bit 0x10 decides, so device
    // 0xB0 means the slave.
    const bool slave = context.volumeOnSlave.value_or((registers.device & kAtaDeviceSlaveBit) != 0);
    SimDrive* drive = context.bridge.drive(slave);
    if (drive == nullptr) {
        return CommandReply::CheckCondition();
    }
    switch (registers.command) {
        case kAtaIdentifyDevice:
            return Identify(context, *drive, false);
        case kAtaIdentifyPacketDevice:
            return Identify(context, *drive, true);
        case kAtaSmart:
            return SmartReturnStatus(context, *drive, registers);
        case kAtaReadDmaExt:
            return RunDmaExt(context, *drive, registers, false);
        case kAtaWriteDmaExt:
            return RunDmaExt(context, *drive, registers, true);
        case kAtaFlushCache:
        case kAtaFlushCacheExt:
            return CommandReply::Good(0);
        default:
            return CommandReply::CheckCondition();
    }
}

}  // namespace sim
