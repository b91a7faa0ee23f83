// The restart barrier on simulated bridges that drop off the bus when told
// to restart and come back after the time their world gives them.
#include "station/restart_barrier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/device_enumeration.h"
#include "platform/sim/sim_faults.h"
#include "records/fixed_text.h"
#include "records/run_locks.h"
#include "tests/station/port_world.h"
#include "tests/support/thread_gate.h"

namespace {

using port_test::Bridge;
using port_test::PortResetLockFree;
using port_test::PortWorld;
using port_test::Root;
using Sleeps = std::vector<std::uint32_t>;

constexpr std::uint32_t kAway = 600000;  // RestartMs of a bridge that never comes back in time

std::size_t RestartCount(sim::SimBridge& bridge) {
    std::size_t count = 0;
    for (const auto& command : bridge.commandLog()) {
        count += command.opcode() == 0xFF && command.cdb[1] == 0x04 && command.cdb[2] == 0x26;
    }
    return count;
}

// The 1-based position of the bridge's disk in the shared table.
std::uint32_t PositionInTable(const std::string& path) {
    return bridge::BridgeDevices.Read([&path](const records::BridgeDeviceTable& table) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (path == table[i].path()) {
                return static_cast<std::uint32_t>(i + 1);
            }
        }
        return std::uint32_t{0};
    });
}

void ExpectCountersBalanced() {
    EXPECT_EQ(records::ResetBarrierCount.load(), records::ActivePortCount.load());
}

TEST(RestartBarrierTest, FindsTheBridgeAgainAndSleepsOnlyWithoutTheLock) {
    PortWorld world(Root(4) + Bridge("b1", "root:1") + Bridge("b2", "root:2") +
                    Bridge("b3", "root:3"));
    world.scanAndTieUp(3);
    const std::int32_t port = world.portOf("b2");
    ASSERT_GE(port, 0);
    int heldDuringSleep = 0;
    world.clock().onSleep([&](std::uint32_t) { heldDuringSleep += PortResetLockFree() ? 0 : 1; });

    bool failed = false;
    EXPECT_TRUE(station::RunRestartBarrier(port, 30, station::VendorRestart, failed));

    EXPECT_FALSE(failed);
    EXPECT_EQ(heldDuringSleep, 0);
    EXPECT_EQ(RestartCount(world.bridge("b2")), 1u);
    const auto record = PortWorld::record(port);
    EXPECT_EQ(record.refound, 1);
    EXPECT_EQ(record.chipType, 4);
    EXPECT_EQ(records::FieldText(record.devicePath), world.diskPath("b2"));
    EXPECT_GT(record.capacityMB, 0);
    // Restart at 0 ms, back at 2000: the first attempt (1500 ms) finds an
    // empty hub port, the second one the disk, a second per disk examined.
    Sleeps expected = {500, 1000, 1000};
    expected.insert(expected.end(), PositionInTable(world.diskPath("b2")), 1000);
    EXPECT_EQ(world.virtualClock().sleeps(), expected);
    ExpectCountersBalanced();
}

struct AttemptCase {
    std::int32_t resetWait;
    std::uint32_t restartMs;
    bool refound;
    Sleeps sleeps;
};

class RestartAttemptsTest : public testing::TestWithParam<AttemptCase> {};

TEST_P(RestartAttemptsTest, MakesAtLeastOneAttemptAndAtMostResetWait) {
    const auto& param = GetParam();
    PortWorld world(Root(2) +
                    Bridge("b1", "root:1", "RestartMs=" + std::to_string(param.restartMs) + "\n"));
    world.scanAndTieUp(1);
    bool failed = false;

    EXPECT_EQ(station::RunRestartBarrier(world.portOf("b1"), param.resetWait,
                                         station::VendorRestart, failed),
              param.refound);

    EXPECT_EQ(failed, !param.refound);
    EXPECT_EQ(PortWorld::record(world.portOf("b1")).refound, param.refound ? 1 : 0);
    EXPECT_EQ(world.virtualClock().sleeps(), param.sleeps);
    ExpectCountersBalanced();
}

INSTANTIATE_TEST_SUITE_P(Attempts, RestartAttemptsTest,
                         testing::Values(AttemptCase{1, 2000, false, {500, 1000}},
                                         AttemptCase{0, 2000, false, {500, 1000}},
                                         AttemptCase{-5, 2000, false, {500, 1000}},
                                         AttemptCase{
                                             4, kAway, false, {500, 1000, 1000, 1000, 1000}},
                                         AttemptCase{1, 100, true, {500, 1000, 1000}},
                                         AttemptCase{30, 2000, true, {500, 1000, 1000, 1000}}),
                         [](const testing::TestParamInfo<AttemptCase>& info) {
                             return "Wait" + std::to_string(info.index) +
                                    (info.param.refound ? "Found" : "Lost");
                         });

