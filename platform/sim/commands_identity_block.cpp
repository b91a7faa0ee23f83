// The identity block of chip types 21-25:
//
//   C3 30 00 00 Vh Vl Ph Pl 00 48 00 00   data-out, the 72-byte block
//
// the USB vendor and product ID big-endian in bytes 4-7. The block: 'B',
// three zeros, 'P', a six-digit stamp, a byte r of 1-255, 'P', the same
// stamp, r + 1, 32 zeros, and the 20-character blank-filled serial number at
// 52. The bridge keeps it and reports IDs and serial from its next restart
// on (firmware_run_state.h). A malformed CDB or block, another chip type or
// the ROM state end in CHECK CONDITION.
#include <algorithm>

#include "platform/sim/command_table.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::uint8_t kOpcode = 0xC3;
constexpr std::uint8_t kSubCommand = 0x30;
constexpr std::size_t kCdbLength = 12;
constexpr std::size_t kLengthAt = 8;

constexpr std::size_t kStampAt = 5;
constexpr std::size_t kStampDigits = 6;
constexpr std::size_t kRandomAt = 11;
constexpr std::size_t kSecondStampAt = 13;
constexpr std::size_t kRandomPlusOneAt = 19;
constexpr std::size_t kZerosAt = 20;
constexpr std::size_t kZeroBytes = 32;

bool CdbWellFormed(const CommandContext& context) {
    return context.cdb.size() == kCdbLength && context.direction == DataDirection::Out &&
           context.byte(2) == 0 && context.byte(3) == 0 &&
           context.be16(kLengthAt) == kIdentityBlockBytes && context.byte(10) == 0 &&
           context.byte(11) == 0 && context.dataOut.size() == kIdentityBlockBytes;
}

bool BlockWellFormed(std::span<const std::uint8_t> block) {
    const auto zeros = [&](std::size_t at, std::size_t count) {
        return std::all_of(block.begin() + static_cast<std::ptrdiff_t>(at),
                           block.begin() + static_cast<std::ptrdiff_t>(at + count),
                           [](std::uint8_t b) { return b == 0; });
    };
    const auto stamp = block.subspan(kStampAt, kStampDigits);
    const bool digits = std::all_of(stamp.begin(), stamp.end(),
                                    [](std::uint8_t b) { return b >= '0' && b <= '9'; });
    return block[0] == 'B' && zeros(1, 3) && block[4] == 'P' && digits && block[kRandomAt] != 0 &&
           block[12] == 'P' &&
           std::equal(stamp.begin(), stamp.end(), block.begin() + kSecondStampAt) &&
           block[kRandomPlusOneAt] == static_cast<std::uint8_t>(block[kRandomAt] + 1) &&
           zeros(kZerosAt, kZeroBytes);
}

CommandReply IdentityBlockCommand(CommandContext& context) {
    if (DownloadFamilyOf(context.bridge.spec.chipType) == nullptr || context.bridge.unrecognised ||
        !CdbWellFormed(context) || !BlockWellFormed(context.dataOut)) {
        return CommandReply::CheckCondition();
    }
    PendingIdentity identity;
    identity.vid = static_cast<std::uint16_t>(context.be16(4));
    identity.pid = static_cast<std::uint16_t>(context.be16(6));
    std::copy(context.dataOut.begin(), context.dataOut.end(), identity.block.begin());
    if (!TakeIdentityBlock(context.bridge, identity)) {
        return CommandReply::CheckCondition();
    }
    return CommandReply::Good(static_cast<std::uint32_t>(kIdentityBlockBytes));
}

constexpr CommandRow kRows[] = {
    {kOpcode, 1, kSubCommand, IdentityBlockCommand, "identity block"},
};

}  // namespace

std::span<const CommandRow> IdentityBlockCommandRows() {
    return kRows;
}

}  // namespace sim
