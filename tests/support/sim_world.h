#pragma once
// A simulated world as a test runs it: on the virtual clock unless told
// otherwise, its named mutexes in the process's one lock folder, installed
// with a TestEnvironment for the life of the object.
//
//   support::SimWorld sim(support::OneRootWorld("bridge-test"), support::Boxes::Recorded);
//   sim.world().bridge("b1");
//   EXPECT_THAT(sim.dialogs().texts(), IsEmpty());
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sim/recording_dialogs.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/test_environment.h"

namespace support {

inline constexpr sim::ClockChoice kVirtualClock{sim::ClockKind::Virtual, 1.0};

sim::SimPlatformOptions ClockOptions(sim::ClockChoice clock = kVirtualClock);

// The world spec with its named mutexes in ProcessMutexFolder(), unless it names a
// folder of its own.
sim::WorldSpec InTestProcess(sim::WorldSpec spec);

// A root hub of the given ports.
sim::HubSpec RootHubSpec(const std::string& name, std::uint8_t ports = 4);
// A world of one root hub "root" and no bridges.
sim::WorldSpec OneRootWorld(const std::string& name, std::uint8_t ports = 4);
// The world poses as the named system ("2000", "7", "linux", ...).
sim::WorldSpec PosingAs(sim::WorldSpec spec, const std::string& osName);

// Message boxes answered unattended (their texts go to the debug output) or
// recorded by dialogs().
enum class Boxes { Unattended, Recorded };

class SimWorld {
  public:
    explicit SimWorld(sim::WorldSpec spec, Boxes boxes = Boxes::Unattended,
                      sim::ClockChoice clock = kVirtualClock,
                      std::string_view folderPrefix = "qz-test-");
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    sim::SimPlatform& platform() { return platform_; }
    sim::World& world() { return platform_.world(); }
    sim::VirtualClock& clock() { return *platform_.virtualClock(); }
    sim::RecordingDialogs& dialogs() { return dialogs_; }
    const sim::RecordingDialogs& dialogs() const { return dialogs_; }
    TestEnvironment& environment() { return environment_; }
    const std::filesystem::path& folder() const { return environment_.folder(); }

  private:
    sim::SimPlatform platform_;
    sim::RecordingDialogs dialogs_;
    TestEnvironment environment_;
};

}  // namespace support
