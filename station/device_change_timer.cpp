/*
 * Turns device-change events into one delayed refresh: OnDeviceChange sets a deadline, and TakeDue
 * reports it once when it is reached.
 */
#include "station/device_change_timer.h"

namespace station {

DeviceChangeReaction DeviceChangeTimer::OnDeviceChange(const platform::DeviceEvent& event,
                                                       bool busy, std::int32_t mpSafeRemove,
                                                       std::uint64_t nowMs) {
    const bool arrival = event.change == platform::DeviceChange::Arrival;
    DeviceChangeReaction reaction;
    reaction.hideResultWindow = arrival || mpSafeRemove == 0;
    if (busy || !event.deviceInterface()) {
        return reaction;
    }
    // Replaces any earlier deadline, even with a sooner one: an arrival at 1000 sets 2500, then a
    // removal at 1100 sets 1300.
    dueMs_ = nowMs + (arrival ? kArrivalRescanMs : kRemovalRescanMs);
    armed_ = true;
    reaction.armed = true;
    return reaction;
}

bool DeviceChangeTimer::TakeDue(std::uint64_t nowMs) {
    if (!armed_ || nowMs < dueMs_) {
        return false;
    }
    Disarm();
    return true;
}

bool DeviceChangeTimer::Armed() const {
    return armed_;
}

void DeviceChangeTimer::Disarm() {
    armed_ = false;
}

}  // namespace station
