#pragma once
// One simulated bridge on a root hub, installed as the platform on the
// virtual clock for the life of the object (support::SimWorld): the fixture
// of the bridge tests.
//
//   BridgeWorld world(BridgeWorld::Bridge(13));
//   EXPECT_EQ(bridge::ProbeBridgeRegister(world.path()), 1);
//   EXPECT_EQ(world.log().size(), 1u);
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_loader.h"
#include "tests/support/sim_world.h"

namespace bridge_test {

class BridgeWorld {
  public:
    static constexpr const char* kName = "b1";

    // A bridge of the chip type with an ATA disk as master.
    static sim::BridgeSpec Bridge(std::uint8_t chipType) {
        sim::BridgeSpec spec;
        spec.name = kName;
        spec.place = {"root", 1};
        spec.chipType = chipType;
        spec.master = sim::DriveSpec{};
        return spec;
    }

    // osName: the system the world poses as ("2000", "7", "linux", ...).
    explicit BridgeWorld(sim::BridgeSpec bridge, const std::string& osName = "7")
        : sim_(World(std::move(bridge), osName)) {
        path_ = sim_.world().interfacePathOf(kName, sim::InterfaceKind::Disk);
    }
    BridgeWorld(const BridgeWorld&) = delete;
    BridgeWorld& operator=(const BridgeWorld&) = delete;

    const char* path() const { return path_.c_str(); }
    sim::SimBridge& bridge() { return sim_.world().bridge(kName); }
    sim::VirtualClock& clock() { return sim_.clock(); }
    sim::SimPlatform& platform() { return sim_.platform(); }
    std::vector<sim::CommandRecord> log() { return bridge().commandLog(); }
    // Forgets the commands and sleeps so far: what a test sets up is not counted.
    void forget() {
        bridge().clearCommandLog();
        clock().clearSleeps();
    }

  private:
    static sim::WorldSpec World(sim::BridgeSpec bridge, const std::string& osName) {
        auto world = support::PosingAs(support::OneRootWorld("bridge-test"), osName);
        world.bridges.push_back(std::move(bridge));
        return world;
    }

    support::SimWorld sim_;
    std::string path_;
};

// The CDB bytes of a logged command.
inline std::vector<std::uint8_t> Cdb(const sim::CommandRecord& record) {
    return record.cdbBytes();
}

}  // namespace bridge_test
