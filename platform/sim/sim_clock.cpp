/*
 * Keeps the simulated world's time in three ways: a counter that moves only when someone sleeps or
 * lets time pass, the steady clock sped up by a factor, and plain real time. Each counts
 * microseconds from its construction. The virtual clock works out its calendar time here, without
 * a time zone, while the other two ask the system for local time.
 */
#include "platform/sim/sim_clock.h"

#include <thread>

namespace sim {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 to year, month, day (the proleptic Gregorian calendar).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // Counts from 0000-03-01 instead, so the leap day falls at the end of a year. Day 0 becomes
    // 719468: era 4, year 369 of it, day 306, month index 10, which gives 1970-01-01.
    days += 719468;
    // Division truncates towards zero, so negative days are shifted to round down: -1 gives era
    // -1, not 0.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing: day 1460, the first leap day, gives 1459 / 365 = 3
    // and stays in year 3.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and five of them from March to July have 153 days. Indexes 10
    // and 11 are January and February, which belong to the next calendar year.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// std::localtime shares one buffer; the lock makes the copy safe.
platform::LocalTime SystemLocalTime(std::time_t when, int milliseconds) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return platform::LocalTimeFromTm(*std::localtime(&when), milliseconds);
}

// The steady clock never runs backwards, so the cast to unsigned sees no negative value.
std::uint64_t MicrosecondsSince(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

}  // namespace

platform::LocalTime CivilTime(std::int64_t seconds, int milliseconds) {
    // Rounds down before 1970 too: -1 second is day -1 with 86399 seconds left, thus 23:59:59.
    const std::int64_t days =
        (seconds >= 0 ? seconds : seconds - kSecondsPerDay + 1) / kSecondsPerDay;
    const std::int64_t secondOfDay = seconds - days * kSecondsPerDay;
    platform::LocalTime time;
    CivilFromDays(days, time.year, time.month, time.day);
    // Sunday is 0, so day 0 gives 4. The 11 keeps the sum positive for earlier days: -1 gives 10 %
    // 7 = 3, a Wednesday.
    time.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    time.hour = static_cast<int>(secondOfDay / 3600);
    time.minute = static_cast<int>(secondOfDay / 60 % 60);
    time.second = static_cast<int>(secondOfDay % 60);
    time.millisecond = milliseconds;
    return time;
}

VirtualClock::VirtualClock(std::int64_t epochSeconds) : epochSeconds_(epochSeconds) {}

void VirtualClock::onSleep(std::function<void(std::uint32_t)> hook) {
    std::lock_guard lock(mutex_);
    sleepHook_ = std::move(hook);
}

void VirtualClock::sleepMs(std::uint32_t milliseconds) {
    std::function<void(std::uint32_t)> hook;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the hook runs without the lock and may call sleeps() or sleepCount(); it
        // sees the clock before this sleep is added.
        hook = sleepHook_;
    }
    if (hook) {
        hook(milliseconds);
    }
    std::lock_guard lock(mutex_);
    nowUs_.fetch_add(std::uint64_t{milliseconds} * 1000);
    sleeps_.push_back(milliseconds);
}

std::uint64_t VirtualClock::performanceCounter() {
    return nowUs_.load();
}

platform::LocalTime VirtualClock::localTime() {
    // Read once, so seconds and milliseconds belong together: 61500 ms after 09:00:00 shows
    // 09:01:01.500.
    const std::uint64_t ms = elapsedMs();
    return CivilTime(epochSeconds_ + static_cast<std::int64_t>(ms / 1000),
                     static_cast<int>(ms % 1000));
}

void VirtualClock::elapse(std::uint32_t milliseconds) {
    advanceMs(milliseconds);
}

void VirtualClock::advanceMs(std::uint64_t milliseconds) {
    if (milliseconds != 0) {
        nowUs_.fetch_add(milliseconds * 1000);
    }
}

std::uint64_t VirtualClock::elapsedMs() const {
    return nowUs_.load() / 1000;
}

std::vector<std::uint32_t> VirtualClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

std::size_t VirtualClock::sleepCount() const {
    std::lock_guard lock(mutex_);
    return sleeps_.size();
}

std::size_t VirtualClock::sleepCount(std::uint32_t milliseconds) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto sleep : sleeps_) {
        count += sleep == milliseconds ? 1 : 0;
    }
    return count;
}

// Forgets the records only; the time they added stays on the clock.
void VirtualClock::clearSleeps() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
}

// Zero, a negative scale or NaN becomes 1.0, since sleepMs() divides by it.
ScaledClock::ScaledClock(double scale)
    : scale_(scale > 0 ? scale : 1.0),
      start_(std::chrono::steady_clock::now()),
      startWall_(std::time(nullptr)) {}

void ScaledClock::sleepMs(std::uint32_t milliseconds) {
    // The duration is fractional, so short sleeps are not rounded away: 5 ms at scale 100 lasts
    // 0.05 ms.
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds / scale_));
}

std::uint64_t ScaledClock::performanceCounter() {
    return static_cast<std::uint64_t>(static_cast<double>(MicrosecondsSince(start_)) * scale_);
}

platform::LocalTime ScaledClock::localTime() {
    // The scaled time is added to the start: at scale 100, 2.5 real seconds show as 250 seconds
    // later.
    const std::uint64_t ms = performanceCounter() / 1000;
    return SystemLocalTime(startWall_ + static_cast<std::time_t>(ms / 1000),
                           static_cast<int>(ms % 1000));
}

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

void RealClock::sleepMs(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t RealClock::performanceCounter() {
    return MicrosecondsSince(start_);
}

platform::LocalTime RealClock::localTime() {
    // Follows the system clock, so it can jump when that is set, while performanceCounter() does
    // not.
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    return SystemLocalTime(std::chrono::system_clock::to_time_t(now),
                           static_cast<int>(ms.count() % 1000));
}

std::unique_ptr<SimClock> MakeClock(const ClockChoice& choice) {
    switch (choice.kind) {
        case ClockKind::Virtual:
            return std::make_unique<VirtualClock>();
        case ClockKind::Scaled:
            return std::make_unique<ScaledClock>(choice.scale);
        case ClockKind::Real:
            return std::make_unique<RealClock>();
    }
    // Reached only by a kind outside the enumerators, which gets the virtual clock.
    return std::make_unique<VirtualClock>();
}

}  // namespace sim
