/*
 * Checks how simulated time moves and how calendar time is derived from it. On the virtual clock a
 * sleep advances the counter and is recorded, while elapse() advances the counter alone, so a test
 * can tell waits from time the world spends. The scaled clock really waits, but for a fraction of
 * the time asked.
 */
#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(VirtualClock, SleepsReturnAtOnceAndAdvanceTheClock) {
    sim::VirtualClock clock;
    const auto start = clock.nowMs();
    for (int i = 0; i < 5; ++i) {
        clock.sleepMs(300);
    }
    clock.sleepMs(10);
    EXPECT_EQ(clock.nowMs() - start, 1510u);
    EXPECT_EQ(clock.sleepCount(), 6u);
    EXPECT_EQ(clock.sleepCount(300), 5u);
    EXPECT_EQ(clock.sleeps().back(), 10u);
}

TEST(VirtualClock, TimeThatElapsesInTheWorldIsNoSleep) {
    sim::VirtualClock clock;
    clock.elapse(4000);
    EXPECT_EQ(clock.elapsedMs(), 4000u);
    EXPECT_EQ(clock.sleepCount(), 0u);
}

TEST(VirtualClock, CountsEverySleepOfManyThreads) {
    sim::VirtualClock clock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) clock.sleepMs(1);
        });
    }
    for (auto& thread : threads) thread.join();
    // An unguarded counter would lose updates between the eight threads and fall short of 8 x
    // 1000.
    EXPECT_EQ(clock.sleepCount(1), 8000u);
    EXPECT_EQ(clock.elapsedMs(), 8000u);
}

TEST(VirtualClock, LocalTimeRunsFromItsEpoch) {
    sim::VirtualClock clock;  // 2024-03-04 09:00:00, a Monday
    // One day, 3 h 25 min and 7.25 s past Monday 09:00 is Tuesday 12:25:07.250; weekdays count
    // from Sunday as 0.
    clock.advanceMs((24 * 3600 + 3 * 3600 + 25 * 60 + 7) * 1000ull + 250);
    const auto time = clock.localTime();
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.month, 3);
    EXPECT_EQ(time.day, 5);
    EXPECT_EQ(time.dayOfWeek, 2);
    EXPECT_EQ(time.hour, 12);
    EXPECT_EQ(time.minute, 25);
    EXPECT_EQ(time.second, 7);
    EXPECT_EQ(time.millisecond, 250);
}

TEST(CivilTime, CrossesLeapDaysAndYears) {
    const auto leap = sim::CivilTime(951782400, 0);  // 2000-02-29 00:00:00, a Tuesday
    EXPECT_EQ(leap.year, 2000);
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 29);
    EXPECT_EQ(leap.dayOfWeek, 2);
    const auto newYear = sim::CivilTime(1704067199, 999);  // 2023-12-31 23:59:59
    EXPECT_EQ(newYear.year, 2023);
    EXPECT_EQ(newYear.month, 12);
    EXPECT_EQ(newYear.day, 31);
    EXPECT_EQ(newYear.second, 59);
}

TEST(ScaledClock, RunsItsCounterFasterByItsFactor) {
    sim::ScaledClock clock(1000);
    const auto start = clock.nowMs();
    clock.sleepMs(2000);  // two real milliseconds
    // A lower bound alone, since a real sleep may last longer than asked.
    EXPECT_GE(clock.nowMs() - start, 2000u);
}

}  // namespace
