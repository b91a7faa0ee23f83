#pragma once
// A bridge that keeps its configuration in its SPI flash (chip types 11-13,
// 19, 20), the flash holding an old content in every byte, for the task-file
// flash routines and the combined updates: the DF flash block commands it
// received, and what its flash holds afterwards byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/flash_makers.h"
#include "tests/bridge/bridge_world.h"
#include "tests/bridge/firmware_bytes.h"

namespace bridge_test {

inline constexpr std::uint32_t kDfFlashBytes = 512 * 1024;

// One DF flash block command as the bridge received it.
struct DfBlock {
    std::uint32_t address;
    std::uint32_t length;
    std::uint8_t flags;  // CDB byte 1: a write's erase flags, 0x10 for a read
    bool operator==(const DfBlock&) const = default;
};

inline void PrintTo(const DfBlock& block, std::ostream* os) {
    *os << "{0x" << std::hex << block.address << ", " << std::dec << block.length << ", 0x"
        << std::hex << int{block.flags} << "}" << std::dec;
}

struct DfWorldOptions {
    std::uint8_t chipType = 12;
    std::string maker = "MXIC";
    std::optional<std::uint8_t> flashInfo;  // byte 0 of FF 04 23; absent: the maker's
    bool blank = false;                     // the flash starts erased

    static DfWorldOptions Chip(std::uint8_t type) {
        DfWorldOptions options;
        options.chipType = type;
        return options;
    }
    DfWorldOptions& withMaker(std::string name) {
        maker = std::move(name);
        return *this;
    }
    DfWorldOptions& withFlashInfo(std::uint8_t byte0) {
        flashInfo = byte0;
        return *this;
    }
    DfWorldOptions& erased() {
        blank = true;
        return *this;
    }
};

class DfFlashWorld {
  public:
    explicit DfFlashWorld(const DfWorldOptions& options = {})
        : world_(Spec(options)),
          old_(options.blank ? Filled(kDfFlashBytes, 0xFF) : FirmwareBytes(kDfFlashBytes, 77)) {
        world_.bridge().inspect([&](sim::BridgeState& state) { state.flash.load(old_); });
        world_.forget();
    }

    BridgeWorld& world() { return world_; }
    const char* path() const { return world_.path(); }
    const Bytes& old() const { return old_; }
    Bytes flash() { return world_.bridge().flash(0, kDfFlashBytes); }
    void setOld(std::uint32_t address, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), old_.begin() + address);
        world_.bridge().inspect([&](sim::BridgeState& state) { state.flash.load(old_); });
    }
    void addFault(const sim::FaultRule& rule) { world_.bridge().faults().add(rule); }

    // The DF flash block commands with operation byte op (0xFA read, 0xFB write).
    std::vector<DfBlock> blocks(std::uint8_t op) {
        std::vector<DfBlock> found;
        for (const auto& record : world_.log()) {
            if (record.cdb[0] == 0xDF && record.cdb[11] == op) {
                found.push_back({static_cast<std::uint32_t>(record.cdb[8] << 16 |
                                                            record.cdb[9] << 8 | record.cdb[10]),
                                 static_cast<std::uint32_t>(record.cdb[2] << 16 |
                                                            record.cdb[3] << 8 | record.cdb[4]),
                                 record.cdb[1]});
            }
        }
        return found;
    }
    std::vector<DfBlock> writes() { return blocks(0xFB); }
    std::vector<DfBlock> reads() { return blocks(0xFA); }
    // How many flash-channel commands of a sub-command the bridge received.
    std::size_t countOf(std::uint8_t sub) {
        std::size_t count = 0;
        for (const auto& record : world_.log()) {
            count += record.cdb[0] == 0xFF && record.cdb[1] == 0x04 && record.cdb[2] == sub;
        }
        return count;
    }

  private:
    static sim::BridgeSpec Spec(const DfWorldOptions& options) {
        auto spec = BridgeWorld::Bridge(options.chipType);
        spec.flash = sim::FlashOfMaker(options.maker);
        spec.flashChannel.flashInfo = options.flashInfo;
        return spec;
    }

    BridgeWorld world_;
    Bytes old_;
};

// The DF rules the tests plant: reads and writes of flash blocks.
inline sim::FaultRule DfFlashRead() {
    return sim::FaultRule::On(0xDF).withByte(11, 0xFA);
}
inline sim::FaultRule DfFlashWrite() {
    return sim::FaultRule::On(0xDF).withByte(11, 0xFB);
}

// blocks of count commands of length with flags from address on, each after the one before.
inline std::vector<DfBlock> Chunks(std::uint32_t address, std::uint32_t length, std::uint8_t flags,
                                   std::size_t count) {
    std::vector<DfBlock> run;
    for (std::size_t i = 0; i < count; ++i) {
        run.push_back({address, length, flags});
        address += length;
    }
    return run;
}

inline std::vector<DfBlock> Then(std::vector<DfBlock> first, const std::vector<DfBlock>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

}  // namespace bridge_test
