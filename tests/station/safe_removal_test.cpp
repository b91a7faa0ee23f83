// Safe removal on simulated bridges: each veto plan a bridge may have, the
// attempts and waits it costs on the virtual clock, and the ports removed
// side by side.
#include "station/safe_removal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "records/port_record.h"
#include "records/production_settings.h"
#include "records/run_locks.h"
#include "station/device_refresh.h"
#include "tests/station/run_station.h"
#include "tests/support/sim_world.h"
#include "tests/support/world_text.h"

namespace {

using run_test::BridgeName;
using sim::RemovalRequest;

// One simulated station with its removal. The constructor already refreshes, so the port records
// exist before a test starts. RemoveAll creates the SafeRemoval, so removal() may be used only
// after it.
class RemovalWorld {
  public:
    explicit RemovalWorld(const std::string& bridges)
        : sim_(support::ParseWorldText(support::WorldSection("removal") + bridges, "removal-test"),
               support::Boxes::Recorded) {
        Refresh();
    }

    // The port records as a refresh finds them; no wait of its own counted.
    void Refresh() {
        // Settings and memory are new on each call, so a second refresh takes nothing over from
        // the first through them.
        records::ProductionSettings settings;
        station::RefreshMemory memory;
        (void)station::RefreshDevices(settings, {}, memory);
        // The tests count sleeps to count retries, so those of the refresh are dropped here.
        sim_.clock().clearSleeps();
    }

    // Removes the recognised ports and waits for every thread.
    void RemoveAll(std::int32_t wanted = records::ActivePortCount) {
        // The default for wanted is evaluated at each call, so it is the port count of the latest
        // refresh.
        removal_.emplace(records::PortRecords.SnapshotAll(), wanted, [this] { ++wakeUps; });
        removal_->Join();
    }
    station::SafeRemoval& removal() { return *removal_; }
    sim::SimBridge& bridge(int n) { return sim_.world().bridge(BridgeName(n)); }
    sim::World& world() { return sim_.world(); }
    sim::VirtualClock& clock() { return sim_.clock(); }

    // Atomic because the removal threads raise it. The members below are destroyed before it,
    // removal_ first, so the callback's target outlives the removal.
    std::atomic<int> wakeUps{0};

  private:
    support::SimWorld sim_;
    std::optional<station::SafeRemoval> removal_;
};

// One plan and its expected cost. With three vetoes, the first attempt spends all three
// (query-and-remove, eject, and the eject after the wait) and the second attempt's
// query-and-remove succeeds: 2 attempts, 1 wait, 2 query-and-removes, 2 ejects.
struct VetoCase {
    const char* name;
    std::string keys;  // the bridge's world keys
    bool alreadyGone;
    bool removed;  // what the thread saw
    int attempts;
    std::size_t waits;  // of 500 ms
    std::uint32_t queryAndRemoves;
    std::uint32_t ejects;
    bool goneAfter;
};

// GoogleTest finds this overload by argument type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const VetoCase& c, std::ostream* out) {
    *out << c.name;
}

class SafeRemovalVetoTest : public ::testing::TestWithParam<VetoCase> {};

TEST_P(SafeRemovalVetoTest, AttemptsWaitsAndRequestsFollowTheBridgesPlan) {
    const VetoCase& c = GetParam();
    RemovalWorld world(run_test::Bridges(1, {{1, c.keys}}));
    ASSERT_EQ(records::ActivePortCount, 1);
    if (c.alreadyGone) {
        // Unplugged after the refresh, so the record still names the bridge and a thread is
        // started for it. No request reaches the bridge, yet all five attempts and waits are
        // spent.
        world.world().unplug(BridgeName(1));
    }
    world.RemoveAll();

    const auto result = world.removal().result(0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->removed, c.removed);
    EXPECT_EQ(result->attempts, c.attempts);
    EXPECT_EQ(world.clock().sleepCount(), c.waits);
    // Equal to the total above, so the removal makes no wait of another length.
    EXPECT_EQ(world.clock().sleepCount(station::kRemovalRetryMs), c.waits);
    auto& plan = world.bridge(1).removal();
    EXPECT_EQ(plan.requests(RemovalRequest::QueryAndRemove), c.queryAndRemoves);
    EXPECT_EQ(plan.requests(RemovalRequest::Eject), c.ejects);
    // Can differ from the thread's result: with two vetoes the eject after the first wait removes
    // the bridge, but the thread still reports failure.
    EXPECT_EQ(!world.bridge(1).present(), c.goneAfter);
    // One wake-up for the thread, whether its removal worked or not.
    EXPECT_EQ(world.wakeUps.load(), 1);
}

