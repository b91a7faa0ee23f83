// Everything the simulated world does not do yet, in one place: each
// operation answers kErrorNotSupported (or "none"). Later work replaces these
// one by one with real emulation.
#include "platform/sim/sim_device_io.h"
#include "platform/sim/sim_services.h"

namespace sim {
namespace {

constexpr platform::CallOutcome kNotSupported{false, platform::kErrorNotSupported};

platform::RemovalOutcome NotRemoved() {
    return {false, 0, {}};
}

}  // namespace

// Volume services of the formatters.
platform::CallOutcome SimDeviceIo::setPartitionType(platform::DeviceHandle, std::uint8_t) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::lockVolume(platform::DeviceHandle) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::dismountVolume(platform::DeviceHandle) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::unlockVolume(platform::DeviceHandle) {
    return kNotSupported;
}

// Safe removal.
platform::RemovalOutcome SimDeviceTree::removeSubtree(platform::DevNode) {
    return NotRemoved();
}
platform::RemovalOutcome SimDeviceTree::requestEject(platform::DevNode) {
    return NotRemoved();
}

// The system formatter.
bool SimFormatter::available() {
    return false;
}
void SimFormatter::format(const platform::FormatRequest&, const platform::FormatCallback&) {}

}  // namespace sim
