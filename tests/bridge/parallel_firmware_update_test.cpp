// The parallel-flash firmware update and its readiness wait against the
// simulated 64 KB JEDEC flash.
#include "bridge/parallel_firmware_update.h"

#include <gtest/gtest.h>

#include "tests/bridge/parallel_firmware_test_world.h"

namespace {

using bridge_test::Bytes;
using bridge_test::Filled;
using bridge_test::FirmwareBytes;
using bridge_test::Joined;
using bridge_test::kParallelBytes;
using bridge_test::ParallelFirmwareWorld;

// The update works only if the station's setting selects the unlock set that the chip answers to,
// so the two types are given separately.
struct TypeCase {
    const char* name;
    std::uint8_t flashType;   // the chip's
    std::int8_t settingType;  // the station's
    int expected;
};

// Lets GoogleTest show the case's name in failures instead of raw bytes.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateFirmwareParallelTest : public ::testing::TestWithParam<TypeCase> {};

// The chip erase clears all 64 KB; the image lands from 0, 0xFF behind it.
TEST_P(UpdateFirmwareParallelTest, ProgramsWithTheUnlockSetOfTheFlashType) {
    const auto& c = GetParam();
    ParallelFirmwareWorld world(c.flashType);
    const Bytes image = FirmwareBytes(40 * 1024);
    ASSERT_EQ(bridge::UpdateFirmwareParallel(world.path(), c.settingType, image), c.expected);
    if (c.expected == 1) {
        EXPECT_TRUE(world.flash() == Joined({image, Filled(kParallelBytes - image.size(), 0xFF)}));
        // The 40 KB go out under a single program command, not one per piece.
        EXPECT_EQ(world.count(bridge_test::kSubParallelProgram), 1u);
    } else {
        // A chip that does not recognise the unlock set is neither erased nor programmed.
        EXPECT_TRUE(world.flash() == world.old());
    }
}

// A setting of -1 falls back on set 0, which works on a chip of type 0 and fails on one of type 1.
// A setting of 5 has no set at all and is refused.
INSTANTIATE_TEST_SUITE_P(Types, UpdateFirmwareParallelTest,
                         ::testing::Values(TypeCase{"Atmel", 0, 0, 1}, TypeCase{"Pmc", 1, 1, 1},
                                           TypeCase{"Sst", 2, 2, 1},
                                           TypeCase{"NoneChosenIsAtmel", 0, -1, 1},
                                           TypeCase{"NoneChosenOnPmc", 1, -1, 0},
                                           TypeCase{"UnknownType", 0, 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateFirmwareParallelOtherTest, AnEmptyOrTooLongImageTouchesNothing) {
    // The limits just outside the valid range: 0 and 65537 bytes. A full 65536 is used as a valid
    // length below.
    for (const std::size_t length : {std::size_t{0}, std::size_t{kParallelBytes + 1}}) {
        ParallelFirmwareWorld world;
        EXPECT_EQ(bridge::UpdateFirmwareParallel(world.path(), 0, FirmwareBytes(length)), 0);
        EXPECT_TRUE(world.world().log().empty()) << length;
        EXPECT_TRUE(world.flash() == world.old()) << length;
    }
}

TEST(UpdateFirmwareParallelOtherTest, TheReadBackCatchesAFlashThatProgramsWrongBits) {
    ParallelFirmwareWorld world;
    // The chip accepts the commands but stores some bits wrong, so only comparing the contents can
    // reveal it.
    world.plant({.stuckHighBits = 0x10});
    EXPECT_EQ(bridge::UpdateFirmwareParallel(world.path(), 0, FirmwareBytes(kParallelBytes)), 0);
}

TEST(UpdateFirmwareParallelOtherTest, ABridgeThatVanishesMidUpdateFails) {
    ParallelFirmwareWorld world;
    // The loss comes after the update has begun; a command that fails then must turn the result
    // into 0.
    world.world().bridge().vanishAfter(4);
    EXPECT_EQ(bridge::UpdateFirmwareParallel(world.path(), 0, FirmwareBytes(kParallelBytes)), 0);
}

TEST(WaitParallelFlashReadyTest, GivesUpAfter50000PollsTenMillisecondsApart) {
    ParallelFirmwareWorld world;
    world.plant({.staysBusy = true});
    const auto start = world.world().clock().nowMs();
    EXPECT_EQ(bridge::WaitParallelFlashReady(world.path()), 0);
    EXPECT_EQ(world.count(bridge_test::kSubParallelBusy), 50'000u);
    // 50,000 polls * 10 ms = 500,000 ms. The time is taken from the simulated world's clock, the
    // same one that start was read from.
    EXPECT_GE(world.world().clock().nowMs() - start, 500'000u);
}

TEST(WaitParallelFlashReadyTest, AnIdleFlashPassesAtTheFirstPoll) {
    ParallelFirmwareWorld world;
    EXPECT_EQ(bridge::WaitParallelFlashReady(world.path()), 1);
    // The state is polled before any waiting, so a ready flash costs one command.
    EXPECT_EQ(world.count(bridge_test::kSubParallelBusy), 1u);
}

TEST(WaitParallelFlashReadyTest, AFlashThatStaysBusyFailsTheUpdate) {
    ParallelFirmwareWorld world;
    world.plant({.staysBusy = true});
    EXPECT_EQ(bridge::UpdateFirmwareParallel(world.path(), 0, FirmwareBytes(1024)), 0);
    // The failed wait ends the update while the old firmware is still complete.
    EXPECT_TRUE(world.flash() == world.old());
}

}  // namespace
