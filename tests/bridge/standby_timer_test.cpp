// The standby block and the three standby-timer commands: the bytes they
// build, and the power condition the simulated bridge keeps after them.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/standby_block.h"
#include "bridge/standby_timer_commands.h"
#include "records/production_settings.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using bridge_test::Cdb;
using Bytes = std::vector<std::uint8_t>;

// The timer counts in 100 ms units, 600 to the minute. 7158278 * 600 = 4294966800 fits an unsigned
// 32-bit field; one minute more gives 4294967400, which does not.
constexpr std::int32_t kMaxMinutes = 7158278;  // x 600 still fits 32 bits

// Sets the station-wide standby switch for one test; after the world, which
// resets the station's globals when it is installed.
class StandbySwitch {
  public:
    // `exchange` stores the new value and returns the old one in a single step. The destructor
    // puts the old one back, so nested switches unwind correctly as long as they end in reverse
    // order.
    explicit StandbySwitch(int on) : saved_(records::EnQZR921StandbyTime.exchange(on)) {}
    ~StandbySwitch() { records::EnQZR921StandbyTime.store(saved_); }

  private:
    std::int32_t saved_;
};

// Uses EXPECT because gtest's ASSERT macros need a function that returns void; a wrong result is
// therefore reported and the block is still returned.
Bytes Block(std::int32_t minutes, int result = 1) {
    Bytes block(bridge::kStandbyBlockBytes, 0);
    EXPECT_EQ(bridge::BuildStandbyBlock(block.data(), minutes), result) << minutes;
    return block;
}

// Copies the condition out inside the callback, so the caller gets a snapshot and must ask again
// after the next command.
sim::PowerCondition PowerOf(BridgeWorld& world) {
    sim::PowerCondition state;
    world.bridge().inspect([&](sim::BridgeState& bridge) { state = bridge.powerCondition; });
    return state;
}

// Writes the simulated state directly, without a command, so a test's starting point does not rest
// on the code it checks.
void SetPower(BridgeWorld& world, bool standby, std::uint32_t timer) {
    world.bridge().inspect([&](sim::BridgeState& bridge) {
        bridge.powerCondition = {.standby = standby, .standbyTimer = timer};
    });
}

// Zero minutes does not give a zero timer: the last four bytes hold 0x0258 = 600, one minute. The
// enable byte, 16, stays 0 even with the switch on, so both passes expect the same block.
TEST(BuildStandbyBlock, GivesTheWorkedExampleForZeroMinutes) {
    for (const int on : {0, 1}) {
        StandbySwitch standby(on);
        EXPECT_EQ(Block(0), (Bytes{0x49, 0x55, 0x50, 0x30, 0, 0, 0, 0x0C, 0x72, 0xCC, 0xD9, 0xDE,
                                   0,    0,    0,    0,    0, 0, 0, 0,    0,    0,    0x02, 0x58}))
            << "switch " << on;
    }
}

TEST(BuildStandbyBlock, EnablesAndCarriesTheTimeOnlyWithTheSwitch) {
    StandbySwitch on(1);
    const Bytes five = Block(5);
    EXPECT_EQ(five[16], 1);
    // 5 * 600 = 3000 = 0x0BB8, high byte first in bytes 20-23.
    EXPECT_EQ(Bytes(five.begin() + 20, five.end()), (Bytes{0, 0, 0x0B, 0xB8}));
    // Declared while `on` is still alive: it saves 1, and at the end the two are undone in reverse
    // order.
    StandbySwitch off(0);
    EXPECT_EQ(Block(5)[16], 0);
    // The time is written with the switch off as well: 7158278 * 600 is 0xFFFFFE10, whose top byte
    // is 0xFF.
    EXPECT_EQ(Block(kMaxMinutes)[20], 0xFF) << "the largest time still fits";
}

