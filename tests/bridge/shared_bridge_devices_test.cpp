// The table of bridge devices behind its own lock: a reader never meets a
// table half rewritten.
#include "bridge/shared_bridge_devices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <thread>

#include "tests/support/thread_gate.h"

namespace {

using Ends = std::array<std::uint32_t, 2>;

Ends EndsOf(const records::BridgeDeviceTable& table) {
    return {table.front().deviceInstance, table.back().deviceInstance};
}

// Two parties on one table: the first holds it until released, the second
// must stay out until then.
class SharedBridgeDevicesTest : public ::testing::Test {
  protected:
    // The second party stays out while the first holds the table, and gets
    // through once the first lets go.
    void ExpectHeldOffUntilReleased() {
        EXPECT_FALSE(through.waitFor(1, support::kHeldOffWindow));
        release.add();
        ASSERT_TRUE(through.waitFor(1, support::kHandOverBound));
    }

    std::unique_ptr<bridge::SharedBridgeDevices> devices =
        std::make_unique<bridge::SharedBridgeDevices>();
    support::Count inside;   // the first party holds the table
    support::Count release;  // the first party may let go
    support::Count through;  // the second party is done
    Ends seen{};
};

// The writer stops between its first and its last record; a reader that got
// in then would see only the first changed.
TEST_F(SharedBridgeDevicesTest, AReaderWaitsForARewriteAndSeesItWhole) {
    std::jthread writer([&] {
        devices->Rewrite([&](records::BridgeDeviceTable& table) {
            table.front().deviceInstance = 7;
            inside.add();
            release.waitFor(1);
            table.back().deviceInstance = 7;
        });
    });
    inside.waitFor(1);
    std::jthread reader([&] {
        seen = devices->Read(EndsOf);
        through.add();
    });
    ExpectHeldOffUntilReleased();
    reader.join();
    EXPECT_EQ(seen, (Ends{7, 7}));
}

TEST_F(SharedBridgeDevicesTest, ARewriteWaitsForAReader) {
    std::jthread reader([&] {
        seen = devices->Read([&](const records::BridgeDeviceTable& table) {
            const std::uint32_t first = table.front().deviceInstance;
            inside.add();
            release.waitFor(1);
            return Ends{first, table.back().deviceInstance};
        });
    });
    inside.waitFor(1);
    std::jthread writer([&] {
        devices->Rewrite([](records::BridgeDeviceTable& table) {
            table.front().deviceInstance = 7;
            table.back().deviceInstance = 7;
        });
        through.add();
    });
    ExpectHeldOffUntilReleased();
    reader.join();
    EXPECT_EQ(seen, (Ends{0, 0}));
    EXPECT_EQ(devices->Read(EndsOf), (Ends{7, 7}));
}

}  // namespace
