#pragma once
// A bridge of the newest families (chip types 21-25) for the download
// tests: its ROM state and firmware info set up, the commands it received
// picked from its log, and what its flash holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "platform/sim/sim_faults.h"
#include "tests/bridge/bridge_world.h"

namespace wb_test {

using bridge_test::BridgeWorld;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kReadBuffer10 = 0x3C;
inline constexpr std::uint8_t kWriteBuffer10 = 0x3B;
inline constexpr std::uint8_t kTaskFile = 0xDF;
inline constexpr std::uint8_t kFirmwareInfo = 0xE0;
inline constexpr std::uint8_t kFlashWrite = 0xFB;
inline constexpr std::uint8_t kFlashRead = 0xFA;

// One piece of a buffer command: its mode, buffer, offset and length.
struct BufferPiece {
    std::uint8_t mode = 0;
    std::uint8_t bufferId = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool operator==(const BufferPiece&) const = default;
};

inline BufferPiece PieceOf(const sim::CommandRecord& record) {
    return {record.cdb[1], record.cdb[2], base::GetBe24(record.cdb.data() + 3),
            base::GetBe24(record.cdb.data() + 6)};
}

// pieces of pieceBytes over count bytes from 0, the last one cut.
inline std::vector<BufferPiece> Pieces(std::uint8_t mode, std::uint8_t bufferId,
                                       std::uint32_t count, std::uint32_t pieceBytes) {
    std::vector<BufferPiece> pieces;
    for (std::uint32_t at = 0; at < count; at += pieceBytes) {
        pieces.push_back({mode, bufferId, at, std::min(pieceBytes, count - at)});
    }
    return pieces;
}

class WbWorld {
  public:
    explicit WbWorld(std::uint8_t chipType, bool romState = false)
        : world_(Spec(chipType, romState)) {
        world_.forget();
    }

    const char* path() const { return world_.path(); }
    BridgeWorld& world() { return world_; }
    sim::FaultPlan& faults() { return world_.bridge().faults(); }

    // Firmware info bytes as the bridge will answer them from now on.
    void setFirmwareInfo(std::size_t index, std::uint8_t value) {
        world_.bridge().inspect([&](sim::BridgeState& s) { s.firmwareInfo[index] = value; });
    }
    void giveResource(const std::string& name, Bytes bytes) {
        world_.platform().simSystem().setResource("FW", name, std::move(bytes));
    }
    Bytes flash(std::uint32_t address, std::size_t length) {
        Bytes bytes(length);
        world_.bridge().inspect([&](sim::BridgeState& s) { s.flash.read(address, bytes); });
        return bytes;
    }
    void setFlash(std::uint32_t address, const Bytes& bytes) {
        world_.bridge().inspect([&](sim::BridgeState& s) { s.flash.rewrite(address, bytes); });
    }

    std::vector<sim::CommandRecord> log() { return world_.log(); }
    // The logged commands of the operation code (and byte 1, when given).
    std::vector<sim::CommandRecord> commands(std::uint8_t opcode,
                                             std::optional<std::uint8_t> byte1 = std::nullopt) {
        std::vector<sim::CommandRecord> picked;
        for (const auto& record : log()) {
            if (record.cdb[0] == opcode && (!byte1 || record.cdb[1] == *byte1)) {
                picked.push_back(record);
            }
        }
        return picked;
    }
    std::vector<BufferPiece> pieces(std::uint8_t opcode, std::uint8_t mode) {
        std::vector<BufferPiece> picked;
        for (const auto& record : commands(opcode, mode)) {
            picked.push_back(PieceOf(record));
        }
        return picked;
    }
    // Whole-flash erases (DF, erase flags 3, no data).
    std::size_t erases() {
        std::size_t count = 0;
        for (const auto& record : commands(kTaskFile, 3)) {
            count += record.cdb[11] == kFlashWrite && record.dataOut.empty() ? 1 : 0;
        }
        return count;
    }
    // Nothing but reads went to the bridge.
    bool onlyReads() {
        for (const auto& record : log()) {
            if (record.direction == platform::DataDirection::Out) {
                return false;
            }
        }
        return true;
    }

  private:
    static sim::BridgeSpec Spec(std::uint8_t chipType, bool romState) {
        auto spec = BridgeWorld::Bridge(chipType);
        spec.firmwarePresent = !romState;  // an erased flash boots the ROM code
        return spec;
    }

    BridgeWorld world_;
};

// One world at a time is the platform: asking for the other state starts a
// new one, which prepare sets up before its commands are forgotten.
class WbWorlds {
  public:
    explicit WbWorlds(std::uint8_t chipType, std::function<void(WbWorld&)> prepare = {})
        : chipType_(chipType), prepare_(std::move(prepare)) {}

    WbWorld& rom() { return world(true); }
    WbWorld& running() { return world(false); }
    WbWorld& world(bool romState) {
        return world_ && romState_ == romState ? *world_ : fresh(romState);
    }
    WbWorld& fresh(bool romState) {
        world_.reset();
        world_.emplace(chipType_, romState);
        romState_ = romState;
        if (prepare_) {
            prepare_(*world_);
            world_->world().forget();
        }
        return *world_;
    }

  private:
    std::uint8_t chipType_;
    std::function<void(WbWorld&)> prepare_;
    std::optional<WbWorld> world_;
    bool romState_ = false;
};

}  // namespace wb_test
