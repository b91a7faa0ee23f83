// READ DMA EXT (0x25) and WRITE DMA EXT (0x35) on a drive's disk: a 48-bit
// LBA and a sector count where 0 means 65536.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/sim/ata_commands.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint32_t kCountOfZero = 65536;

struct DmaRange {
    std::uint64_t offset = 0;
    std::size_t bytes = 0;     // what the command moves
    std::size_t onMedium = 0;  // the part the medium holds; the rest lies past its end
};

// The byte range, or nothing when it runs past the medium and the bridge
// refuses such LBAs.
std::optional<DmaRange> Range(const SimDrive& drive, const AtaRegisters& registers) {
    const DriveSpec& spec = drive.spec();
    const std::uint64_t count = registers.sectorCount == 0 ? kCountOfZero : registers.sectorCount;
    const std::uint64_t reach = spec.sectors + spec.mappedPastEnd;
    if (registers.lba + count > reach && !spec.pastEndAnswered) {
        return std::nullopt;
    }
    const std::uint64_t inside =
        registers.lba >= reach ? 0 : std::min(count, reach - registers.lba);
    return DmaRange{registers.lba * spec.sectorSize,
                    static_cast<std::size_t>(count * spec.sectorSize),
                    static_cast<std::size_t>(inside * spec.sectorSize)};
}

}  // namespace

CommandReply RunDmaExt(CommandContext& context, SimDrive& drive, const AtaRegisters& registers,
                       bool write) {
    const auto range = drive.disk() != nullptr ? Range(drive, registers) : std::nullopt;
    const auto wanted = write ? DataDirection::Out : DataDirection::In;
    const std::size_t buffer = write ? context.dataOut.size() : context.dataIn.size();
    if (!range || context.direction != wanted || buffer < range->bytes) {
        return CommandReply::CheckCondition();  // the drive aborts the command
    }
    if (write) {
        // What lies past the medium is taken and dropped.
        const bool done =
            range->onMedium == 0 ||
            drive.disk()->write(range->offset, context.dataOut.first(range->onMedium));
        return done ? CommandReply::Good(static_cast<std::uint32_t>(range->bytes))
                    : CommandReply::CheckCondition();
    }
    std::vector<std::uint8_t> bytes(range->bytes);  // zeros past the medium
    if (range->onMedium > 0 &&
        !drive.disk()->read(range->offset, std::span(bytes).first(range->onMedium))) {
        return CommandReply::CheckCondition();
    }
    return ReplyWith(context, bytes);
}

}  // namespace sim
