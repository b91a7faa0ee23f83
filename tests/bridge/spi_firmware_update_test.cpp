// The firmware-alone SPI programmer against the simulated flash: the blocks
// it erases per maker geometry, the chunks it programs, and what it leaves.
#include "bridge/spi_firmware_update.h"

#include <gtest/gtest.h>

#include "tests/bridge/spi_firmware_test_world.h"

namespace {

using bridge_test::Bytes;
using bridge_test::Filled;
using bridge_test::FirmwareBytes;
using bridge_test::Joined;
using bridge_test::SpiFirmwareWorld;
using namespace bridge_test::spi_flash;

// Runs bridge::UpdateFirmwareSpi on a simulated flash full of old firmware and judges the result
// by the return value, the addresses in the command log and the final flash bytes. The table cases
// fix which blocks are erased and which chunks are written for a maker and image size. The
// remaining tests pass a bad length, or plant a defect or fault before the call, and expect 0. A
// fault has to be planted first, because one call runs the whole update.
struct SpiCase {
    const char* name;
    const char* maker;
    std::uint32_t imageBytes;
    Addresses erases;
    // Holds one entry per 16K chunk from address 0, since the test takes size() * k16K as the end
    // of the chunks. That end may not pass erasedUpTo, or the unsigned fill length wraps.
    Addresses writes;
    std::uint32_t erasedUpTo;  // the end of what the erases clear
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const SpiCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateFirmwareSpiTest : public ::testing::TestWithParam<SpiCase> {};

// The image, 0x00 to the end of its last chunk, 0xFF to the end of the
// erased extent, and the old firmware behind it.
TEST_P(UpdateFirmwareSpiTest, ErasesOnlyTheBlocksTheImageNeedsAndLeavesTheRest) {
    const auto& c = GetParam();
    SpiFirmwareWorld world(c.maker);
    const Bytes image = FirmwareBytes(c.imageBytes);
    ASSERT_EQ(bridge::UpdateFirmwareSpi(world.path(), image), 1);
    EXPECT_EQ(world.addressesOf(kSubBlockErase), c.erases);
    EXPECT_EQ(world.addressesOf(kSubWrite), c.writes);
    EXPECT_EQ(world.addressesOf(kSubRead), (Addresses{0, 0}));  // blank check, read-back
    // For Mxic40K three writes end at 48K, so 8K of 0x00 follow the 40K image, then 16K of 0xFF up
    // to 64K.
    const std::uint32_t chunksEnd = static_cast<std::uint32_t>(c.writes.size()) * k16K;
    const Bytes expected =
        Joined({image, Filled(chunksEnd - c.imageBytes, 0x00),
                Filled(c.erasedUpTo - chunksEnd, 0xFF), world.oldFrom(c.erasedUpTo)});
    EXPECT_TRUE(world.flash() == expected);
}

// One MXIC erase clears 64K, while SST and GIGADEVICE clear 32K. A 40K image on MXIC is still
// erased at 0 and at 32K, both inside the same 64K block.
INSTANTIATE_TEST_SUITE_P(
    Geometries, UpdateFirmwareSpiTest,
    ::testing::Values(
        SpiCase{"Mxic32K", "MXIC", k32K, {0}, {0, k16K}, k64K},
        SpiCase{"Mxic40K", "MXIC", 40 * 1024, {0, k32K}, {0, k16K, k32K}, k64K},
        SpiCase{"Sst32K", "SST", k32K, {0}, {0, k16K}, k32K},
        SpiCase{"Sst40K", "SST", 40 * 1024, {0, k32K}, {0, k16K, k32K}, k64K},
        SpiCase{"GigaDevice1Byte", "GIGADEVICE", 1, {0}, {0}, k32K},
        SpiCase{"GigaDevice64K", "GIGADEVICE", k64K, {0, k32K}, {0, k16K, k32K, 3 * k16K}, k64K}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateFirmwareSpiRefusalTest, AnEmptyOrTooLongImageTouchesNothing) {
    // The lengths just outside the accepted range; the GigaDevice64K case covers exactly 64K.
    for (const std::size_t length : {std::size_t{0}, std::size_t{k64K + 1}}) {
        SpiFirmwareWorld world;
        EXPECT_EQ(bridge::UpdateFirmwareSpi(world.path(), FirmwareBytes(length)), 0) << length;
        EXPECT_TRUE(world.world().log().empty()) << length;
        EXPECT_TRUE(world.flash() == world.old()) << length;
    }
}

TEST(UpdateFirmwareSpiFaultTest, TheReadBackCatchesAFlashThatProgramsWrongBits) {
    SpiFirmwareWorld world("SST");
    world.plant({.stuckHighBits = 0x80});
    EXPECT_EQ(bridge::UpdateFirmwareSpi(world.path(), FirmwareBytes(k32K)), 0);
}

TEST(UpdateFirmwareSpiFaultTest, AFlashThatStaysBusyFailsAndIsReported) {
    SpiFirmwareWorld world;
    world.plant({.staysBusy = true});
    EXPECT_EQ(bridge::UpdateFirmwareSpi(world.path(), FirmwareBytes(k32K)), 0);
    EXPECT_TRUE(world.flash() == world.old());
    const auto lines = world.world().platform().simSystem().debugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), bridge::kSpiInitialNotReadyLine), lines.end());
}

TEST(UpdateFirmwareSpiFaultTest, AReadBackThatDiffersFails) {
    SpiFirmwareWorld world;
    // The first read is the blank check, so nth(2) hits the read-back. Byte 12345 lies within the
    // 32K image.
    world.world().bridge().faults().add(
        sim::FaultRule::On(0xFF).withByte(2, kSubRead).nth(2).corrupt({12345}, 0x01));
    EXPECT_EQ(bridge::UpdateFirmwareSpi(world.path(), FirmwareBytes(k32K)), 0);
}

TEST(UpdateFirmwareSpiFaultTest, ABridgeThatVanishesMidUpdateFailsAndKeepsTheRest) {
    SpiFirmwareWorld world;
    world.world().bridge().vanishAfter(4);  // after the first erase and a status read or two
    EXPECT_EQ(bridge::UpdateFirmwareSpi(world.path(), FirmwareBytes(40 * 1024)), 0);
    // Below 64K the outcome depends on where the update stopped, so the comparison starts behind
    // the erased extent.
    const Bytes flash = world.flash();
    EXPECT_TRUE(Bytes(flash.begin() + k64K, flash.end()) == world.oldFrom(k64K));
}

TEST(UpdateFirmwareSpiFaultTest, AWriteThatAnswersGoodButWritesNothingFails) {
    SpiFirmwareWorld world;
    world.world().bridge().faults().add(
        sim::FaultRule::On(0xFF).withByte(2, kSubWrite).always().shortTransfer(0));
    EXPECT_EQ(bridge::UpdateFirmwareSpi(world.path(), FirmwareBytes(k32K)), 0);
    const Bytes flash = world.flash();
    EXPECT_TRUE(Bytes(flash.begin() + k64K, flash.end()) == world.oldFrom(k64K));
}

}  // namespace
