// Everything the simulated world does not do yet, in one place: each
// operation answers kErrorNotSupported (or "none"). Later work replaces these
// one by one with real emulation.
#include "platform/sim/sim_services.h"

namespace sim {
namespace {

platform::RemovalOutcome NotRemoved() {
    return {false, 0, {}};
}

}  // namespace

// Safe removal.
platform::RemovalOutcome SimDeviceTree::removeSubtree(platform::DevNode) {
    return NotRemoved();
}
platform::RemovalOutcome SimDeviceTree::requestEject(platform::DevNode) {
    return NotRemoved();
}

}  // namespace sim
