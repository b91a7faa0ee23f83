// The combined update path of the chip families that keep configuration and
// firmware together in their flash (chip types 11-13, 19, 20), the firmware
// check against what a bridge holds, the drive's INQUIRY texts under Map to
// HDD String, and the final restart of a clone product through the restart
// barrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/sim_faults.h"
#include "records/fixed_text.h"
#include "tests/station/firmware_bench.h"
#include "tests/support/temporary_folder.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

using firmware_test::Bytes;
using firmware_test::F;
using firmware_test::FirmwareBench;
using firmware_test::FirmwareView;
using firmware_test::O;
using firmware_test::P;
using firmware_test::R;
using firmware_test::Sent;
using records::StepState;

// Where chip type 19 keeps its 256-byte block, and in it the manufacturer
// text (bridge/config_block.h, which this file cannot include beside the
// firmware maker's image blocks).
constexpr std::uint32_t kBlockInFlash = 0xC000;
constexpr std::uint32_t kManufacturerText = 200;

std::string ChipKey(int chipType, const std::string& more = "") {
    return "ChipType=" + std::to_string(chipType) + "\n" + more;
}

// The file a family takes, written beside the test for the firmware check.
struct FamilyFile {
    int chipType;
    const char* chipNumber;
};

// ---------------------------------------------------------------------------
// The newer chips' flash.

class NewerFlashTest : public testing::TestWithParam<FamilyFile> {};

TEST_P(NewerFlashTest, BothUpdatesPassAndTheFlashHoldsTheFirmware) {
    FirmwareBench bench({{"b1", ChipKey(GetParam().chipType)}});
    bench.updates(true, true);
    const Bytes file = fwmaker::MakeFirmwareFile(
        static_cast<records::ChipType>(GetParam().chipType), GetParam().chipNumber);
    bench.setFirmware(file);

    bench.run();

    const std::vector<FirmwareView> expected = {
        {O, O, O, 5, 0}, {O, O, O, 5, 0}, {O, O, R, 95, 0}, {O, P, P, 100, 1}};
    EXPECT_EQ(bench.host().views(), expected);
    // The body of the file past its headers and blocks is in the flash.
    EXPECT_TRUE(bench.bridge().flash(0x2000, 0x1000) ==
                Bytes(file.begin() + 0x2000, file.begin() + 0x3000));
}

INSTANTIATE_TEST_SUITE_P(Families, NewerFlashTest,
                         testing::Values(FamilyFile{11, "6321"}, FamilyFile{12, "6321"},
                                         FamilyFile{13, "8571"}, FamilyFile{19, "8451"},
                                         FamilyFile{20, "9391"}),
                         [](const auto& info) {
                             return "Chip" + std::to_string(info.param.chipType);
                         });

TEST(NewerFlashRouteTest, TheLinkAndTheFirmwareLevelChooseTheTaskFileOrTheFf04Road) {
    struct Case {
        std::string keys;
        bool taskFile;
    };
    for (const Case& c : {Case{"", true}, Case{"Usb3Link=0\n", true},
                          Case{"Usb3Link=0\nFirmwareLevel=0\n", false}}) {
        FirmwareBench bench({{"b1", ChipKey(12, c.keys)}});
        bench.updates(true, true);
        bench.setFirmware(fwmaker::MakeFirmwareFile(12, "6321"));
        bench.run();
        EXPECT_EQ(bench.record().firmwareState, P) << c.keys;
        // DF with data out programs through the task file; FF 04 11 writes SPI.
        EXPECT_EQ(Sent(bench.bridge(), {0xFF, 0x04, 0x11}) == 0, c.taskFile) << c.keys;
    }
}

TEST(NewerFlashRouteTest, Chip13IsToldFf0425First) {
    FirmwareBench bench({{"b1", ChipKey(13)}});
    bench.updates(true, true);
    bench.setFirmware(fwmaker::MakeFirmwareFile(13, "8571"));
    bench.run();
    EXPECT_EQ(bench.record().firmwareState, P);
    EXPECT_EQ(Sent(bench.bridge(), {0xFF, 0x04, 0x25}), 1u);
}

TEST(NewerFlashRouteTest, Chip20KeepsTheBlockOfItsFlashOnAConfigurationUpdate) {
    FirmwareBench bench({{"b1", ChipKey(20)}});
    Bytes flash = fwmaker::MakeFirmwareFile(20, "9391");
    flash.resize(0x80000, 0xFF);
    bench.bridge().inspect([&](sim::BridgeState& state) { state.flash.load(flash); });
    bench.updates(false, true);
    bench.run();
    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, P, O, 100, 1}));
    // The firmware stays as it was.
    EXPECT_TRUE(bench.bridge().flash(0x2000, 0x1000) ==
                Bytes(flash.begin() + 0x2000, flash.begin() + 0x3000));
}

TEST(NewerFlashRouteTest, AFlashThatCannotBeReadFailsTheConfigurationUpdate) {
    FirmwareBench bench({{"b1", ChipKey(20)}});
    bench.updates(false, true);
    // Every DF flash read of the bridge is refused.
    bench.bridge().faults().add(sim::FaultRule::On(0xDF).always().checkCondition());
    bench.run();
    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, F, O, 100, -1}));
}

// Map to HDD String: the block names the drive by its INQUIRY vendor and
// product, each zero-padded in its own place.
TEST(NewerFlashRouteTest, MapToHddStringPutsTheDrivesInquiryTextsIntoTheBlock) {
    FirmwareBench bench({{"b1", ChipKey(19, "InquiryVendor=ACME\nInquiryProduct=Disk 2000\n")}});
    bench.updates(true, true);
    bench.copy().MapToHDName = 1;
    bench.setFirmware(fwmaker::MakeFirmwareFile(19, "8451"));
    bench.run();
    ASSERT_EQ(bench.record().eepromState, P);
    const Bytes text = bench.bridge().flash(kBlockInFlash + kManufacturerText, 24);
    Bytes expected(24, 0);
    const std::string vendor = "ACME", product = "Disk 2000";
    std::copy(vendor.begin(), vendor.end(), expected.begin());
    std::copy(product.begin(), product.end(), expected.begin() + 8);
    EXPECT_EQ(text, expected);
}

