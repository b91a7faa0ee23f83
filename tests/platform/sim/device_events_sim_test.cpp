// The simulated world raises the arrival and removal of a bridge's interfaces
// as a real system would: when it is unplugged, plugged back, restarted, or
// when the world file's timed events come due, with the paths the device tree
// shows, one callback at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_events.h"
#include "platform/sim/world_loader.h"
#include "sim_world_fixture.h"

namespace {

using platform::DeviceChange;
using platform::InterfaceClass;

// Has to equal the RestartMs of b1 in kWorld, which is written there as plain text.
constexpr std::uint32_t kRestartMs = 1500;
const std::vector<std::uint8_t> kRestartCdb = {0xFF, 0x04, 0x26, 'Q', 'Z', 0, 0, 0, 0, 0, 0, 0};

// b1 shows a disk; b2 a disk and an optical drive.
const std::string kWorld =
    "[root r1]\nKind=root_hub30\nPorts=4\n"
    "[bridge b1]\nAttach=r1:1\nChipType=4\nSerial=SN-b1\nMasterType=ATA\nRestartMs=1500\n"
    "[bridge b2]\nAttach=r1:2\nChipType=4\nSerial=SN-b2\nMasterType=ATA\nSlaveType=ATAPI\n"
    "Interfaces=disk cdrom\n";

// A copy of what an event carried, kept after the callback has returned. The defaulted comparison
// lets whole lists of events be checked at once, order included.
struct Seen {
    DeviceChange change;
    std::optional<InterfaceClass> cls;
    std::string path;
    bool operator==(const Seen&) const = default;
};

// Lets a failed expectation print the events in readable form; an event without an interface class
// shows as -1.
std::ostream& operator<<(std::ostream& os, const Seen& seen) {
    return os << (seen.change == DeviceChange::Arrival ? "arrival " : "removal ")
              << (seen.cls ? static_cast<int>(*seen.cls) : -1) << " " << seen.path;
}

Seen Removal(InterfaceClass cls, std::string path) {
    return {DeviceChange::Removal, cls, std::move(path)};
}
Seen Arrival(InterfaceClass cls, std::string path) {
    return {DeviceChange::Arrival, cls, std::move(path)};
}

// The fixture listens from the start of the world and collects events in seen_; a test changes the
// world and then compares taken() with the exact list it expects. Moving the clock raises nothing
// by itself: a due change is raised when something looks at the world, such as pumpDeviceEvents,
// poll or a device listing.
class DeviceEventsTest : public sim_test::SimWorldTest {
  protected:
    void SetUp() override { StartWith(kWorld); }
    void StartWith(const std::string& text) {
        auto parsed = sim::ParseWorld(text, "events.ini");
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        subscription_.reset();  // it ends with the world it listens to
        Start(std::move(*parsed.spec));
        // Subscribed after Start, so the list holds what changes from then on and not the bridges
        // present at the start.
        subscription_ = platform::current().deviceEvents().subscribe(
            [this](const platform::DeviceEvent& event) {
                // Changes can be made on other threads, as CallbacksNeverRunAtOnce does, and the
                // callback then runs there while the test reads the list.
                std::lock_guard lock(mutex_);
                seen_.push_back({event.change, event.interfaceClass, event.path});
            });
    }
    void TearDown() override {
        // Ended before the base class takes the world down; the callback also holds this fixture's
        // pointer.
        subscription_.reset();
        SimWorldTest::TearDown();
    }

    // What arrived since the last call.
    std::vector<Seen> taken() {
        // Empties the list as it hands it over, so a later check sees new events alone. It does
        // not look at the world, so a due but unnoticed change is missing from the result.
        std::lock_guard lock(mutex_);
        return std::exchange(seen_, {});
    }
    std::string disk(const std::string& name) {
        return world().interfacePathOf(name, sim::InterfaceKind::Disk);
    }
    std::string cdrom(const std::string& name) {
        return world().interfacePathOf(name, sim::InterfaceKind::Cdrom);
    }
    // Asks for the disk interfaces only. The listing is itself a look at the world and can raise a
    // timed change that has come due.
    bool listed(const std::string& path) {
        const auto all =
            platform::current().deviceTree().listInterfaces(InterfaceClass::Disk).value();
        return std::find(all.begin(), all.end(), path) != all.end();
    }

