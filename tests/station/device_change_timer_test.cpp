/*
 * Checks the timer that turns a burst of device changes into one scan. The caller passes the time
 * in milliseconds, so the tests run without waiting. OnDeviceChange starts the wait anew for a
 * disk event while the station is not busy, 1500 ms after an arrival and 200 ms after a removal,
 * and also says whether to hide the result window. TakeDue returns true once the wait is over and
 * disarms the timer, so one wait gives one scan.
 */
#include "station/device_change_timer.h"

#include <gtest/gtest.h>

namespace {

using platform::DeviceChange;
using platform::DeviceEvent;
using station::DeviceChangeTimer;

DeviceEvent DiskEvent(DeviceChange change) {
    return {change, platform::InterfaceClass::Disk, "disk-path"};
}
// Carries no interface class and no path. Such an event can hide the result window but does not
// start a wait.
DeviceEvent VolumeEvent(DeviceChange change) {
    return {change, std::nullopt, ""};
}

TEST(DeviceChangeTimer, ABurstOfArrivalsEndsInOneScanAfterTheLast) {
    DeviceChangeTimer timer;
    // Each arrival replaces the deadline of the one before: 2500, then 2900, then 3700. Only the
    // last counts, so 3699 is still too early.
    for (const std::uint64_t at : {1000u, 1400u, 2200u}) {
        const auto reaction = timer.OnDeviceChange(DiskEvent(DeviceChange::Arrival), false, 0, at);
        EXPECT_TRUE(reaction.armed);
        EXPECT_TRUE(reaction.hideResultWindow);
    }
    EXPECT_FALSE(timer.TakeDue(2200 + station::kArrivalRescanMs - 1));
    // Asking too early must not use up the wait.
    EXPECT_TRUE(timer.Armed());
    EXPECT_TRUE(timer.TakeDue(2200 + station::kArrivalRescanMs));
    EXPECT_FALSE(timer.Armed());
    EXPECT_FALSE(timer.TakeDue(99999)) << "one-shot";
}

TEST(DeviceChangeTimer, TheLastEventDecidesTheWait) {
    DeviceChangeTimer timer;
    timer.OnDeviceChange(DiskEvent(DeviceChange::Arrival), false, 0, 0);
    // The deadline moves from 1500 forward to 300, since the newest event wins even when it
    // shortens the wait.
    timer.OnDeviceChange(DiskEvent(DeviceChange::Removal), false, 0, 100);
    EXPECT_FALSE(timer.TakeDue(299));
    EXPECT_TRUE(timer.TakeDue(300)) << "a removal shortens the wait to 200 ms";

    timer.OnDeviceChange(DiskEvent(DeviceChange::Removal), false, 0, 1000);
    // The other way round, the removal due at 1200 is put off to 2600 by the arrival.
    timer.OnDeviceChange(DiskEvent(DeviceChange::Arrival), false, 0, 1100);
    EXPECT_FALSE(timer.TakeDue(1200));
    EXPECT_FALSE(timer.TakeDue(2599));
    EXPECT_TRUE(timer.TakeDue(2600));

    timer.OnDeviceChange(DiskEvent(DeviceChange::Arrival), false, 0, 5000);
    // Drops the wait that would have ended at 6500, so even a much later call finds nothing due.
    timer.Disarm();
    EXPECT_FALSE(timer.TakeDue(9000));
}

// hides and arms are separate answers, because neither follows from the other: a busy station may
// hide the window without starting a wait, and a removal with safe removal on starts one without
// hiding.
struct ChangeCase {
    const char* name;
    DeviceEvent event;
    bool busy;
    std::int32_t mpSafeRemove;
    bool hides;
    bool arms;
};

// An arrival hides the window in each case, a removal only while mpSafeRemove is 0. Being busy or
// getting a volume event does not change that, but either one keeps the timer from being armed.
TEST(DeviceChangeTimer, TheResultWindowHidesBeforeTheOtherRules) {
    const ChangeCase cases[] = {
        {"arrival", DiskEvent(DeviceChange::Arrival), false, 0, true, true},
        {"arrival, safe removal on", DiskEvent(DeviceChange::Arrival), false, 1, true, true},
        {"removal", DiskEvent(DeviceChange::Removal), false, 0, true, true},
        {"removal, safe removal on", DiskEvent(DeviceChange::Removal), false, 1, false, true},
        {"arrival while busy", DiskEvent(DeviceChange::Arrival), true, 0, true, false},
        {"removal while busy", DiskEvent(DeviceChange::Removal), true, 0, true, false},
        {"removal while busy, safe removal on", DiskEvent(DeviceChange::Removal), true, 1, false,
         false},
        {"volume arrival", VolumeEvent(DeviceChange::Arrival), false, 0, true, false},
        {"volume removal", VolumeEvent(DeviceChange::Removal), false, 0, true, false},
        {"volume removal, safe removal on", VolumeEvent(DeviceChange::Removal), false, 1, false,
         false},
    };
    for (const ChangeCase& c : cases) {
        DeviceChangeTimer timer;
        const auto reaction = timer.OnDeviceChange(c.event, c.busy, c.mpSafeRemove, 0);
        EXPECT_EQ(reaction.hideResultWindow, c.hides) << c.name;
        EXPECT_EQ(reaction.armed, c.arms) << c.name;
        EXPECT_EQ(timer.Armed(), c.arms) << c.name;
        // 1500 ms is enough for both waits, so the result depends only on whether the event armed
        // the timer.
        EXPECT_EQ(timer.TakeDue(station::kArrivalRescanMs), c.arms) << c.name;
    }
}

// The deadline stays at 1500. Had the busy removal counted, it would be 300, and with the volume
// removal 400, so the call at 1499 would already return true.
TEST(DeviceChangeTimer, EventsThatDoNotArmLeaveARunningWaitAlone) {
    DeviceChangeTimer timer;
    timer.OnDeviceChange(DiskEvent(DeviceChange::Arrival), false, 0, 0);
    timer.OnDeviceChange(DiskEvent(DeviceChange::Removal), true, 0, 100);
    timer.OnDeviceChange(VolumeEvent(DeviceChange::Removal), false, 0, 200);
    EXPECT_FALSE(timer.TakeDue(1499));
    EXPECT_TRUE(timer.TakeDue(1500));
}

}  // namespace