// ---------------------------------------------------------------------------
// The firmware check.

TEST(FirmwareCheckTest, PassesOnTheFirmwareTheBridgeHoldsAndFailsOnAnother) {
    FirmwareBench bench({{"b1", ChipKey(12)}});
    const Bytes file = fwmaker::MakeFirmwareFile(12, "6321");
    const auto held = bench.world().folder() / "held.bin";
    const auto other = bench.world().folder() / "other.bin";
    support::WriteFile(held, std::string(file.begin(), file.end()));
    Bytes changed = file;
    changed[0x3000] ^= 0xFF;
    support::WriteFile(other, std::string(changed.begin(), changed.end()));
    Bytes flash = file;
    flash.resize(0x80000, 0xFF);
    bench.bridge().inspect([&](sim::BridgeState& state) { state.flash.load(flash); });
    bench.copy().EnFWCheck = 1;

    for (const auto& [name, state] : {std::pair{held, P}, std::pair{other, F}}) {
        records::CopyText(bench.copy().FwFileName, name.string());
        bench.run();
        EXPECT_EQ(bench.record().firmwareCheckState, state) << name;
        EXPECT_EQ(bench.record().result, state == P ? 1 : -1) << name;
    }
}

// ---------------------------------------------------------------------------
// The final restart of a clone product.

FirmwareBench& CloneSettings(FirmwareBench& bench) {
    bench.updates(true, true);
    bench.copy().EnCloneProduct = 1;
    bench.copy().MPResetWait = 2;
    bench.setFirmware(fwmaker::MakeFirmwareFile(12, "6321"));
    return bench;
}

const Bytes kActivate = {0x3B, 0x0F};  // WRITE BUFFER mode 15

TEST(CloneRestartTest, AProgrammedCloneIsRestartedOnceMoreAndPostsOnItsReturn) {
    FirmwareBench bench({{"b1", ChipKey(12)}});
    CloneSettings(bench);
    bench.run();
    const std::vector<FirmwareView> expected = {{O, O, O, 5, 0},
                                                {O, O, O, 5, 0},
                                                {O, O, R, 95, 0},
                                                {O, R, R, 95, 0},  // back from the restart
                                                {O, P, P, 100, 1}};
    EXPECT_EQ(bench.host().views(), expected);
    EXPECT_EQ(Sent(bench.bridge(), kActivate), 1u);
    EXPECT_EQ(bench.record().refound, 1);
}

TEST(CloneRestartTest, AnOrdinaryProductIsNotRestarted) {
    FirmwareBench bench({{"b1", ChipKey(12)}});
    CloneSettings(bench).copy().EnCloneProduct = 0;
    bench.run();
    EXPECT_EQ(Sent(bench.bridge(), kActivate), 0u);
    EXPECT_EQ(bench.host().posts(), 4);
}

// A failed download is never activated.
TEST(CloneRestartTest, AFailedUpdateIsNotRestarted) {
    FirmwareBench bench({{"b1", ChipKey(12, "Usb3Link=0\nFirmwareLevel=0\n")}});
    CloneSettings(bench);
    // The FF 04 road: every SPI write is refused.
    bench.bridge().faults().add(
        sim::FaultRule::On(0xFF).withByte(2, 0x11).always().checkCondition());
    bench.run();
    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, F, F, 100, -1}));
    EXPECT_EQ(Sent(bench.bridge(), kActivate), 0u);
}

TEST(CloneRestartTest, TheStationsStandbyTimeIsSetAfterTheRestart) {
    FirmwareBench bench({{"b1", ChipKey(12)}});
    CloneSettings(bench);
    bench.switches().EnQZR921StandbyTime = 1;
    // The standby command itself still reads the station's switch.
    records::EnQZR921StandbyTime = 1;
    bench.copy().StandbyTimer = 7;
    bench.run();
    records::EnQZR921StandbyTime = 0;
    EXPECT_EQ(bench.record().result, 1);
    EXPECT_EQ(Sent(bench.bridge(), {0x55}), 1u);  // MODE SELECT(10)
    bench.bridge().inspect([](sim::BridgeState& state) {
        EXPECT_TRUE(state.powerCondition.standby);
        EXPECT_EQ(state.powerCondition.standbyTimer, 7u * 600u);
    });
}

TEST(CloneRestartTest, ABridgeThatDoesNotComeBackFailsWhileTheOthersPass) {
    FirmwareBench bench({{"b1", ChipKey(12)}, {"b2", ChipKey(12)}, {"b3", ChipKey(12)}});
    CloneSettings(bench);
    bench.bridge("b2").faults().add(sim::FaultRule::On(0x3B).withByte(1, 0x0F).vanish());

    bench.runAll();

    for (const char* name : {"b1", "b3"}) {
        EXPECT_EQ(FirmwareView::Of(bench.record(name)), (FirmwareView{O, P, P, 100, 1})) << name;
        EXPECT_EQ(Sent(bench.bridge(name), kActivate), 1u) << name;
    }
    EXPECT_EQ(FirmwareView::Of(bench.record("b2")), (FirmwareView{O, F, F, 100, -1}));
    EXPECT_EQ(bench.record("b2").refound, 0);
    EXPECT_EQ(records::ResetBarrierCount.load(), records::ActivePortCount.load());
}

}  // namespace
