// Safe removal in the simulated device tree: what a request answers under a
// bridge's removal plan, which nodes can be removed, and the world keys.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/world_loader.h"
#include "sim_world_fixture.h"

namespace {

using platform::DevNode;
using sim::RemovalRequest;

// The keys land after the last line of [bridge b1], so they belong to that bridge. Each key needs
// its own newline at the end, as nothing is added after it.
std::string WorldWith(const std::string& keys) {
    return "[root r1]\nKind=root_hub30\nPorts=4\n"
           "[bridge b1]\nAttach=r1:1\nChipType=4\nSerial=SN-b1\nMasterType=ATA\n" +
           keys;
}

class SafeRemovalSimTest : public sim_test::SimWorldTest {
  protected:
    // Left empty so that no world starts before a test has chosen its keys; each test calls
    // StartWith first.
    void SetUp() override {}
    void StartWith(const std::string& keys) {
        auto parsed = sim::ParseWorld(WorldWith(keys), "removal.ini");
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        Start(std::move(*parsed.spec));
        // Bridge 0 is b1, the one bridge in the text. The tests aim their requests at this node.
        node = world().usbNodeOf(0);
        ASSERT_NE(node, 0u);
    }
    platform::DeviceTree& tree() { return platform::current().deviceTree(); }

    DevNode node = 0;
};

TEST_F(SafeRemovalSimTest, AVetoNamesItsReasonAndTheNodeAndLeavesTheBridge) {
    StartWith("RemoveVetoes=1\n");
    // With RemoveVetoes=1 the first request is refused and uses up the veto, so the same request
    // goes through further down.
    const auto vetoed = tree().removeSubtree(node);
    EXPECT_FALSE(vetoed.ok);
    EXPECT_EQ(vetoed.vetoType, sim::kVetoOutstandingOpen);
    EXPECT_EQ(vetoed.vetoName, "USB\\VID_1F3C&PID_6A21\\SN-b1");
    EXPECT_TRUE(bridge("b1").present());

    // Subscribed after the refused request, so the single event counted below comes from the
    // removal itself.
    std::vector<platform::DeviceEvent> events;
    auto subscription = world().deviceEvents().subscribe(
        [&](const platform::DeviceEvent& event) { events.push_back(event); });
    // Taken while the bridge is still present, to compare with the path the removal event carries
    // once it is gone.
    const std::string disk = diskPath("b1");
    const auto removed = tree().removeSubtree(node);
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(removed.vetoType, 0u);
    EXPECT_FALSE(bridge("b1").present());
    EXPECT_FALSE(world().nodePresent(node));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].change, platform::DeviceChange::Removal);
    EXPECT_EQ(events[0].path, disk);

    // Gone: no node to remove, and no veto named; back only when plugged.
    const auto gone = tree().requestEject(node);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.vetoType, 0u);
    // Pumping the events must not bring a removed bridge back; plug() does.
    world().pumpDeviceEvents();
    EXPECT_FALSE(bridge("b1").present());
    world().plug("b1");
    EXPECT_TRUE(bridge("b1").present());
}

TEST_F(SafeRemovalSimTest, AnEjectOnlyBridgeRefusesQueryAndRemove) {
    StartWith("RemovedByEjectOnly=1\n");
    const auto refused = tree().removeSubtree(node);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.vetoType, sim::kVetoIllegalDeviceRequest);
    EXPECT_TRUE(tree().requestEject(node).ok);
    EXPECT_FALSE(bridge("b1").present());
    // Requests are counted whether they are granted or not: the refused query-and-remove is in
    // here as well as the granted eject.
    EXPECT_EQ(bridge("b1").removal().requests(RemovalRequest::QueryAndRemove), 1u);
    EXPECT_EQ(bridge("b1").removal().requests(RemovalRequest::Eject), 1u);
}

TEST_F(SafeRemovalSimTest, ATestChangesThePlanAndNodesNoBridgeOwnsStay) {
    StartWith("RemoveVetoes=always\n");
    // Eight refusals in a row show that "always" is not a count that runs out.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tree().requestEject(node).vetoType, sim::kVetoOutstandingOpen);
    }
    // Clears the vetoes in the running world. The last line then removes the bridge's node, so the
    // two refusals between come from the nodes asked for, the tree's root and the bridge's parent,
    // and not from the plan.
    bridge("b1").removal().set(0, false);
    EXPECT_FALSE(tree().removeSubtree(tree().root()).ok);
    EXPECT_FALSE(tree().removeSubtree(tree().parent(node)).ok);
    EXPECT_TRUE(bridge("b1").present());
    EXPECT_TRUE(tree().removeSubtree(node).ok);
}

using sim_test::KeyCase;

class SafeRemovalKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(SafeRemovalKeyTest, LoadsOrNamesTheFault) {
    sim_test::ExpectLoadsOrNames(WorldWith(std::string(GetParam().keys) + "\n"), GetParam().error);
}

// The last three cases are faults: a word other than "always", a negative count and a flag of 2.
// Each message has to name both the section and the key.
INSTANTIATE_TEST_SUITE_P(
    Keys, SafeRemovalKeyTest,
    testing::Values(KeyCase{"RemoveVetoes=3", ""}, KeyCase{"RemoveVetoes=always", ""},
                    KeyCase{"RemovedByEjectOnly=1", ""},
                    KeyCase{"RemoveVetoes=often", "[bridge b1] RemoveVetoes"},
                    KeyCase{"RemoveVetoes=-1", "[bridge b1] RemoveVetoes"},
                    KeyCase{"RemovedByEjectOnly=2", "[bridge b1] RemovedByEjectOnly"}));

}  // namespace
