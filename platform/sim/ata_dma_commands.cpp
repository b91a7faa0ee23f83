// READ DMA EXT (0x25) and WRITE DMA EXT (0x35) on a drive's disk: a 48-bit
// LBA and a sector count where 0 means 65536.
#include <vector>

#include "platform/sim/ata_commands.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint32_t kCountOfZero = 65536;

// The byte range, or nothing when it does not lie on the disk.
std::optional<std::pair<std::uint64_t, std::size_t>> Range(const SimDrive& drive,
                                                           const AtaRegisters& registers) {
    const std::uint64_t count = registers.sectorCount == 0 ? kCountOfZero : registers.sectorCount;
    if (registers.lba + count > drive.spec().sectors) {
        return std::nullopt;
    }
    return std::pair{registers.lba * drive.spec().sectorSize,
                     static_cast<std::size_t>(count * drive.spec().sectorSize)};
}

}  // namespace

CommandReply RunDmaExt(CommandContext& context, SimDrive& drive, const AtaRegisters& registers,
                       bool write) {
    const auto range = drive.disk() != nullptr ? Range(drive, registers) : std::nullopt;
    const auto wanted = write ? DataDirection::Out : DataDirection::In;
    const std::size_t buffer = write ? context.dataOut.size() : context.dataIn.size();
    if (!range || context.direction != wanted || buffer < range->second) {
        return CommandReply::CheckCondition();  // the drive aborts the command
    }
    if (write) {
        const bool done = drive.disk()->write(range->first, context.dataOut.first(range->second));
        return done ? CommandReply::Good(static_cast<std::uint32_t>(range->second))
                    : CommandReply::CheckCondition();
    }
    std::vector<std::uint8_t> bytes(range->second);
    if (!drive.disk()->read(range->first, bytes)) {
        return CommandReply::CheckCondition();
    }
    return ReplyWith(context, bytes);
}

}  // namespace sim
