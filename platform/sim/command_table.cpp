/*
 * Joins the rows of the command families into one list and searches it from the front for a CDB's
 * handler. Handlers can answer through ReplyWith, which fits the reply to the host's buffer.
 */
#include "platform/sim/command_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sim {
namespace {

using RowsOfFamily = std::span<const CommandRow> (*)();

// Every command family the bridges answer, in matching order.
constexpr RowsOfFamily kFamilies[] = {
    TaskFileCommandRows,      InquiryCommandRows,        SatCommandRows,
    FlashChannelCommandRows,  SpiRawCommandRows,         ParallelFlashCommandRows,
    StandardScsiCommandRows,  PowerConditionCommandRows, DeviceBufferCommandRows,
    IdentityBlockCommandRows,
    ChipInfoCommandRows,  // FF 04 30 and A0: matched by their sub-command, as the rest
};

// Built on the first call and never changed afterwards, so the row pointers FindCommand returns
// stay valid.
const std::vector<CommandRow>& AllRows() {
    static const std::vector<CommandRow> rows = [] {
        std::vector<CommandRow> all;
        for (const auto family : kFamilies) {
            const auto familyRows = family();
            all.insert(all.end(), familyRows.begin(), familyRows.end());
        }
        return all;
    }();
    return rows;
}

bool Matches(const CommandRow& row, std::span<const std::uint8_t> cdb) {
    if (cdb.empty() || cdb[0] != row.opcode) {
        return false;
    }
    if (row.subOpByte < 0) {
        return true;
    }
    const auto index = static_cast<std::size_t>(row.subOpByte);
    // A CDB too short to hold the sub-operation byte does not match, even when subOp is 0.
    return index < cdb.size() && cdb[index] == row.subOp;
}

}  // namespace

const CommandRow* FindCommand(std::span<const std::uint8_t> cdb) {
    const auto& rows = AllRows();
    // A row with subOpByte -1 hides later rows of the same opcode, so specific rows must precede
    // it.
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const CommandRow& row) { return Matches(row, cdb); });
    return found != rows.end() ? &*found : nullptr;
}

CommandReply ReplyWith(CommandContext& context, std::span<const std::uint8_t> reply) {
    const std::size_t bytes = std::min(reply.size(), context.dataIn.size());
    if (bytes != 0) {
        std::memcpy(context.dataIn.data(), reply.data(), bytes);
    }
    // Reports the clipped count: a 512-byte reply into a 64-byte buffer ends Good with 64.
    return CommandReply::Good(static_cast<std::uint32_t>(bytes));
}

}  // namespace sim
