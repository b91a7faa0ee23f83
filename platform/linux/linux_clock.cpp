/*
 * Implements the sleep, the elapsed-time counter and the local time; dividing the counter by its
 * frequency gives seconds since the clock object was made.
 */
#include "platform/linux/linux_clock.h"

#include <time.h>

#include <cerrno>

namespace linuxbackend {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr long kNanosecondsPerMillisecond = 1'000'000;

}  // namespace

void LinuxClock::sleepMs(std::uint32_t milliseconds) {
    timespec remaining{};
    remaining.tv_sec = static_cast<time_t>(milliseconds / 1000);
    // The remainder keeps tv_nsec under one second, as nanosleep requires: 2500 ms becomes 2 s and
    // 500,000,000 ns.
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * kNanosecondsPerMillisecond;
    // A signal cuts nanosleep short; the rest of the wait is slept again.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

std::uint64_t LinuxClock::performanceCounter() {
    const auto elapsed = std::chrono::steady_clock::now() - origin_;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// Must match the nanosecond unit that performanceCounter() casts to.
std::uint64_t LinuxClock::performanceFrequency() {
    return kNanosecondsPerSecond;
}

platform::LocalTime LinuxClock::localTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    // tm holds whole seconds only, so milliseconds come from the same reading, rounded down:
    // 250,999,999 ns gives 250.
    return platform::LocalTimeFromTm(parts,
                                     static_cast<int>(now.tv_nsec / kNanosecondsPerMillisecond));
}

}  // namespace linuxbackend
