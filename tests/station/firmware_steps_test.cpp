// The port worker's firmware steps on simulated bridges: the firmware
// check, the choice between the combined update path and the separate
// steps, the states and postings of each, the separate configuration-memory
// step's disk fallback, and the descriptor block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bridge/disk_firmware_writer.h"
#include "bridge/firmware_update.h"
#include "platform/sim/sim_faults.h"
#include "records/chip_type.h"
#include "records/fixed_text.h"
#include "tests/station/firmware_bench.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

using firmware_test::BenchBridge;
using firmware_test::Bytes;
using firmware_test::F;
using firmware_test::FirmwareBench;
using firmware_test::FirmwareView;
using firmware_test::O;
using firmware_test::P;
using firmware_test::R;
using records::StepState;

// The progress the worker reaches before its programming steps: 5 at the
// start and every disk step's share, run or not.
constexpr std::int32_t kBeforeCheck = 85;
// The firmware check's share of 10 on top of the 85. It is counted even when the check is off: the
// runs below that leave EnFWCheck alone still post 95.
constexpr std::int32_t kAfterCheck = 95;

// The progress at the end's first wait: 110 after the separate steps, 95
// after the combined path.
std::int32_t ProgressBeforeEnd(FirmwareBench& bench) {
    // Stays -1 if the run never sleeps for 2 ms, so a missing wait fails the caller's comparison
    // instead of passing for a progress value.
    std::int32_t seen = -1;
    // The progress has to be caught during the run, because the end sets it to 100 on both paths
    // and the finished record can no longer tell them apart. The test on seen keeps the first 2 ms
    // wait and ignores later ones.
    bench.world().clock().onSleep([&](std::uint32_t ms) {
        if (ms == 2 && seen < 0) {
            seen = bench.record().progress;
        }
    });
    bench.run();
    return seen;
}

Bytes Firmware(std::size_t length, std::uint8_t seed = 9) {
    return fwmaker::FirmwareBody(length, seed);
}

// ---------------------------------------------------------------------------
// Gates.

TEST(FirmwareStepsTest, WithEveryGateShutNothingIsProgrammedOrPosted) {
    FirmwareBench bench;
    bench.run();
    // A port with nothing to do still passes: the end posts progress 100 and result 1 although the
    // three step states stay not run.
    const std::vector<FirmwareView> expected = {
        {O, O, O, 5, 0},    // start
        {O, O, O, 5, 0},    // identity verification, gate shut
        {O, O, O, 100, 1},  // end
    };
    EXPECT_EQ(bench.host().views(), expected);
}

// The firmware for the updates is set in memory as well, so they would have something to program.
// An unchanged flash therefore shows that the failed check held them back, not that the image was
// lacking.
TEST(FirmwareStepsTest, AFirmwareFileThatCannotBeFoundFailsTheCheckAndStopsTheUpdates) {
    FirmwareBench bench;
    bench.copy().EnFWCheck = 1;
    records::CopyText(bench.copy().FwFileName, "/no/such/folder/fw.bin");
    bench.updates(true, true);
    bench.setFirmware(Firmware(0x4000));
    const Bytes flashBefore = bench.bridge().flash(0, 0x10000);

    bench.run();

    const std::vector<FirmwareView> expected = {
        {O, O, O, 5, 0},
        {O, O, O, 5, 0},
        {F, O, O, kBeforeCheck, 0},  // the check's posting, before its progress
        {F, O, O, 100, -1},
    };
    EXPECT_EQ(bench.host().views(), expected);
    EXPECT_TRUE(bench.bridge().flash(0, 0x10000) == flashBefore);
}

TEST(FirmwareStepsTest, AfterAnEarlierFailureTheCheckFailsUntriedAndNothingIsProgrammed) {
    FirmwareBench bench;
    bench.live().EnVenderCheck = 1;
    // The bridge does not report this vendor ID, so the port has already failed in the identity
    // verification when the firmware check's turn comes. The check then takes the state Fail, not
    // NotRun, while both updates stay NotRun.
    records::CopyText(bench.live().VerifyVenderID, "FFFF");
    bench.copy().EnFWCheck = 1;
    bench.updates(true, true);
    bench.setFirmware(Firmware(0x4000));
    // Drops whatever was logged before the run, so that the loop below judges the worker's own
    // commands alone.
    bench.bridge().clearCommandLog();

    bench.run();

    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{F, O, O, 100, -1}));
    // The flash is still prepared (its status is read), but never written.
    for (const auto& command : bench.bridge().commandLog()) {
        EXPECT_FALSE(command.cdb[0] == 0xFF && command.cdb[1] == 0x04 && command.cdb[2] == 0x11);
    }
}