// One minute above the limit would wrap to 104 units, about ten seconds, so it must be refused and
// not truncated. The 0xEE fill shows that a refusal leaves the caller's block untouched.
TEST(BuildStandbyBlock, RefusesMinutesTheFieldsCannotCarry) {
    StandbySwitch on(1);
    for (const std::int32_t minutes : {-1, kMaxMinutes + 1, INT32_MAX}) {
        Bytes block(bridge::kStandbyBlockBytes, 0xEE);
        EXPECT_EQ(bridge::BuildStandbyBlock(block.data(), minutes), 0) << minutes;
        EXPECT_EQ(block, Bytes(bridge::kStandbyBlockBytes, 0xEE));
    }
}

// Byte 3 is the switch and bytes 4-7 the time, 3000 units for five minutes. With the switch off
// the bridge ends with standby clear but still holds the timer, unlike the mode-select route,
// which then sends zero.
TEST(SetStandbyTimerVendor, SendsTheTimeWithOrWithoutEnable) {
    BridgeWorld world(BridgeWorld::Bridge(21));
    for (const int on : {1, 0}) {
        StandbySwitch standby(on);
        // Empties the log so that entry 0 is this round's command.
        world.forget();
        ASSERT_EQ(bridge::SetStandbyTimerVendor(world.path(), 5), 1);
        ASSERT_EQ(world.log().size(), 1u);
        EXPECT_EQ(Cdb(world.log()[0]), (Bytes{0xFF, 0x04, 0xA3, static_cast<std::uint8_t>(on), 0, 0,
                                              0x0B, 0xB8, 0, 0, 0, 0}));
        EXPECT_EQ(PowerOf(world).standby, on == 1);
        EXPECT_EQ(PowerOf(world).standbyTimer, 3000u);
    }
}

// Both routes check the range before anything is sent, so a bad value costs no command and leaves
// the bridge's timer alone.
TEST(SetStandbyTimerVendor, RefusesMinutesOutOfRangeWithoutACommand) {
    BridgeWorld world(BridgeWorld::Bridge(21));
    world.forget();
    EXPECT_EQ(bridge::SetStandbyTimerVendor(world.path(), -1), 0);
    EXPECT_EQ(bridge::SetStandbyTimerVendor(world.path(), kMaxMinutes + 1), 0);
    EXPECT_EQ(bridge::SetStandbyTimerModeSelect(world.path(), -5), 0);
    EXPECT_TRUE(world.log().empty());
}

TEST(SetStandbyTimerModeSelect, SendsThePowerConditionPage) {
    BridgeWorld world(BridgeWorld::Bridge(22));
    StandbySwitch on(1);
    world.forget();
    ASSERT_EQ(bridge::SetStandbyTimerModeSelect(world.path(), 10), 1);
    const auto log = world.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Cdb(log[0]), (Bytes{0x55, 0x01, 0, 0, 0, 0, 0, 0, 0x30, 0}));
    // The list is an 8-byte header, left zero, followed by the page: two bytes of code and length,
    // then 0x26 = 38 more, which makes 48 and matches 0x30 in the command. Byte 11 holds the
    // standby bit and bytes 16-19 the timer.
    Bytes list(48, 0);
    list[8] = 0x1A;
    list[9] = 0x26;
    list[11] = 1;
    list[18] = 0x17;  // 6000 = 0x1770
    list[19] = 0x70;
    EXPECT_EQ(log[0].dataOut, list);
    EXPECT_EQ(PowerOf(world).standby, true);
    EXPECT_EQ(PowerOf(world).standbyTimer, 6000u);
}

TEST(SetStandbyTimerModeSelect, SendsStandbyOffAndNoTimerWithTheSwitchClear) {
    BridgeWorld world(BridgeWorld::Bridge(22));
    StandbySwitch off(0);
    // Starts with standby set and a timer running, so both zeros below must come from the command.
    SetPower(world, true, 1200);
    ASSERT_EQ(bridge::SetStandbyTimerModeSelect(world.path(), 10), 1);
    EXPECT_EQ(PowerOf(world).standby, false);
    EXPECT_EQ(PowerOf(world).standbyTimer, 0u);
}

