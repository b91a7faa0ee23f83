/*
 * Builds one clock, one world running on it and the services over that world, then hands them out
 * by reference while keeping ownership.
 */
#include "platform/sim/sim_platform.h"

#include "platform/sim/run_folders.h"
#include "platform/sim/sim_device_io.h"
#include "platform/sim/sim_services.h"

namespace sim {

// Members initialise in declaration order, and that matters: the mutex folder and the clock read
// spec before it is moved into the world, and system_ then reads it back through world_->spec().
SimPlatform::SimPlatform(WorldSpec spec, SimPlatformOptions options)
    : ownMutexFolder_(spec.mutexFolder.empty() ? ShareDefaultMutexFolder() : nullptr),
      clock_(MakeClock(options.clock.value_or(spec.clock))),
      world_(std::make_unique<World>(std::move(spec), *clock_)),
      system_(world_->spec(),
              ownMutexFolder_ ? ownMutexFolder_->path() : world_->spec().mutexFolder,
              world_->systemDialogs()),
      deviceIo_(std::make_unique<SimDeviceIo>(*world_)),
      deviceTree_(std::make_unique<SimDeviceTree>(*world_)),
      volumes_(std::make_unique<SimVolumes>(*world_)),
      usbHubs_(std::make_unique<SimUsbHubs>(*world_)),
      formatter_(std::make_unique<SimFormatter>(*world_)) {
    if (options.echoDebug) {
        system_.setEcho(*options.echoDebug);
    }
}

// Defaulted here because the header only forward-declares the service types, and unique_ptr needs
// the complete type to delete them.
SimPlatform::~SimPlatform() = default;

platform::DeviceIo& SimPlatform::deviceIo() {
    return *deviceIo_;
}
platform::DeviceTree& SimPlatform::deviceTree() {
    return *deviceTree_;
}
platform::UsbHubs& SimPlatform::usbHubs() {
    return *usbHubs_;
}
platform::Volumes& SimPlatform::volumes() {
    return *volumes_;
}
platform::SystemFormatter& SimPlatform::systemFormatter() {
    return *formatter_;
}

VirtualClock* SimPlatform::virtualClock() {
    return dynamic_cast<VirtualClock*>(clock_.get());
}

}  // namespace sim