// ---------------------------------------------------------------------------
// EEPROMOnly: every chip type takes the separate steps.

struct SeparateCase {
    records::ChipType chipType;
    // Also decides the expected message: Fail stands for a chip type the separate step refuses,
    // which brings up kNoFirmwareUpdateText, and Pass for a run without messages.
    StepState firmware;  // the separate firmware step's outcome
};
void PrintTo(const SeparateCase& c, std::ostream* out) {
    *out << "chip type " << int{c.chipType};
}

class EepromOnlyTest : public testing::TestWithParam<SeparateCase> {};

TEST_P(EepromOnlyTest, TheSeparateFirmwareStepRunsAndAddsItsProgress) {
    FirmwareBench bench({{"b1", "ChipType=" + std::to_string(GetParam().chipType) + "\n"}});
    // Without this switch chip types such as 9 and 26 would take the combined path, where the
    // progress before the end stops at 95.
    bench.switches().EEPROMOnly = 1;
    bench.switches().ParallelFlashType = 0;
    bench.updates(true, false);
    bench.setFirmware(Firmware(0x4000));

    // 110 is the 95 after the check plus 15 for the separate steps. The configuration update is
    // off here and some chip types refuse the firmware, yet the sum is the same, so the shares do
    // not depend on a step running or passing.
    EXPECT_EQ(ProgressBeforeEnd(bench), 110);

    const auto views = bench.host().views();
    // An assertion that stops the test, since views[2] is read next. The four postings are the
    // start, the verification, the firmware step and the end.
    ASSERT_EQ(views.size(), 4u);
    // The firmware step posts its outcome before its own share is added, so the view still shows
    // 95.
    EXPECT_EQ(views[2], (FirmwareView{O, O, GetParam().firmware, kAfterCheck, 0}));
    const bool refused = GetParam().firmware == F;
    EXPECT_EQ(bench.world().messages(),
              refused ? std::vector<std::string>{std::string(bridge::kNoFirmwareUpdateText)}
                      : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ChipTypes, EepromOnlyTest,
                         testing::Values(SeparateCase{4, P}, SeparateCase{9, F},
                                         SeparateCase{13, F}, SeparateCase{16, P},
                                         SeparateCase{19, F}, SeparateCase{21, F},
                                         SeparateCase{25, F}, SeparateCase{26, P}),
                         [](const auto& info) {
                             return "Chip" + std::to_string(info.param.chipType);
                         });

TEST(FirmwareStepsTest, EepromOnlyWritesTheConfigurationMemoryOfAChipOfTheCombinedPath) {
    FirmwareBench bench({{"b1", "ChipType=9\n"}});
    bench.switches().EEPROMOnly = 1;
    bench.updates(false, true);
    records::CopyText(bench.copy().StringA, "Maker");

    // The call runs the whole bench, so the record and the postings checked below are those of
    // this run. Here the firmware update is the one that is off, and the progress still reaches
    // 110.
    EXPECT_EQ(ProgressBeforeEnd(bench), 110);

    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, P, O, 100, 1}));
    // Start, verification and end: the configuration step does not post.
    EXPECT_EQ(bench.host().posts(), 3);
}

// ---------------------------------------------------------------------------
// The separate configuration-memory step.

struct DiskConfigCase {
    std::string name;
    std::string bridge;  // keys of the bridge's section
    // The keys set the chip and whether its memory takes writes; the two switches after them open
    // the way to the disk. The type 7 bridge passes with eepromAtHdd alone, the D2 bridge with
    // halvory alone.
    int eepromAtHdd;
    int halvory;
    bool resource;  // the program carries its disk-resident firmware
    StepState eeprom;
};
void PrintTo(const DiskConfigCase& c, std::ostream* out) {
    *out << c.name;
}

class DiskConfigTest : public testing::TestWithParam<DiskConfigCase> {};

