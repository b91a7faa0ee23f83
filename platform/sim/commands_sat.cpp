// SAT ATA PASS-THROUGH(12) (0xA1) and (16) (0x85): ATA commands for the drive
// in the standard SCSI/ATA translation layout.
//
//   A1 pr fl Fe Sc Ll Lm Lh Dv Cm 00 00
//   85 pr fl Fh Fe Sh Sc L3 Ll L4 Lm L5 Lh Dv Cm 00   (L3 = LBA 31-24, ...)
#include "base/byte_order.h"
#include "platform/sim/ata_commands.h"
#include "platform/sim/command_table.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint8_t kPassThrough12 = 0xA1;
constexpr std::uint8_t kPassThrough16 = 0x85;
constexpr std::uint8_t kExtend = 0x01;
constexpr std::uint8_t kDirectionFromDevice = 0x08;  // T_DIR in byte 2
constexpr std::uint8_t kProtocolNonData = 3;

// The protocol's direction must agree with the request's.
bool DirectionAgrees(const CommandContext& context) {
    const std::uint8_t protocol = (context.byte(1) >> 1) & 0x0F;
    if (protocol == kProtocolNonData) {
        return true;
    }
    const bool fromDevice = (context.byte(2) & kDirectionFromDevice) != 0;
    return fromDevice == (context.direction == DataDirection::In);
}

CommandReply PassThrough12(CommandContext& context) {
    if (context.cdb.size() < 12 || !DirectionAgrees(context)) {
        return CommandReply::CheckCondition();
    }
    AtaRegisters registers;
    registers.features = context.byte(3);
    registers.sectorCount = context.byte(4);
    registers.lba = base::GetLe24(context.cdb.data() + 5);
    registers.device = context.byte(8);
    registers.command = context.byte(9);
    return RunAtaCommand(context, registers);
}

CommandReply PassThrough16(CommandContext& context) {
    if (context.cdb.size() < 16 || !DirectionAgrees(context)) {
        return CommandReply::CheckCondition();
    }
    const bool extend = (context.byte(1) & kExtend) != 0;
    const auto high = [&](std::size_t i) -> std::uint64_t { return extend ? context.byte(i) : 0; };
    AtaRegisters registers;
    registers.features = static_cast<std::uint16_t>(high(3) << 8 | context.byte(4));
    registers.sectorCount = static_cast<std::uint16_t>(high(5) << 8 | context.byte(6));
    registers.lba = std::uint64_t{context.byte(8)} | std::uint64_t{context.byte(10)} << 8 |
                    std::uint64_t{context.byte(12)} << 16 | high(7) << 24 | high(9) << 32 |
                    high(11) << 40;
    registers.device = context.byte(13);
    registers.command = context.byte(14);
    return RunAtaCommand(context, registers);
}

constexpr CommandRow kRows[] = {
    {kPassThrough12, -1, 0, PassThrough12, "ATA PASS-THROUGH(12)"},
    {kPassThrough16, -1, 0, PassThrough16, "ATA PASS-THROUGH(16)"},
};

}  // namespace

std::span<const CommandRow> SatCommandRows() {
    return kRows;
}

}  // namespace sim
