// Preparing a port's flash before programming: what each chip family sends,
// when protection is cleared, and the size rule.
#include "bridge/flash_preparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/sim/flash_makers.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using Bytes = std::vector<std::uint8_t>;

// Bits 2, 3 and 4 add up to 0x1C. Bits 0 and 1, busy and write enable latch in the usual SPI
// status register, stay clear, so the flash starts idle.
constexpr std::uint8_t kProtected = 0x1C;  // BP0-BP2

// The flash always starts protected, so a cleared register can only be the work of the code under
// test. Without flashInfo the channel keeps its default value.
sim::BridgeSpec Prepared(std::uint8_t chipType, const char* maker,
                         std::optional<std::uint8_t> flashInfo = std::nullopt) {
    auto spec = BridgeWorld::Bridge(chipType);
    spec.flash = sim::FlashOfMaker(maker);
    spec.flashChannel.status = kProtected;
    if (flashInfo) {
        spec.flashChannel.flashInfo = *flashInfo;
    }
    return spec;
}

// Looks into the simulated flash instead of sending a command, so it shows what the register holds
// even when the bridge refuses commands.
std::uint8_t Status(BridgeWorld& world) {
    std::uint8_t status = 0;
    world.bridge().inspect(
        [&](sim::BridgeState& state) { status = state.flash.status(world.clock().nowMs()); });
    return status;
}

// Compares all the bytes of a command and ignores its position and outcome, so a refused command
// still counts as sent.
bool Sent(BridgeWorld& world, const Bytes& cdb) {
    const auto log = world.log();
    return std::any_of(log.begin(), log.end(),
                       [&](const sim::CommandRecord& record) { return record.cdbBytes() == cdb; });
}

// Byte 5 is the SPI opcode: 0x06 is write enable and 0x01 is write status register, whose new
// value 0x00 follows in byte 6. The fault rules below use byte 5 to refuse the first and let the
// second through.
const Bytes kWriteEnable = {0xFF, 0x04, 0x20, 0x01, 0x00, 0x06, 0, 0, 0, 0, 0, 0};
const Bytes kClearStatus = {0xFF, 0x04, 0x20, 0x02, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0};

struct PrepareCase {
    const char* name;
    std::uint8_t chipType;
    const char* maker;
    std::optional<std::uint8_t> flashInfo;
    std::size_t imageLength;
    int expected;
    // Independent of expected: an image that is too long gives 0 although protection was cleared,
    // and a WINBOND flash can give 1 with protection left on.
    bool unprotected;
};