TEST_P(DiskConfigTest, AMemoryThatTakesNoWritesFallsBackToTheDisk) {
    const auto& c = GetParam();
    FirmwareBench bench({{"b1", c.bridge}});
    bench.switches().EEPROMOnly = 1;  // chip type 7 would take the combined path
    bench.updates(false, true);
    bench.switches().MPEEPROMAtHDD = c.eepromAtHdd;
    bench.switches().MPHalvoryCustomer = c.halvory;
    // The empty resource has to be in place before the run, because the D2 bridge's disk fallback
    // needs that embedded firmware. Even with both switches on, the step then fails.
    if (!c.resource) {
        bench.world().simPlatform().simSystem().setResource(bridge::kEmbeddedFirmwareType,
                                                            bridge::kEmbeddedFirmwareName, {});
    }
    bench.run();
    EXPECT_EQ(FirmwareView::Of(bench.record()).eeprom, c.eeprom);
    // No other step is switched on, so the port's result follows the configuration step alone.
    EXPECT_EQ(bench.record().result, c.eeprom == P ? 1 : -1);
    // The memory kept what it held.
    if (c.bridge.find("EepromReadOnly") != std::string::npos) {
        // This is checked for the passing read-only cases too: a Pass with every byte still 0xFF
        // means that the configuration went to the disk and not into the memory.
        const auto eeprom = bench.bridge().eeprom();
        EXPECT_TRUE(std::all_of(eeprom.begin(), eeprom.end(), [](auto b) { return b == 0xFF; }));
    }
}

// Shared by two cases that differ only in MPEEPROMAtHDD, so the change from Fail to Pass comes
// from that switch.
const std::string kReadOnly7 = "ChipType=7\nEepromReadOnly=1\n";
const std::string kReadOnlyD2 = "ChipType=8\nStepping=AB\nSubStepping=D2\nEepromReadOnly=1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskConfigTest,
    testing::Values(DiskConfigCase{"WritableMemory", "ChipType=7\n", 0, 0, true, P},
                    DiskConfigCase{"ReadOnlyWithoutDisk", kReadOnly7, 0, 0, true, F},
                    DiskConfigCase{"ReadOnlyOnDisk", kReadOnly7, 1, 0, true, P},
                    DiskConfigCase{"D2ForTheCustomer", kReadOnlyD2, 0, 1, true, P},
                    // The disk-resident firmware cannot be written: the step fails.
                    DiskConfigCase{"D2WithoutItsFirmware", kReadOnlyD2, 1, 1, false, F}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The combined update path.

TEST(CombinedUpdateTest, Chip9ProgramsConfigurationAndFirmwareTogether) {
    FirmwareBench bench({{"b1", "ChipType=9\nFlashMaker=SST\n"}});
    bench.updates(true, true);
    // 28 KB behind the 4 KB configuration area end at 4096 + 28672 = 32768, and the flash
    // comparison below starts at 4096 for that reason.
    const Bytes file = Firmware(28 * 1024);
    bench.setFirmware(file);

    EXPECT_EQ(ProgressBeforeEnd(bench), kAfterCheck);

    const std::vector<FirmwareView> expected = {
        {O, O, O, 5, 0},
        {O, O, O, 5, 0},
        {O, O, R, kAfterCheck, 0},  // the firmware copy is made
        {O, P, P, 100, 1},
    };
    EXPECT_EQ(bench.host().views(), expected);
    EXPECT_TRUE(bench.bridge().flash(4096, file.size()) == file);
}

TEST(CombinedUpdateTest, OnlyTheConfigurationPostsAtOnceAndNeedsNoCopy) {
    FirmwareBench bench({{"b1", "ChipType=9\nFlashMaker=SST\n"}});
    bench.updates(false, true);
    bench.run();
    const auto views = bench.host().views();
    ASSERT_EQ(views.size(), 4u);
    // The firmware state is not run here, where the run with both updates shows it running. The
    // configuration state is not marked as running either; its Pass first shows in the end's
    // posting.
    EXPECT_EQ(views[2], (FirmwareView{O, O, O, kAfterCheck, 0}));
    EXPECT_EQ(views[3], (FirmwareView{O, P, O, 100, 1}));
}

TEST(CombinedUpdateTest, TheFortyEightKilobyteImageGetsTheDescriptorsOfTheCopy) {
    FirmwareBench bench({{"b1", "ChipType=4\n"}});
    bench.updates(true, true);
    const Bytes file = Firmware(0x6000);
    bench.setFirmware(file);
    // The live settings and the copy get the same table type and layout, so the two sets agree
    // during the run.
    bench.live().TableType = bench.copy().TableType = 1;
    bench.live().EepromLayout =
        bench.copy().EepromLayout = {8, 10, 14, 15, 16, 0, 20, 21, 64, 21, 0, 0};
    records::CopyText(bench.copy().StringA, "Maker");

    bench.run();

    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, P, P, 100, 1}));
    EXPECT_TRUE(bench.bridge().flash(0, file.size()) == file);
    // "Maker" in UTF-16 at 20 of the image, the image at 0x8000.
    const Bytes descriptor = bench.bridge().flash(0x8000 + 20, 12);
    // The first byte is the length of the whole descriptor, 2 header bytes + 5 characters of 2
    // bytes = 12, and 3 is the USB type of a string descriptor. Each character has its low byte
    // first.
    EXPECT_EQ(descriptor, (Bytes{12, 3, 'M', 0, 'a', 0, 'k', 0, 'e', 0, 'r', 0}));
}

