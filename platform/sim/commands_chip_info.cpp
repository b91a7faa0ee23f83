// What a bridge tells about its own chip:
//
//   E0 F4 E7 ..           firmware info, 16 bytes (refused by the oldest chips)
//   FF 04 30 08 ..        chip revision text, 40 bytes (refused without one)
//   FF 04 A0 L ..         chip info block, L bytes of 32
//
// The two FF 04 rows match their sub-command byte exactly, so they sit beside
// the rest of the flash channel in any order.
#include <algorithm>
#include <array>

#include "platform/sim/command_table.h"

namespace sim {
namespace {

using platform::DataDirection;

constexpr std::size_t kMinCdbLength = 12;
constexpr std::uint8_t kFirmwareInfoOpcode = 0xE0;
constexpr std::uint8_t kFirmwareInfo1 = 0xF4;
constexpr std::uint8_t kFirmwareInfo2 = 0xE7;
constexpr std::uint8_t kFlashChannelOpcode = 0xFF;
constexpr std::uint8_t kFlashChannelFamily = 0x04;
constexpr std::uint8_t kSubRevisionText = 0x30;
constexpr std::uint8_t kRevisionTextSelector = 0x08;
constexpr std::uint8_t kSubChipInfo = 0xA0;
constexpr std::size_t kRevisionReplyBytes = 40;

bool IsDataIn(const CommandContext& context) {
    return context.cdb.size() >= kMinCdbLength && context.direction == DataDirection::In;
}

bool IsFlashChannel(const CommandContext& context) {
    return IsDataIn(context) && context.byte(1) == kFlashChannelFamily;
}

CommandReply FirmwareInfo(CommandContext& context) {
    if (!IsDataIn(context) || context.byte(2) != kFirmwareInfo2 ||
        !context.bridge.spec.firmwareInfoAnswered.value_or(true) || context.bridge.unrecognised) {
        return CommandReply::CheckCondition();
    }
    return ReplyWith(context, context.bridge.firmwareInfo);
}

// The text, NUL-padded to 40 bytes.
CommandReply RevisionText(CommandContext& context) {
    const std::string text = context.bridge.spec.revisionText.value_or("");
    if (!IsFlashChannel(context) || context.byte(3) != kRevisionTextSelector || text.empty() ||
        context.bridge.unrecognised) {
        return CommandReply::CheckCondition();
    }
    std::array<std::uint8_t, kRevisionReplyBytes> reply{};
    std::copy_n(text.begin(), std::min(text.size(), reply.size()), reply.begin());
    return ReplyWith(context, reply);
}

// As many bytes of the block as byte 3 asks for.
CommandReply ChipInfo(CommandContext& context) {
    if (!IsFlashChannel(context)) {
        return CommandReply::CheckCondition();
    }
    const std::span<const std::uint8_t> block = context.bridge.chipInfo;
    return ReplyWith(context, block.first(std::min<std::size_t>(context.byte(3), block.size())));
}

constexpr CommandRow kRows[] = {
    {kFirmwareInfoOpcode, 1, kFirmwareInfo1, FirmwareInfo, "firmware info"},
    {kFlashChannelOpcode, 2, kSubRevisionText, RevisionText, "chip revision text"},
    {kFlashChannelOpcode, 2, kSubChipInfo, ChipInfo, "chip info block"},
};

}  // namespace

std::span<const CommandRow> ChipInfoCommandRows() {
    return kRows;
}

}  // namespace sim
