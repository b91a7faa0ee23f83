#pragma once
// The simulated platform: every service of the seam over one sim::World.
//
//   auto loaded = sim::LoadWorldFile("resources/sim/demo-20.ini");
//   sim::SimPlatform simPlatform(std::move(*loaded.spec));
//   platform::install(&simPlatform);
//   simPlatform.world().bridge("b01").faults().add(...);
//
// Services the station does not use yet answer kErrorNotSupported (see
// sim_unsupported.cpp, the one place later work fills in).
#include <memory>
#include <optional>

#include "platform/platform.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_world.h"
#include "platform/sim/world_spec.h"

namespace sim {

struct SimPlatformOptions {
    std::optional<ClockChoice> clock;  // the world file's choice when absent
    std::optional<bool> echoDebug;     // copy debug lines to stderr
};

class SimDeviceIo;
class SimDeviceTree;
class SimVolumes;
class SimUsbHubs;
class SimFormatter;
class RunFolder;

class SimPlatform final : public platform::Platform {
  public:
    explicit SimPlatform(WorldSpec spec, SimPlatformOptions options = {});
    ~SimPlatform() override;

    platform::DeviceIo& deviceIo() override;
    platform::DeviceTree& deviceTree() override;
    platform::UsbHubs& usbHubs() override;
    platform::Volumes& volumes() override;
    platform::SystemFormatter& systemFormatter() override;
    platform::System& system() override { return system_; }
    platform::Clock& clock() override { return *clock_; }
    platform::DeviceEvents& deviceEvents() override { return world_->deviceEvents(); }

    World& world() { return *world_; }
    SimClock& simClock() { return *clock_; }
    // nullptr unless the world runs on the virtual clock.
    VirtualClock* virtualClock();
    SimSystem& simSystem() { return system_; }
    SimDeviceIo& simDeviceIo() { return *deviceIo_; }
    SimVolumes& simVolumes() { return *volumes_; }

  private:
    // The process's lock folder while no world names one: removed with the
    // last world using it. A folder the world names is the user's and stays.
    std::shared_ptr<RunFolder> ownMutexFolder_;
    std::unique_ptr<SimClock> clock_;
    std::unique_ptr<World> world_;
    SimSystem system_;
    std::unique_ptr<SimDeviceIo> deviceIo_;
    std::unique_ptr<SimDeviceTree> deviceTree_;
    std::unique_ptr<SimVolumes> volumes_;
    std::unique_ptr<SimUsbHubs> usbHubs_;
    std::unique_ptr<SimFormatter> formatter_;
};

}  // namespace sim
