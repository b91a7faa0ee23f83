// Standard SCSI block commands on the master drive's disk:
//
//   25 ..                      READ CAPACITY(10): last LBA, block length
//   9E 10 .. A3 A2 A1 A0 ..    READ CAPACITY(16): last LBA (8 bytes), block length
//   28 00 L3 L2 L1 L0 00 Ch Cl 00   READ(10) of C blocks at L
//   2A 00 L3 L2 L1 L0 00 Ch Cl 00   WRITE(10)
//
// An optical drive or a missing disk refuses them.
#include <array>
#include <vector>

#include "base/byte_order.h"
#include "platform/sim/command_table.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint8_t kReadCapacity10 = 0x25;
constexpr std::uint8_t kServiceActionIn16 = 0x9E;
constexpr std::uint8_t kReadCapacity16 = 0x10;
constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kWrite10 = 0x2A;
constexpr std::uint8_t kServiceActionMask = 0x1F;
constexpr std::size_t kCdb10Bytes = 10;
constexpr std::size_t kCdb16Bytes = 16;
constexpr std::size_t kCapacity16ReplyBytes = 32;

SimDrive* Disk(CommandContext& context) {
    SimDrive* drive = context.bridge.drive(context.volumeOnSlave.value_or(false));
    return drive != nullptr && drive->disk() != nullptr ? drive : nullptr;
}

std::uint64_t LastLba(const SimDrive& drive) {
    return drive.spec().reportedSectors() - 1;
}

CommandReply ReadCapacity10(CommandContext& context) {
    SimDrive* drive = Disk(context);
    if (drive == nullptr || context.direction != DataDirection::In) {
        return CommandReply::CheckCondition();
    }
    // A disk beyond 32-bit LBAs reports FFFFFFFF and leaves the rest to (16).
    std::array<std::uint8_t, 8> reply{};
    base::PutBe32(reply.data(),
                  static_cast<std::uint32_t>(std::min<std::uint64_t>(LastLba(*drive), 0xFFFFFFFF)));
    base::PutBe32(reply.data() + 4, drive->spec().sectorSize);
    return ReplyWith(context, reply);
}

CommandReply ReadCapacity16(CommandContext& context) {
    SimDrive* drive = Disk(context);
    if (drive == nullptr || context.direction != DataDirection::In ||
        context.cdb.size() < kCdb16Bytes ||
        (context.byte(1) & kServiceActionMask) != kReadCapacity16) {
        return CommandReply::CheckCondition();
    }
    std::array<std::uint8_t, kCapacity16ReplyBytes> reply{};
    base::PutBe64(reply.data(), LastLba(*drive));
    base::PutBe32(reply.data() + 8, drive->spec().sectorSize);
    const std::uint32_t allocation = base::GetBe32(context.cdb.data() + 10);
    return ReplyWith(context,
                     std::span(reply).first(std::min<std::size_t>(allocation, reply.size())));
}

// The byte range of a READ(10) / WRITE(10), or nothing when it is not on the disk.
std::optional<std::pair<std::uint64_t, std::size_t>> Range(CommandContext& context,
                                                           const SimDrive& drive) {
    if (context.cdb.size() < kCdb10Bytes) {
        return std::nullopt;
    }
    const std::uint64_t lba = base::GetBe32(context.cdb.data() + 2);
    const std::uint64_t blocks = base::GetBe16(context.cdb.data() + 7);
    if (lba + blocks > drive.spec().reportedSectors()) {
        return std::nullopt;
    }
    return std::pair{lba * drive.spec().sectorSize,
                     static_cast<std::size_t>(blocks * drive.spec().sectorSize)};
}

CommandReply Read10(CommandContext& context) {
    SimDrive* drive = Disk(context);
    const auto range = drive != nullptr ? Range(context, *drive) : std::nullopt;
    if (!range || context.direction != DataDirection::In || context.dataIn.size() < range->second) {
        return CommandReply::CheckCondition();
    }
    std::vector<std::uint8_t> bytes(range->second);
    if (!drive->disk()->read(range->first, bytes)) {
        return CommandReply::CheckCondition();
    }
    return ReplyWith(context, bytes);
}

CommandReply Write10(CommandContext& context) {
    SimDrive* drive = Disk(context);
    const auto range = drive != nullptr ? Range(context, *drive) : std::nullopt;
    if (!range || context.direction != DataDirection::Out ||
        context.dataOut.size() < range->second) {
        return CommandReply::CheckCondition();
    }
    if (!drive->disk()->write(range->first, context.dataOut.first(range->second))) {
        return CommandReply::CheckCondition();
    }
    return CommandReply::Good(static_cast<std::uint32_t>(range->second));
}

constexpr CommandRow kRows[] = {
    {kReadCapacity10, -1, 0, ReadCapacity10, "READ CAPACITY(10)"},
    {kServiceActionIn16, -1, 0, ReadCapacity16, "READ CAPACITY(16)"},
    {kRead10, -1, 0, Read10, "READ(10)"},
    {kWrite10, -1, 0, Write10, "WRITE(10)"},
};

}  // namespace

std::span<const CommandRow> StandardScsiCommandRows() {
    return kRows;
}

}  // namespace sim
