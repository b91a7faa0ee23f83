#pragma once
// How an emulated bridge finds the handler of a command: a table of rows
// (operation code and, where a family needs it, one sub-operation byte),
// collected from one source file per command family. The first row that
// matches wins; a CDB that no row matches ends in CHECK CONDITION.
//
// To add a family: write commands_<family>.cpp with a function returning its
// rows, declare it below and list it in command_table.cpp.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/byte_order.h"
#include "platform/device_io.h"
#include "platform/sim/bridge_state.h"
#include "platform/sim/sim_clock.h"

namespace sim {

inline constexpr std::uint8_t kStatusGood = 0x00;
inline constexpr std::uint8_t kStatusCheckCondition = 0x02;

// Which of the bridge's interfaces the command came through.
enum class InterfaceKind { Disk, Cdrom };

struct CommandContext {
    BridgeState& bridge;
    SimClock& clock;
    const FlashTiming& timing;
    InterfaceKind via;
    std::span<const std::uint8_t> cdb;  // cdbLength bytes
    platform::DataDirection direction;
    std::span<std::uint8_t> dataIn;         // the host's buffer; empty for data-out
    std::span<const std::uint8_t> dataOut;  // the bytes sent; empty for data-in
    // Set when the command came through a volume: the drive the volume lives
    // on (true: the slave). A volume is a partition of one drive, so ATA
    // commands through it reach that drive whatever the device register says.
    std::optional<bool> volumeOnSlave = std::nullopt;

    // CDB byte i, 0 beyond the CDB's length.
    std::uint8_t byte(std::size_t i) const { return i < cdb.size() ? cdb[i] : 0; }
    // Fields of the CDB, with the same 0 beyond its length.
    std::uint32_t be16(std::size_t i) const { return base::GetBe16(bytesAt<2>(i).data()); }
    std::uint32_t be24(std::size_t i) const { return base::GetBe24(bytesAt<3>(i).data()); }
    std::uint32_t be32(std::size_t i) const { return base::GetBe32(bytesAt<4>(i).data()); }
    std::uint32_t le32(std::size_t i) const { return base::GetLe32(bytesAt<4>(i).data()); }

  private:
    template <std::size_t N>
    std::array<std::uint8_t, N> bytesAt(std::size_t i) const {
        std::array<std::uint8_t, N> bytes{};
        for (std::size_t k = 0; k < N; ++k) {
            bytes[k] = byte(i + k);
        }
        return bytes;
    }
};

struct CommandReply {
    std::uint8_t scsiStatus = kStatusGood;
    std::uint32_t transferred = 0;

    static CommandReply Good(std::uint32_t bytes) { return {kStatusGood, bytes}; }
    static CommandReply CheckCondition() { return {kStatusCheckCondition, 0}; }
};

using CommandHandler = CommandReply (*)(CommandContext&);

struct CommandRow {
    std::uint8_t opcode;
    int subOpByte;  // -1: any; otherwise the CDB byte that must equal subOp
    std::uint8_t subOp;
    CommandHandler handler;
    std::string_view name;
};

// The families.
std::span<const CommandRow> TaskFileCommandRows();
std::span<const CommandRow> InquiryCommandRows();
std::span<const CommandRow> SatCommandRows();
std::span<const CommandRow> FlashChannelCommandRows();
std::span<const CommandRow> SpiRawCommandRows();
std::span<const CommandRow> ParallelFlashCommandRows();
std::span<const CommandRow> StandardScsiCommandRows();
std::span<const CommandRow> ChipInfoCommandRows();
std::span<const CommandRow> PowerConditionCommandRows();
std::span<const CommandRow> DeviceBufferCommandRows();
std::span<const CommandRow> IdentityBlockCommandRows();

// nullptr when the bridge does not know the command.
const CommandRow* FindCommand(std::span<const std::uint8_t> cdb);

// Data-in helper: copies the reply into the host's buffer, as much as fits.
CommandReply ReplyWith(CommandContext& context, std::span<const std::uint8_t> reply);

}  // namespace sim
