#pragma once
// What the main window does with a device-change event: the result window
// hides, and a one-shot timer is (re)armed so that a burst of events ends in
// one device refresh, a short while after the last of them. The window's
// tick asks TakeDue and refreshes when it says so.
#include <cstdint>

#include "platform/device_events.h"

namespace station {

// After an arrival the system needs time to set the new disk up; a removal
// is complete when it is reported.
inline constexpr std::uint32_t kArrivalRescanMs = 1500;
inline constexpr std::uint32_t kRemovalRescanMs = 200;

struct DeviceChangeReaction {
    bool hideResultWindow = false;
    bool armed = false;  // the timer was (re)armed: START is disabled until it fires
};

class DeviceChangeTimer {  // one-shot, on the platform clock's milliseconds
  public:
    // The result window hides on every arrival, and on a removal unless safe
    // removal keeps it (mpSafeRemove). Only device-interface events outside
    // a run arm the timer; the deadline counts from the last of them.
    DeviceChangeReaction OnDeviceChange(const platform::DeviceEvent& event, bool busy,
                                        std::int32_t mpSafeRemove, std::uint64_t nowMs);
    bool TakeDue(std::uint64_t nowMs);  // true once when due; disarms
    bool Armed() const;
    void Disarm();

  private:
    bool armed_ = false;
    std::uint64_t dueMs_ = 0;
};

}  // namespace station