TEST(FlashPreparationTest, EachFamilyDecidesAndUnprotectsAsItShould) {
    // The limit for type 1 is inclusive: 32768 bytes pass and 32769 do not, while type 9 takes
    // 200000. With the firmware's 3, type 13 probes the flash and leaves a WINBOND part protected,
    // but type 9 goes by the 3 alone and unprotects the same part.
    const PrepareCase cases[] = {
        {"type 1, firmware says MXIC/KH, image of 32768", 1, "MXIC", 5, 32768, 1, true},
        {"type 1, firmware says MXIC/KH, image of 32769", 1, "MXIC", 5, 32769, 0, true},
        {"type 2, firmware says ST/MXIC", 2, "ST", 3, 1000, 1, false},
        {"type 3, firmware says WINBOND", 3, "WINBOND", 6, 1000, 0, false},
        {"type 15, firmware names none, probed ESMT", 15, "ESMT", 0, 1000, 1, false},
        {"type 15, firmware names none, probed EON", 15, "EON", 0, 1000, 0, false},
        {"type 4, MXIC C2 20", 4, "MXIC", std::nullopt, 32768, 1, true},
        {"type 5, WINBOND", 5, "WINBOND", std::nullopt, 32768, 1, false},
        {"type 6, MXIC, image too long", 6, "MXIC", std::nullopt, 40000, 0, true},
        {"type 7, probed MXIC", 7, "MXIC", std::nullopt, 100, 1, true},
        {"type 18, probed SST", 18, "SST", std::nullopt, 100, 1, false},
        {"type 16, unknown flash", 16, "NONE", std::nullopt, 100, 0, false},
        {"type 9, firmware says MXIC/KH", 9, "MXIC", 5, 200000, 1, true},
        {"type 9, firmware says WINBOND", 9, "WINBOND", 6, 100, 1, false},
        {"type 13, firmware's 3, probed WINBOND", 13, "WINBOND", 3, 100, 1, false},
        {"type 13, firmware's 3, probed MXIC", 13, "MXIC", 3, 100, 1, true},
        {"type 13, firmware's 3, nothing probed", 13, "NONE", 3, 100, 1, true},
        {"type 9, firmware's 3 without probing", 9, "WINBOND", 3, 100, 1, true},
        {"type 11 needs nothing", 11, "MXIC", 5, 200000, 1, false},
        {"type 21", 21, "MXIC", 5, 200000, 1, false},
    };
    for (const auto& prepare : cases) {
        SCOPED_TRACE(prepare.name);
        BridgeWorld world(Prepared(prepare.chipType, prepare.maker, prepare.flashInfo));
        EXPECT_EQ(
            bridge::PrepareFlashForUpdate(prepare.chipType, world.path(), prepare.imageLength),
            prepare.expected);
        // The register and the log are checked together, so a flash that should stay protected
        // must not even be sent the clearing command.
        EXPECT_EQ(Status(world), prepare.unprotected ? 0x00 : kProtected);
        EXPECT_EQ(Sent(world, kClearStatus), prepare.unprotected);
    }
}

TEST(FlashPreparationTest, FamiliesWithoutSpiFlashSendNothing) {
    for (const std::uint8_t chipType : {0, 8, 10, 14, 17, 26, 31}) {
        // The plus promotes the byte to int, so the trace prints a number and not a character.
        SCOPED_TRACE(+chipType);
        BridgeWorld world(Prepared(chipType, "MXIC", 5));
        EXPECT_EQ(bridge::PrepareFlashForUpdate(chipType, world.path(), 100), 0);
        EXPECT_TRUE(world.log().empty());
    }
    // Also sends nothing, but gives 1 where the types above give 0, so an empty log alone does not
    // tell success from refusal.
    BridgeWorld twelve(Prepared(12, "MXIC", 5));
    EXPECT_EQ(bridge::PrepareFlashForUpdate(12, twelve.path(), 100), 1);
    EXPECT_TRUE(twelve.log().empty());
}

