/*
 * Gives the parallel-flash tests a simulated bridge whose flash contents are known. The
 * constructor builds the bridge, loads old_ into its flash and then clears the command record, so
 * the log starts with the code under test. Tests pass path() to that code, compare flash() with
 * old(), and look at the commands through world() or count().
 */
#pragma once
// A bridge of the parallel-flash family whose 64 KB flash of the given type
// holds an old firmware, or is blank, for the parallel programmers.
#include <cstdint>
#include <vector>

#include "tests/bridge/bridge_world.h"
#include "tests/bridge/firmware_bytes.h"

namespace bridge_test {

inline constexpr std::uint32_t kParallelBytes = 64 * 1024;
inline constexpr std::uint8_t kSubParallelBusy = 0x00;
inline constexpr std::uint8_t kSubParallelProgram = 0x02;

class ParallelFirmwareWorld {
  public:
    explicit ParallelFirmwareWorld(std::uint8_t flashType = 0, bool blank = false)
        : world_(Spec(flashType)),
          old_(blank ? Filled(kParallelBytes, 0xFF) : FirmwareBytes(kParallelBytes, 55)) {
        visit([&](sim::ParallelFlash& flash) { flash.load(old_); });
        world_.forget();
    }

    BridgeWorld& world() { return world_; }
    const char* path() const { return world_.path(); }
    const Bytes& old() const { return old_; }
    Bytes flash() {
        Bytes bytes;
        visit([&](sim::ParallelFlash& flash) {
            bytes.assign(flash.contents().begin(), flash.contents().end());
        });
        return bytes;
    }
    void plant(const sim::FlashDefects& defects) {
        visit([&](sim::ParallelFlash& flash) { flash.setDefects(defects); });
    }
    std::size_t count(std::uint8_t sub) {
        std::size_t found = 0;
        for (const auto& record : world_.log()) {
            // Each comparison adds 0 or 1; a record counts only if all three bytes match.
            found += record.cdb[0] == 0xFF && record.cdb[1] == 0x04 && record.cdb[2] == sub;
        }
        return found;
    }

  private:
    static sim::BridgeSpec Spec(std::uint8_t flashType) {
        auto spec = BridgeWorld::Bridge(26);
        spec.flashChannel.parallelType = flashType;
        return spec;
    }
    // Goes through the simulator's state rather than a bridge command, so it also works while a
    // planted defect keeps the flash busy.
    template <typename Visit>
    void visit(Visit visitor) {
        world_.bridge().inspect(
            [&](sim::BridgeState& state) { visitor(*state.flashChannel.parallel); });
    }

    BridgeWorld world_;
    Bytes old_;
};

}  // namespace bridge_test