// A failed attempt: query-and-remove, eject, wait, eject. The eject after
// the wait is not looked at: a bridge it lets go is tried for to the end.
INSTANTIATE_TEST_SUITE_P(
    Plans, SafeRemovalVetoTest,
    ::testing::Values(
        VetoCase{"NoVeto", "", false, true, 1, 0, 1, 0, true},
        VetoCase{"OneVetoTheEjectRemoves", "RemoveVetoes=1\n", false, true, 1, 0, 1, 1, true},
        VetoCase{"ThreeVetoesSecondAttempt", "RemoveVetoes=3\n", false, true, 2, 1, 2, 2, true},
        VetoCase{"TwoVetoesTheLastPushRemoves", "RemoveVetoes=2\n", false, false, 5, 5, 1, 2, true},
        VetoCase{"NineVetoesFourthAttempt", "RemoveVetoes=9\n", false, true, 4, 3, 4, 6, true},
        VetoCase{"EjectOnly", "RemovedByEjectOnly=1\n", false, true, 1, 0, 1, 1, true},
        VetoCase{"EjectOnlyAfterVetoes", "RemovedByEjectOnly=1\nRemoveVetoes=4\n", false, true, 2,
                 1, 2, 3, true},
        VetoCase{"VetoesEveryTime", "RemoveVetoes=always\n", false, false, 5, 5, 5, 10, false},
        VetoCase{"AlreadyGone", "", true, false, 5, 5, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SafeRemovalTest, RemovesEveryRecognisedPortOnItsOwnThread) {
    RemovalWorld world(
        run_test::Bridges(20, {{3, "RemoveVetoes=always\n"}, {7, "RemoveVetoes=3\n"}}));
    ASSERT_EQ(records::ActivePortCount, 20);
    std::atomic<int> removals{0};
    auto subscription = world.world().deviceEvents().subscribe([&](const platform::DeviceEvent& e) {
        removals += e.change == platform::DeviceChange::Removal ? 1 : 0;
    });
    world.RemoveAll();

    EXPECT_EQ(world.removal().startedCount(), 20);
    EXPECT_TRUE(world.removal().Ended());
    EXPECT_EQ(world.wakeUps.load(), 20);
    for (int port = 0; port < 20; ++port) {
        // Ports count from 0 and bridges from 1, so port 2 is bridge 3, the one that vetoes every
        // request.
        EXPECT_EQ(world.bridge(port + 1).present(), port == 2) << port;
        EXPECT_EQ(world.removal().result(port)->removed, port != 2) << port;
    }
    EXPECT_EQ(removals.load(), 19);
    // Five waits for the held bridge, one for the one held for three requests.
    EXPECT_EQ(world.clock().sleepCount(station::kRemovalRetryMs), 6u);
}

TEST(SafeRemovalTest, StartsNoMoreThreadsThanWantedAndSkipsPortsWithoutABridge) {
    RemovalWorld world(run_test::Bridges(3));
    world.world().unplug(BridgeName(1));
    // Needed so that port 0's record loses its bridge; ports 1 and 2 stay recognised.
    world.Refresh();
    ASSERT_EQ(records::ActivePortCount, 2);

    // Port 0 is passed over without using up the one thread wanted. Port 1 gets it, and port 2 is
    // left alone with its bridge present.
    world.RemoveAll(1);
    EXPECT_EQ(world.removal().startedCount(), 1);
    EXPECT_FALSE(world.removal().result(0).has_value());
    EXPECT_TRUE(world.removal().result(1)->removed);
    EXPECT_FALSE(world.removal().result(2).has_value());
    EXPECT_TRUE(world.bridge(3).present());
}

TEST(SafeRemovalTest, NothingRecognisedStartsNothing) {
    RemovalWorld world(run_test::Roots());
    ASSERT_EQ(records::ActivePortCount, 0);
    world.RemoveAll();
    EXPECT_EQ(world.removal().startedCount(), 0);
    // With no thread started, Join returns and the removal counts as ended.
    EXPECT_TRUE(world.removal().Ended());
    EXPECT_EQ(world.wakeUps.load(), 0);
}

}  // namespace
