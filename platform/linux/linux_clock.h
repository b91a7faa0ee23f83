#pragma once
// The real clock: a nanosecond monotonic counter, sleeps that survive
// signals, and the local time of the machine's time zone.
#include <chrono>

#include "platform/clock.h"

namespace linuxbackend {

class LinuxClock final : public platform::Clock {
  public:
    // The counter starts at this object's creation rather than at boot:
    // Clock::nowMs() multiplies it by 1000, which in nanoseconds since boot
    // would overflow after some 213 days of uptime.
    LinuxClock() : origin_(std::chrono::steady_clock::now()) {}

    void sleepMs(std::uint32_t milliseconds) override;
    std::uint64_t performanceCounter() override;
    std::uint64_t performanceFrequency() override;
    platform::LocalTime localTime() override;

  private:
    std::chrono::steady_clock::time_point origin_;
};

}  // namespace linuxbackend