TEST(RestartBarrierTest, ABridgeBackOnAnotherHubPortIsNotFound) {
    // b1 and "b1 moved" are one USB device (same IDs and serial), with a new
    // disk path; the moved one shows up only when b1 restarts.
    PortWorld world(Root(4) + Bridge("b1", "root:1") +
                    Bridge("moved", "root:3", "Serial=SN-b1\nMasterSerial=MOVED01\n"));
    world.bridge("moved").vanish();
    world.scanAndTieUp(1);
    const std::int32_t port = world.portOf("b1");
    ASSERT_GE(port, 0);
    const auto restartElsewhere = [&](const char*) {
        world.bridge("b1").vanish();
        world.bridge("moved").reappear();
    };
    bool failed = false;

    EXPECT_FALSE(station::RunRestartBarrier(port, 3, restartElsewhere, failed));

    EXPECT_TRUE(failed);
    EXPECT_EQ(PortWorld::record(port).refound, 0);
    // The enumeration did see the moved disk; only the hub port ruled it out.
    EXPECT_GT(PositionInTable(world.diskPath("moved")), 0u);
    ExpectCountersBalanced();
}

TEST(RestartBarrierTest, ABridgeBackWithAnUnrecognisedChipFails) {
    PortWorld world(Root(2) + Bridge("b1", "root:1"));
    world.scanAndTieUp(1);
    const std::int32_t port = world.portOf("b1");
    // INQUIRY is how this bridge names its chip.
    world.bridge("b1").faults().add(sim::FaultRule::On(0x12).always().checkCondition());
    bool failed = false;

    EXPECT_FALSE(station::RunRestartBarrier(port, 30, station::VendorRestart, failed));

    EXPECT_TRUE(failed);
    const auto record = PortWorld::record(port);
    EXPECT_EQ(record.refound, 0);
    EXPECT_EQ(record.chipType, 0);
    // Found at its hub port, so the record already points at it.
    EXPECT_EQ(records::FieldText(record.devicePath), world.diskPath("b1"));
    // 30 attempts; the first finds the hub port still empty, the others one disk.
    EXPECT_EQ(world.virtualClock().sleepCount(1000), 30u + 29u);
    ExpectCountersBalanced();
}

TEST(RestartBarrierTest, APortThatFailedBeforeStaysFailedWhenFound) {
    PortWorld world(Root(2) + Bridge("b1", "root:1"));
    world.scanAndTieUp(1);
    bool failed = true;

    EXPECT_TRUE(station::RunRestartBarrier(world.portOf("b1"), 30, station::VendorRestart, failed));
    EXPECT_TRUE(failed);
}

// Which test thread is running; the clock hook reads it.
thread_local std::string tThreadName;

class EventLog {
  public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

TEST(RestartBarrierTest, TwoPortsRestartOneAfterTheOtherAndLeaveTogether) {
    // b3 takes no part: a port that never restarts is never waited for.
    PortWorld world(Root(4) + Bridge("b1", "root:1") +
                    Bridge("b2", "root:2", "RestartMs=" + std::to_string(kAway) + "\n") +
                    Bridge("b3", "root:3"));
    world.scanAndTieUp(3);
    EventLog log;
    support::Count restartsBegun;
    support::Count restarted;
    std::atomic<int> restarting{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> unlocked{0};
    const station::RestartCommand restart = [&](const char* path) {
        overlaps += restarting.fetch_add(1) != 0;
        unlocked += PortResetLockFree() ? 1 : 0;
        // Room for the other port's restart to begin, which only a faulty
        // lock lets it do.
        restartsBegun.add();
        restartsBegun.waitFor(2, support::kHeldOffWindow);
        station::VendorRestart(path);
        restarting.fetch_sub(1);
        restarted.add();
    };
    // The restarts overlap: b1 makes its first attempt only once b2 has
    // restarted too. b2 makes its three attempts only once b1 has found its
    // device and stands at the barrier, so b1 would leave first without it.
    world.clock().onSleep([&](std::uint32_t milliseconds) {
        if (milliseconds != station::kBeforeAttemptMs) {
            return;
        }
        if (tThreadName == "b1") {
            restarted.waitFor(2);
        } else if (tThreadName == "b2") {
            restarted.waitFor(2);
            std::unique_lock<std::mutex> hold(records::PortResetLock);
            records::ResetBarrierChanged.wait_for(hold, support::kHandOverBound, [] {
                return records::ResetBarrierCount.load() == 2;  // b1 back at the barrier
            });
            hold.unlock();
            log.add("b2 attempt");
        }
    });
    bool found1 = false;
    bool found2 = true;
    const auto run = [&](const std::string& name, bool& found) {
        tThreadName = name;
        bool failed = false;
        found = station::RunRestartBarrier(world.portOf(name), 3, restart, failed);
        log.add(name + " out");
    };

    std::thread first(run, "b1", std::ref(found1));
    std::thread second(run, "b2", std::ref(found2));
    first.join();
    second.join();

    EXPECT_TRUE(found1);
    EXPECT_FALSE(found2);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(unlocked.load(), 0);
    EXPECT_EQ(RestartCount(world.bridge("b1")), 1u);
    EXPECT_EQ(RestartCount(world.bridge("b2")), 1u);
    EXPECT_EQ(RestartCount(world.bridge("b3")), 0u);
    const auto events = log.events();
    const auto b1Out = std::find(events.begin(), events.end(), "b1 out");
    ASSERT_NE(b1Out, events.end());
    EXPECT_EQ(std::count(events.begin(), b1Out, "b2 attempt"), 3);
    ExpectCountersBalanced();
}

}  // namespace