TEST(ReadPowerConditionPage, ReadsTheCurrentPageAfterTheHeader) {
    BridgeWorld world(BridgeWorld::Bridge(23));
    // Four different low digits make a wrong byte order visible in reply bytes 16-19.
    SetPower(world, true, 0x00012345);
    world.forget();
    Bytes reply(48, 0xEE);
    ASSERT_EQ(bridge::ReadPowerConditionPage(world.path(), reply.data(), 48), 1);
    EXPECT_EQ(Cdb(world.log()[0]), (Bytes{0x5A, 0x08, 0x1A, 0, 0, 0, 0, 0, 48, 0}));
    EXPECT_EQ(reply[8], 0x1A);
    EXPECT_EQ(reply[11], 1);
    EXPECT_EQ(Bytes(reply.begin() + 16, reply.begin() + 20), (Bytes{0, 0x01, 0x23, 0x45}));
}

// A timer under a minute and a clear switch: the bridge gets back exactly
// what it had, bit and 100 ms units, not a value rounded to minutes.
TEST(StandbyState, ComesBackAsItWasWhateverTheSwitch) {
    BridgeWorld world(BridgeWorld::Bridge(21));
    StandbySwitch off(0);
    // 450 units are 45 seconds, which a count of whole minutes could not hold.
    SetPower(world, true, 450);
    bridge::StandbyState saved;
    ASSERT_EQ(bridge::ReadStandbyState(world.path(), &saved), 1);
    EXPECT_TRUE(saved.standby);
    EXPECT_EQ(saved.timer100ms, 450u);
    // Clears both fields so that only the restore can bring them back.
    SetPower(world, false, 0);
    ASSERT_EQ(bridge::RestoreStandbyState(world.path(), saved), 1);
    EXPECT_EQ(PowerOf(world).standby, true);
    EXPECT_EQ(PowerOf(world).standbyTimer, 450u);
    // The opposite mix: standby clear with a timer that is not zero. The restore has to send both
    // fields as saved and may not drop the timer because the bit is off.
    SetPower(world, false, 1234);
    ASSERT_EQ(bridge::ReadStandbyState(world.path(), &saved), 1);
    SetPower(world, true, 0);
    ASSERT_EQ(bridge::RestoreStandbyState(world.path(), saved), 1);
    EXPECT_EQ(PowerOf(world).standby, false);
    EXPECT_EQ(PowerOf(world).standbyTimer, 1234u);
}

// A bridge that refuses the mode page: the mode-select route fails and the
// vendor command, the worker's fallback, still sets the timer.
TEST(StandbyTimer, TheVendorCommandServesWhenTheModePageIsRefused) {
    BridgeWorld world(BridgeWorld::Bridge(24));
    StandbySwitch on(1);
    // `always()` keeps the refusal in force for each of the calls below, since two of them send
    // 0x5A.
    world.bridge().faults().add(sim::FaultRule::On(0x55).always().checkCondition());
    world.bridge().faults().add(sim::FaultRule::On(0x5A).always().checkCondition());
    Bytes reply(48, 0xEE);
    EXPECT_EQ(bridge::ReadPowerConditionPage(world.path(), reply.data(), 48), 0);
    EXPECT_EQ(reply, Bytes(48, 0)) << "a failed read reads as zeros";
    bridge::StandbyState saved{.standby = true, .timer100ms = 7};
    // Only the result is checked; what `saved` holds after a failed read is not settled here, so
    // callers should go by the result.
    EXPECT_EQ(bridge::ReadStandbyState(world.path(), &saved), 0);
    EXPECT_EQ(bridge::SetStandbyTimerModeSelect(world.path(), 3), 0);
    // The refused mode select left the timer at 0, so the 1800 below, 3 * 600, comes from the
    // vendor command alone.
    EXPECT_EQ(PowerOf(world).standbyTimer, 0u);
    EXPECT_EQ(bridge::SetStandbyTimerVendor(world.path(), 3), 1);
    EXPECT_EQ(PowerOf(world).standbyTimer, 1800u);
}

}  // namespace