    // Guards seen_.
    std::mutex mutex_;
    std::vector<Seen> seen_;
    // Declared last and so destroyed first: the callback cannot run on a list or mutex that is
    // already gone.
    platform::DeviceEventSubscription subscription_;
};

TEST_F(DeviceEventsTest, UnplugAndPlugRaiseEveryInterfaceWithItsPathOfTheMoment) {
    // The removals must carry the paths from before the unplug, so they are noted down first.
    const std::string oldDisk = disk("b2");
    const std::string oldCdrom = cdrom("b2");
    world().unplug("b2");
    EXPECT_EQ(taken(), (std::vector{Removal(InterfaceClass::Disk, oldDisk),
                                    Removal(InterfaceClass::Cdrom, oldCdrom)}));
    EXPECT_FALSE(listed(oldDisk));

    // Unplugged, nothing brings it back but the plug; and nothing is raised.
    bridge("b2").reappear();
    bridge("b2").vanishFor(10);
    // Well past the ten milliseconds of vanishFor, which would otherwise have brought the bridge
    // back.
    clock().advanceMs(100);
    world().pumpDeviceEvents();
    EXPECT_FALSE(bridge("b2").present());
    world().unplug("b2");
    EXPECT_TRUE(taken().empty());

    world().plug("b2");
    // Plugging in gives the bridge a new path, so the arrivals carry other paths than the removals
    // did.
    const std::string newDisk = disk("b2");
    EXPECT_NE(newDisk, oldDisk);
    EXPECT_TRUE(listed(newDisk));
    EXPECT_EQ(taken(), (std::vector{Arrival(InterfaceClass::Disk, newDisk),
                                    Arrival(InterfaceClass::Cdrom, cdrom("b2"))}));
    world().plug("b2");
    EXPECT_TRUE(taken().empty()) << "plugging a present bridge changes nothing";
}

TEST_F(DeviceEventsTest, ARestartRaisesItsRemovalAtOnceAndItsArrivalWhenNoticed) {
    const std::string first = disk("b1");
    ASSERT_EQ(in(first, kRestartCdb, 0).scsiStatus, sim::kStatusGood);
    EXPECT_EQ(taken(), std::vector{Removal(InterfaceClass::Disk, first)});

    clock().advanceMs(kRestartMs);
    EXPECT_TRUE(taken().empty()) << "nothing looked at the bridge yet";
    // This is the look that notices the end of the restart. The new path is asked for after it.
    world().pumpDeviceEvents();
    const std::string second = disk("b1");
    EXPECT_NE(second, first);
    EXPECT_EQ(taken(), std::vector{Arrival(InterfaceClass::Disk, second)});
    EXPECT_TRUE(listed(second));
}

TEST_F(DeviceEventsTest, FaultsAndReappearRaiseTheirChanges) {
    const std::string path = disk("b1");
    bridge("b1").faults().add(sim::FaultRule::On(0x12).vanish());
    // The bridge goes away during the command, so the call itself fails instead of returning a
    // SCSI status.
    EXPECT_FALSE(in(path, {0x12, 0, 0, 0, 36, 0}, 36).call.ok);
    bridge("b1").vanish();  // already gone: nothing more
    // Reappearing keeps the old path, unlike a plug or a restart, so both events name the same
    // one.
    bridge("b1").reappear();
    EXPECT_EQ(taken(), (std::vector{Removal(InterfaceClass::Disk, path),
                                    Arrival(InterfaceClass::Disk, path)}));
}

TEST_F(DeviceEventsTest, AnEndedSubscriptionHearsNothingMore) {
    int calls = 0;
    // A second subscriber next to the fixture's. b1 has one interface, so each change is one call.
    auto counted = platform::current().deviceEvents().subscribe(
        [&](const platform::DeviceEvent&) { ++calls; });
    world().unplug("b1");
    EXPECT_EQ(calls, 1);
    counted.reset();
    EXPECT_FALSE(counted.active());
    world().plug("b1");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(taken().size(), 2u) << "the other subscriber still hears both";
}

TEST_F(DeviceEventsTest, ACallbackMayEndItsOwnSubscription) {
    // Declared before the subscription is made, so the callback can reach it and end it from
    // inside.
    platform::DeviceEventSubscription once;
    int calls = 0;
    once = platform::current().deviceEvents().subscribe([&](const platform::DeviceEvent&) {
        ++calls;
        once.reset();
    });
    world().unplug("b2");  // two interfaces: two events
    EXPECT_EQ(calls, 1);
}

// Thread A's callback holds on until thread B has made b2 vanish: B's event
// must wait for A's callback and come after it, never beside it.
TEST_F(DeviceEventsTest, CallbacksNeverRunAtOnce) {
    // Counts the callbacks running now: one that finds it above zero on entry has met another.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // Two latches fix the order: B starts its change once A's callback is running, and A's
    // callback leaves once B's vanish() has returned. That call must therefore not wait for its
    // own event to be delivered, or both threads would wait for each other for good.
    std::latch aInside(1);
    std::latch bDone(1);
    std::atomic<bool> first{true};
    // Has no lock of its own: it relies on callbacks coming one after the other.
    std::vector<std::thread::id> threads;
    auto watcher = platform::current().deviceEvents().subscribe([&](const platform::DeviceEvent&) {
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        threads.push_back(std::this_thread::get_id());
        // Holds up the first callback alone; those for b2 run straight through.
        if (first.exchange(false)) {
            aInside.count_down();
            bDone.wait();
        }
        inside.fetch_sub(1);
    });
    std::thread a([&] { bridge("b1").vanish(); });
    std::thread b([&] {
        aInside.wait();
        bridge("b2").vanish();
        bDone.count_down();
    });
    a.join();
    b.join();
    EXPECT_FALSE(overlapped);
    // One event for b1's disk and two for b2's disk and optical drive.
    ASSERT_EQ(threads.size(), 3u);
    const auto events = taken();
    ASSERT_EQ(events.size(), 3u);
    // A's event comes first. A bridge that is gone can still be asked for its path.
    EXPECT_EQ(events[0].path, world().interfacePathOf("b1", sim::InterfaceKind::Disk));
}

// The world file's timed events, noticed whenever the world is looked at.
TEST_F(DeviceEventsTest, TimedUnplugAndPlugComeDueInTimeOrder) {
    StartWith(kWorld +
              "[bridge b3]\nAttach=r1:3\nChipType=4\nSerial=SN-b3\nMasterType=ATA\nPlugAtMs=500\n"
              "[bridge b4]\nAttach=r1:4\nChipType=4\nSerial=SN-b4\nMasterType=ATA\n"
              "UnplugAtMs=1000\nPlugAtMs=3000\n");
    EXPECT_FALSE(bridge("b3").present()) << "plugged in only later";
    const std::string b4First = disk("b4");

    // One millisecond short of b3's time; the next step lands on 500 exactly, which already counts
    // as due.
    clock().advanceMs(499);
    world().pumpDeviceEvents();
    EXPECT_TRUE(taken().empty());
    clock().advanceMs(1);
    world().pumpDeviceEvents();
    EXPECT_EQ(taken(), std::vector{Arrival(InterfaceClass::Disk, disk("b3"))});

    // Both of b4's times pass unseen: the pump raises them in order.
    clock().advanceMs(5000);
    world().pumpDeviceEvents();
    // The clock stands at 5500, past both 1000 and 3000. The bridge is back under a new path, so
    // the removal has to carry the one noted at the start.
    const std::string b4Second = disk("b4");
    EXPECT_NE(b4Second, b4First);
    EXPECT_EQ(taken(), (std::vector{Removal(InterfaceClass::Disk, b4First),
                                    Arrival(InterfaceClass::Disk, b4Second)}));
    EXPECT_TRUE(listed(b4Second));
}

TEST_F(DeviceEventsTest, ATimedUnplugIsNoticedByAnyLook) {
    StartWith(kWorld +
              "[bridge b4]\nAttach=r1:4\nChipType=4\nSerial=SN-b4\nMasterType=ATA\n"
              "UnplugAtMs=1000\n");
    const std::string path = disk("b4");
    clock().advanceMs(1000);
    // No pump here: the listing notices the unplug, leaves the disk out and raises the removal.
    EXPECT_FALSE(listed(path));
    EXPECT_EQ(taken(), std::vector{Removal(InterfaceClass::Disk, path)});
    clock().advanceMs(100000);
    world().pumpDeviceEvents();
    EXPECT_TRUE(taken().empty()) << "no plug time: it stays out";
}

// The window's tick polls the seam: on the virtual clock that is the look
// that notices a timed change.
TEST_F(DeviceEventsTest, PollDeliversATimedUnplugOnceTheClockHasPassedIt) {
    StartWith(kWorld +
              "[bridge b4]\nAttach=r1:4\nChipType=4\nSerial=SN-b4\nMasterType=ATA\n"
              "UnplugAtMs=1000\n");
    const std::string path = disk("b4");
    platform::DeviceEvents& events = platform::current().deviceEvents();
    clock().advanceMs(999);
    events.poll();
    EXPECT_TRUE(taken().empty());
    clock().advanceMs(1);
    // taken() reads the collected list and is no look, so the unplug that is now due stays
    // unnoticed until the poll.
    EXPECT_TRUE(taken().empty()) << "nothing looked at the bridge yet";
    events.poll();
    EXPECT_EQ(taken(), std::vector{Removal(InterfaceClass::Disk, path)});
    events.poll();
    EXPECT_TRUE(taken().empty()) << "delivered once";
}

struct BadKeys {
    std::string keys;
    std::string error;  // a part of the message
};

class DeviceEventKeysTest : public ::testing::TestWithParam<BadKeys> {};

TEST_P(DeviceEventKeysTest, NamesFileLineSectionAndKey) {
    const auto result = sim::ParseWorld(
        "[root r1]\nPorts=4\n[bridge b1]\nAttach=r1:1\n" + GetParam().keys, "bad.ini");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find(GetParam().error), std::string::npos) << result.error;
}

// Covers a word and a negative number as times, a plug time equal to the unplug time, a key given
// twice and an unknown key. Equal times are refused because the plug has to come later.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceEventKeysTest,
    ::testing::Values(BadKeys{"UnplugAtMs=soon\n", "bad.ini:5: [bridge b1] UnplugAtMs: \"soon\""},
                      BadKeys{"PlugAtMs=-5\n", "bad.ini:5: [bridge b1] PlugAtMs: \"-5\""},
                      BadKeys{"UnplugAtMs=2000\nPlugAtMs=2000\n",
                              "[bridge b1] PlugAtMs: 2000 is not later than UnplugAtMs 2000"},
                      BadKeys{"PlugAtMs=1\nPlugAtMs=2\n", "bad.ini:6: [bridge b1] PlugAtMs"},
                      BadKeys{"UnplugAtSec=1\n", "[bridge b1] UnplugAtSec"}));

}  // namespace