TEST(CombinedUpdateTest, TheParallelFamilyAlwaysTakesTheCombinedPath) {
    FirmwareBench bench({{"b1", "ChipType=26\n"}});
    bench.updates(true, true);
    bench.switches().ParallelFlashType = 0;
    records::CopyText(bench.copy().VenderID, "1F3C");
    records::CopyText(bench.copy().ProductID, "6A21");
    bench.setFirmware(Firmware(0x8000));

    EXPECT_EQ(ProgressBeforeEnd(bench), kAfterCheck);

    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, P, P, 100, 1}));
}

TEST(CombinedUpdateTest, AFailedUpdateFailsBothUpdatesAndThePort) {
    FirmwareBench bench({{"b1", "ChipType=9\nFlashMaker=SST\n"}});
    // Both updates are on because the combined path reports them together: the refused flash
    // writes must turn the configuration state to Fail as well as the firmware state.
    bench.updates(true, true);
    bench.setFirmware(Firmware(28 * 1024));
    // Every flash write is refused.
    bench.bridge().faults().add(
        sim::FaultRule::On(0xFF).withByte(1, 0x04).withByte(2, 0x11).always().checkCondition());
    bench.run();
    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, F, F, 100, -1}));
}

// ---------------------------------------------------------------------------
// The descriptor block.

constexpr records::EepromLayoutValues kType1Layout = {8, 10, 14, 15, 16, 0, 20, 21, 64, 21, 0, 0};
// In both layouts the last six values are pairs of position and character count for maker, product
// and serial. Here the product starts at 52 and may have 21 characters, 2 * 21 + 2 = 44 bytes, so
// it ends exactly where the serial starts, at 96. The type 1 layout has 0, 0 for the serial.
constexpr records::EepromLayoutValues kType2Layout = {0, 2, 6, 7, 8, 0, 12, 18, 52, 21, 96, 13};

