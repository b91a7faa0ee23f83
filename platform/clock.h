#pragma once
// Time. Every wait of the station goes through here, so that a simulated
// world can run on a clock the test chooses. Any thread may call.
#include <cstdint>
#include <ctime>

namespace platform {

struct LocalTime {
    int year = 0;
    int month = 0;      // 1-12
    int day = 0;        // 1-31
    int dayOfWeek = 0;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The broken-down time of the C library as the station's record.
inline LocalTime LocalTimeFromTm(const std::tm& parts, int millisecond) {
    LocalTime time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.dayOfWeek = parts.tm_wday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.millisecond = millisecond;
    return time;
}

class Clock {
  public:
    virtual ~Clock() = default;
    virtual void sleepMs(std::uint32_t milliseconds) = 0;
    // A monotonic counter and its ticks per second (never 0).
    virtual std::uint64_t performanceCounter() = 0;
    virtual std::uint64_t performanceFrequency() = 0;
    virtual LocalTime localTime() = 0;

    // Milliseconds of the monotonic counter, for waits and time-outs.
    // Split so that a nanosecond counter cannot overflow the product.
    std::uint64_t nowMs() {
        const std::uint64_t ticks = performanceCounter();
        const std::uint64_t frequency = performanceFrequency();
        return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
    }
};

// Sleeps on the installed platform's clock.
void SleepMs(std::uint32_t milliseconds);

}  // namespace platform
