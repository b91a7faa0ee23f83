#pragma once
// Clocks of the simulated world. The station sleeps through sleepMs();
// the world itself lets time pass through elapse() (an erase that takes a
// while, a slow command), which is not counted as a sleep of the station.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/sim/world_spec.h"

namespace sim {

class SimClock : public platform::Clock {
  public:
    virtual void elapse(std::uint32_t milliseconds) = 0;
};

// Sleeps return at once and move the clock on; every sleep is recorded so a
// test can assert "exactly five sleeps of 300 ms". Thread-safe. Sleeps of
// several threads add up: the clock is shared, not per thread.
class VirtualClock final : public SimClock {
  public:
    // The local time the clock shows at 0 ms: 2024-03-04 09:00:00, a Monday.
    static constexpr std::int64_t kDefaultEpochSeconds = 1709542800;

    explicit VirtualClock(std::int64_t epochSeconds = kDefaultEpochSeconds);

    void sleepMs(std::uint32_t milliseconds) override;
    std::uint64_t performanceCounter() override;  // microseconds
    std::uint64_t performanceFrequency() override { return 1000000; }
    platform::LocalTime localTime() override;
    void elapse(std::uint32_t milliseconds) override;

    void advanceMs(std::uint64_t milliseconds);
    std::uint64_t elapsedMs() const;
    std::vector<std::uint32_t> sleeps() const;
    std::size_t sleepCount() const;
    // How many sleeps lasted exactly this long.
    std::size_t sleepCount(std::uint32_t milliseconds) const;
    void clearSleeps();
    // Runs on the sleeping thread before each station sleep, to look at what
    // the sleeper holds. Set it before the threads that sleep start.
    void onSleep(std::function<void(std::uint32_t milliseconds)> hook);

  private:
    mutable std::mutex mutex_;  // the sleeps and the hook
    std::int64_t epochSeconds_;
    // Read by every simulated command: no lock on the way.
    std::atomic<std::uint64_t> nowUs_{0};
    std::vector<std::uint32_t> sleeps_;
    std::function<void(std::uint32_t)> sleepHook_;
};

// Real time divided by a factor: a scale of 100 turns a 100-second wait into
// one real second, and the counters run 100 times faster.
class ScaledClock final : public SimClock {
  public:
    explicit ScaledClock(double scale);
    void sleepMs(std::uint32_t milliseconds) override;
    std::uint64_t performanceCounter() override;  // scaled microseconds
    std::uint64_t performanceFrequency() override { return 1000000; }
    platform::LocalTime localTime() override;
    void elapse(std::uint32_t milliseconds) override { sleepMs(milliseconds); }

  private:
    double scale_;
    std::chrono::steady_clock::time_point start_;
    std::time_t startWall_;
};

class RealClock final : public SimClock {
  public:
    RealClock();
    void sleepMs(std::uint32_t milliseconds) override;
    std::uint64_t performanceCounter() override;  // microseconds
    std::uint64_t performanceFrequency() override { return 1000000; }
    platform::LocalTime localTime() override;
    void elapse(std::uint32_t milliseconds) override { sleepMs(milliseconds); }

  private:
    std::chrono::steady_clock::time_point start_;
};

std::unique_ptr<SimClock> MakeClock(const ClockChoice& choice);

// Calendar fields of a moment given in seconds (and milliseconds) since 1970,
// without any time zone: the virtual clock's local time is this.
platform::LocalTime CivilTime(std::int64_t seconds, int milliseconds);

}  // namespace sim