// The length 0x8000 is 32768, the longest image accepted for type 1 above. The exact commands are
// checked first, then the values the bridge took from them.
TEST(FlashPreparationTest, Type16WithMxicC22211GetsParametersOptionAndUnprotect) {
    auto spec = Prepared(16, "MXIC");
    spec.flash.jedecId = {0xC2, 0x22, 0x11};
    BridgeWorld world(spec);
    EXPECT_EQ(bridge::PrepareFlashForUpdate(16, world.path(), 0x8000), 1);
    EXPECT_TRUE(Sent(world, {0xFF, 0x04, 0x24, 0x02, 0xC7, 0xD8, 0x02, 0x05, 0x01, 0, 0, 0}));
    EXPECT_TRUE(Sent(world, {0xFF, 0x04, 0x25, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Sent(world, kWriteEnable));
    EXPECT_EQ(Status(world), 0x00);
    world.bridge().inspect([](sim::BridgeState& state) {
        EXPECT_EQ(state.flashChannel.told.flashType, 5);
        EXPECT_EQ(state.flashChannel.told.option, 32);
    });
}

// Type 18 has the same flash ID as the type 16 test and still gets no option. Type 7 is tried with
// a last ID byte of 0x12 in place of 0x11.
TEST(FlashPreparationTest, Type18GetsNoOptionAndOtherMxicPartsNone) {
    auto spec = Prepared(18, "MXIC");
    spec.flash.jedecId = {0xC2, 0x22, 0x11};
    BridgeWorld eighteen(spec);
    EXPECT_EQ(bridge::PrepareFlashForUpdate(18, eighteen.path(), 100), 1);
    EXPECT_FALSE(Sent(eighteen, {0xFF, 0x04, 0x25, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0}));

    // The spec is reused, so only the chip type and ID change; the flash of the second bridge
    // starts protected again.
    spec.chipType = 7;
    spec.flash.jedecId = {0xC2, 0x22, 0x12};
    BridgeWorld seven(spec);
    EXPECT_EQ(bridge::PrepareFlashForUpdate(7, seven.path(), 100), 1);
    EXPECT_FALSE(Sent(seven, {0xFF, 0x04, 0x25, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FlashPreparationTest, NewerChipsWithMxicGetTheOpcodeCommand) {
    // C7, D8, 02 and 20 are the usual SPI flash opcodes for chip erase, block erase, page program
    // and sector erase.
    const Bytes opcodes = {0xFF, 0x04, 0x0F, 0xC7, 0xD8, 0x02, 0x20, 0x00, 0x20, 0, 0, 0};
    struct {
        std::uint8_t flashInfo;
        std::array<std::uint8_t, 3> jedec;
        // Sent only when the firmware reports 5 and the second ID byte is 0x22; the last byte may
        // be 0x10 or 0x13. Each of the two false rows breaks one of these conditions, and the
        // result is 1 in all four.
        bool sent;
    } const cases[] = {
        {5, {0xC2, 0x22, 0x10}, true},
        {5, {0xC2, 0x22, 0x13}, true},
        {5, {0xC2, 0x20, 0x13}, false},
        {3, {0xC2, 0x22, 0x10}, false},
    };
    for (const auto& newer : cases) {
        auto spec = Prepared(19, "MXIC", newer.flashInfo);
        spec.flash.jedecId = newer.jedec;
        BridgeWorld world(spec);
        EXPECT_EQ(bridge::PrepareFlashForUpdate(19, world.path(), 100), 1);
        EXPECT_EQ(Sent(world, opcodes), newer.sent);
    }
}

TEST(FlashPreparationTest, AFailingUnprotectLeavesTheResult) {
    BridgeWorld world(Prepared(1, "MXIC", 5));
    // Refuses write enable alone. The flash then ignores the status write, so protection stays on
    // while the preparation still returns 1: its result does not tell a caller that the flash is
    // writable.
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(5, 0x06).always());
    EXPECT_EQ(bridge::PrepareFlashForUpdate(1, world.path(), 100), 1);
    EXPECT_EQ(Status(world), kProtected);
}

TEST(FlashPreparationTest, UnprotectClearsTheStatusRegister) {
    BridgeWorld world(Prepared(1, "MXIC"));
    EXPECT_EQ(bridge::UnprotectSpiFlash(world.path()), 1);
    EXPECT_EQ(Status(world), 0x00);
    // Both waits must find their condition on the first read; a sleep here would mean an extra
    // retry on a flash that answers at once.
    EXPECT_EQ(world.clock().sleepCount(), 0u);
}

// A refused write enable does not end the sequence of write enable, wait, clear status, wait. The
// failure shows only in the final result of 0.
TEST(FlashPreparationTest, UnprotectRunsAllFourStepsWhenWriteEnableIsRefused) {
    BridgeWorld world(Prepared(1, "MXIC"));
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(5, 0x06).always());
    EXPECT_EQ(bridge::UnprotectSpiFlash(world.path()), 0);
    const auto log = world.log();
    // Guards log.front(), which must not be called on an empty log.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front().cdbBytes(), kWriteEnable);
    EXPECT_TRUE(Sent(world, kClearStatus));
    // Neither wait saw its condition: 300 re-reads each.
    EXPECT_EQ(world.clock().sleepCount(10), 600u);
    EXPECT_EQ(Status(world), kProtected);
}

}  // namespace