// The UTF-16 descriptor of text as the image carries it.
Bytes Descriptor(const std::string& text) {
    // The length counts its own two header bytes and has to fit one byte, so text may have at most
    // 126 characters.
    Bytes bytes = {static_cast<std::uint8_t>(2 * text.size() + 2), 3};
    for (const char c : text) {
        // The high byte is a constant 0, so this serves plain ASCII text only.
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

// Nothing checks the range: at + length must not exceed the 128 bytes of the image. The longest
// use below, 64 + 48 = 112, stays inside.
Bytes Slice(const std::array<std::uint8_t, 128>& image, std::size_t at, std::size_t length) {
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                 image.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// A chip type 14 bridge (separate steps) programming only its configuration.
void DescriptorSettings(FirmwareBench& bench, const records::EepromLayoutValues& layout,
                        std::int32_t tableType) {
    bench.updates(false, true);
    // StringB is left unset in these settings, which is what brings in the default product text in
    // the tests that use them.
    bench.live().TableType = bench.copy().TableType = tableType;
    bench.live().EepromLayout = bench.copy().EepromLayout = layout;
    records::CopyText(bench.copy().StringA, "Maker");
    records::CopyText(bench.copy().String3, "000123");
}

TEST(DescriptorBlockTest, AnUnsetProductIsTheDefaultTextWhole) {
    FirmwareBench bench({{"b1", "ChipType=14\n"}});
    DescriptorSettings(bench, kType1Layout, 1);
    bench.run();
    ASSERT_EQ(bench.record().eepromState, P);
    const auto eeprom = bench.bridge().eeprom();
    EXPECT_EQ(eeprom[15], 0x0B);  // the product string index
    // All 23 characters, past the layout's 21.
    EXPECT_EQ(Slice(eeprom, 64, 48), Descriptor("USB to ATA/ATAPI Bridge"));
    EXPECT_EQ(Slice(eeprom, 20, 12), Descriptor("Maker"));
    // The serial is recorded for the port although the type 1 layout gives it no place in the
    // image.
    EXPECT_EQ(records::FieldText(bench.record().programmedSerial), "000123");
}

TEST(DescriptorBlockTest, TheDefaultProductStopsBeforeTheSerialThatFollowsIt) {
    FirmwareBench bench({{"b1", "ChipType=14\n"}});
    DescriptorSettings(bench, kType2Layout, 2);
    bench.run();
    ASSERT_EQ(bench.record().eepromState, P);
    const auto eeprom = bench.bridge().eeprom();
    EXPECT_EQ(eeprom[7], 0x0B);
    // All 23 characters would take 48 bytes and run from 52 to 99, over the first four bytes of
    // the serial at 96. Cut to 21 characters, the descriptor ends at byte 95.
    EXPECT_EQ(Slice(eeprom, 52, 44), Descriptor("USB to ATA/ATAPI Brid"));
    EXPECT_EQ(Slice(eeprom, 96, 14), Descriptor("000123"));
}

TEST(DescriptorBlockTest, ASetProductAndAChipWithoutTheDefaultKeepTheirText) {
    for (const records::ChipType chipType : {records::ChipType{14}, records::ChipType{4}}) {
        FirmwareBench bench({{"b1", "ChipType=" + std::to_string(chipType) + "\n"}});
        // Chip type 4 would otherwise take the combined path, and this test reads the separate
        // configuration memory. Chip type 14 takes the separate steps anyway.
        bench.switches().EEPROMOnly = 1;
        bench.updates(false, true);
        bench.live().TableType = bench.copy().TableType = 1;
        bench.live().EepromLayout = bench.copy().EepromLayout = kType1Layout;
        records::CopyText(bench.copy().StringB, chipType == 14 ? "Box" : "");
        bench.run();
        const auto eeprom = bench.bridge().eeprom();
        EXPECT_NE(eeprom[15], 0x0B) << int{chipType};
        // "Box" gives 2 * 3 + 2 = 8. Without a text, chip type 4 gets the length 0 and not 2, so
        // Descriptor("") would not match an empty string here.
        EXPECT_EQ(Slice(eeprom, 64, 2), chipType == 14 ? (Bytes{8, 3}) : (Bytes{0, 3}))
            << int{chipType};
    }
}

TEST(DescriptorBlockTest, TableTypeThreeMarksADiskStringWhenTheBoxIsTickedAndShown) {
    constexpr records::EepromLayoutValues kType3Layout = {0,  2,  6,  7,  8,  10,
                                                          12, 30, 48, 30, 84, 30};
    // The box is ticked in both rounds, so the mark must depend on its being shown as well.
    for (const bool shown : {true, false}) {
        FirmwareBench bench({{"b1", "ChipType=14\n"}});
        DescriptorSettings(bench, kType3Layout, 3);
        bench.controls().strA2DiskStrTicked = true;
        bench.controls().strA2DiskStrShown = shown;
        bench.run();
        const auto eeprom = bench.bridge().eeprom();
        // Byte 12 is the maker string's place in this layout and carries the mark 0x32 only in the
        // round with the box shown. The product's length byte below stays 48, the two-byte count
        // for 23 characters, although each character takes one byte here.
        EXPECT_EQ(eeprom[12] == 0x32, shown);
        // One byte per character in table type 3.
        EXPECT_EQ(Slice(eeprom, 48, 4), (Bytes{48, 3, 'U', 'S'}));
    }
}

}  // namespace
