// The helpers every layer reaches the seam through: debug lines cut to what a
// debugger takes, sleeps on the installed clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "tests/support/sim_world.h"

namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own simulated world,
// clock and debug log.
class SeamHelpers : public ::testing::Test {
  protected:
    support::SimWorld sim{support::OneRootWorld("seam-helpers")};

    std::vector<std::string> lines() { return sim.platform().simSystem().debugLines(); }
};

TEST_F(SeamHelpers, DebugLinesAreCutToTheLimitAndShorterOnesKeptWhole) {
    // Drops what was logged before, so the comparison below covers exactly the four lines sent
    // here.
    sim.platform().simSystem().clearDebugLines();
    const std::string atLimit(platform::kDebugLineLimit, 'a');
    // Four characters past the limit, against atLimit, which just fits and must stay whole.
    const std::string longer = std::string(platform::kDebugLineLimit, 'b') + "tail";
    platform::DebugLine("short line\n");
    platform::DebugLine(atLimit);
    platform::DebugLine(longer);
    platform::DebugLine("");
    EXPECT_EQ(lines(), (std::vector<std::string>{"short line\n", atLimit,
                                                 std::string(platform::kDebugLineLimit, 'b'), ""}));
}

TEST_F(SeamHelpers, SleepsOnTheInstalledClock) {
    const auto before = sim.clock().nowMs();
    platform::SleepMs(1500);
    platform::SleepMs(0);
    // Simulated time moves by exactly the requested sleep, and a sleep of 0 adds nothing: 1500 +
    // 0.
    EXPECT_EQ(sim.clock().nowMs() - before, 1500u);
}

}  // namespace
