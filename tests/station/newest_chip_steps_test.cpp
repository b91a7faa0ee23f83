// The newest chips' sequence in the worker (chip types 21 to 24) and chip
// type 25, on simulated bridges that answer READ BUFFER and WRITE BUFFER:
// the downloads from the running and the ROM state, the clone's erase and
// restart before its download, the identity kept from the bridge, and the
// identity block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/sim_faults.h"
#include "records/fixed_text.h"
#include "tests/station/firmware_bench.h"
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

// Firmware info byte 6 tells the state: 1 the ROM code, else running; bytes
// 6 and 7 of 2 and 0 are the second firmware version.
const std::string kRunning = "ChipType=21\nFirmwareVersion=3.0.1.2.3\n";
const std::string kVersion2 = "ChipType=21\nFirmwareVersion=2.0.1.2.3\n";
const std::string kRom = "ChipType=21\nFirmware=0\n";

const Bytes kActivate = {0x3B, 0x0F};  // WRITE BUFFER mode 15
const Bytes kAnyWriteBuffer = {0x3B};
const Bytes kChipErase = {0xDF, 0x03};
const Bytes kIdentity = {0xC3, 0x30};
const Bytes kReadBuffer = {0x3C};

void Newest(FirmwareBench& bench, bool fw, bool ee, bool clone = false) {
    bench.updates(fw, ee);
    bench.copy().EnCloneProduct = clone ? 1 : 0;
    bench.copy().MPResetWait = 5;
    bench.copy().identityVid = 0x1F3C;
    bench.copy().identityPid = 0x6A21;
    records::CopyFixedWidth(bench.copy().identitySerial, "SERIAL42");
    bench.copy().identitySerialLength = 8;
    bench.setFirmware(fwmaker::MakeImage256K("921", clone));
}

struct NewestCase {
    std::string name;
    std::string bridge;
    bool fw, ee, clone;
    StepState firmware, eeprom;
};
void PrintTo(const NewestCase& c, std::ostream* out) {
    *out << c.name;
}

class NewestChipTest : public testing::TestWithParam<NewestCase> {};

TEST_P(NewestChipTest, EndsInTheStatesOfTheUpdatesThatWereOn) {
    const auto& c = GetParam();
    FirmwareBench bench({{"b1", c.bridge}});
    Newest(bench, c.fw, c.ee, c.clone);
    bench.run();
    const std::int32_t result = c.firmware == F || c.eeprom == F ? -1 : 1;
    EXPECT_EQ(FirmwareView::Of(bench.record()),
              (FirmwareView{O, c.eeprom, c.firmware, 100, result}));
}

INSTANTIATE_TEST_SUITE_P(
    States, NewestChipTest,
    testing::Values(NewestCase{"BothRunning", kRunning, true, true, false, P, P},
                    NewestCase{"BothVersion2", kVersion2, true, true, false, P, P},
                    NewestCase{"BothFromRom", kRom, true, true, false, P, P},
                    NewestCase{"FirmwareRunning", kRunning, true, false, false, P, O},
                    NewestCase{"FirmwareFromRom", kRom, true, false, false, P, O},
                    NewestCase{"ConfigurationRunning", kRunning, false, true, false, O, P},
                    // A bridge in its ROM state holds no image to stamp again.
                    NewestCase{"ConfigurationInRomFails", kRom, false, true, false, O, F},
                    NewestCase{"CloneBoth", kRunning, true, true, true, P, P},
                    NewestCase{"CloneFirmware", kRunning, true, false, true, P, O},
                    NewestCase{"CloneConfiguration", kRunning, false, true, true, O, P}),
    [](const auto& info) { return info.param.name; });

// Every chip type of the sequence in its ROM state with only the
// configuration chosen: nothing to stamp, the step fails.
TEST(NewestChipTest, EachChipTypeInItsRomStateFailsAConfigurationOnlyUpdate) {
    for (const int chipType : {21, 22, 23, 24}) {
        FirmwareBench bench({{"b1", "ChipType=" + std::to_string(chipType) + "\nFirmware=0\n"}});
        Newest(bench, false, true);
        bench.run();
        EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, F, O, 100, -1})) << chipType;
        EXPECT_EQ(Sent(bench.bridge(), kAnyWriteBuffer), 0u) << chipType;
    }
}

TEST(NewestChipTest, BothUpdatesPostWhenTheConfigurationStarts) {
    FirmwareBench bench({{"b1", kRunning}});
    Newest(bench, true, true);
    bench.run();
    const std::vector<FirmwareView> expected = {{O, O, O, 5, 0},
                                                {O, O, O, 5, 0},
                                                {O, O, R, 95, 0},  // the firmware copy
                                                {O, R, R, 95, 0},  // the configuration starts
                                                {O, P, P, 100, 1}};
    EXPECT_EQ(bench.host().views(), expected);
    EXPECT_EQ(Sent(bench.bridge(), kIdentity), 1u);
}

// A clone running its flash firmware is erased and restarted into its ROM
// state before the download, and restarted once more at the end.
TEST(NewestChipTest, ACloneIsErasedRestartedAndActivated) {
    FirmwareBench bench({{"b1", kRunning}});
    Newest(bench, true, true, true);
    bench.run();
    const std::vector<FirmwareView> expected = {
        {O, O, O, 5, 0},  {O, O, O, 5, 0},  {O, O, R, 95, 0},
        {O, R, R, 95, 0}, {O, R, R, 95, 0},  // back from the restart into the ROM state
        {O, R, R, 95, 0},                    // back from the final restart
        {O, P, P, 100, 1}};
    EXPECT_EQ(bench.host().views(), expected);
    // The erase before the one vendor restart; the download from the ROM
    // state erases again itself.
    const auto log = bench.bridge().commandLog();
    const auto restart = std::find_if(log.begin(), log.end(), [](const auto& r) {
        return r.cdb[0] == 0xFF && r.cdb[1] == 0x04 && r.cdb[2] == 0x26;
    });
    ASSERT_NE(restart, log.end());
    EXPECT_TRUE(std::any_of(log.begin(), restart,
                            [](const auto& r) { return r.cdb[0] == 0xDF && r.cdb[1] == 0x03; }));
    EXPECT_EQ(Sent(bench.bridge(), {0xFF, 0x04, 0x26}), 1u);
    EXPECT_EQ(Sent(bench.bridge(), kActivate), 1u);
}

TEST(NewestChipTest, AFailedEraseGoesStraightToTheEnd) {
    FirmwareBench bench({{"b1", kRunning}});
    Newest(bench, true, true, true);
    bench.bridge().faults().add(sim::FaultRule::On(0xDF).withByte(1, 0x03).checkCondition());
    bench.run();
    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, F, F, 100, -1}));
    EXPECT_EQ(Sent(bench.bridge(), kAnyWriteBuffer), 0u);
}

TEST(NewestChipTest, ABridgeThatDoesNotComeBackIntoItsRomStateFails) {
    FirmwareBench bench({{"b1", kRunning + "RestartComeback=never\n"}});
    Newest(bench, true, false, true);
    bench.copy().MPResetWait = 2;
    bench.run();
    EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, O, F, 100, -1}));
    EXPECT_EQ(bench.record().refound, 0);
}

// Without the identity it carries the bridge would get the file's: the port
// fails before anything is erased or downloaded.
TEST(NewestChipTest, AnUnreadableDeviceBufferFailsAFirmwareUpdateBeforeTheDownload) {
    for (const bool clone : {false, true}) {
        FirmwareBench bench({{"b1", kRunning}});
        Newest(bench, true, false, clone);
        bench.bridge().faults().add(sim::FaultRule::On(0x3C).always().checkCondition());
        bench.run();
        EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, O, F, 100, -1})) << clone;
        EXPECT_EQ(Sent(bench.bridge(), kAnyWriteBuffer), 0u) << clone;
        EXPECT_EQ(Sent(bench.bridge(), kChipErase), 0u) << clone;
        EXPECT_EQ(Sent(bench.bridge(), kIdentity), 0u) << clone;
    }
}

// An ordinary product's image is read from bank 1 only: both banks of what
// goes back carry it.
TEST(NewestChipTest, AConfigurationUpdateSendsBothBanksAlike) {
    FirmwareBench bench({{"b1", kRunning}});
    Newest(bench, false, true);
    bench.run();
    ASSERT_EQ(bench.record().eepromState, P);
    bench.bridge().inspect([](sim::BridgeState& state) {
        const auto& image = state.firmwareRun.image;
        ASSERT_GE(image.size(), 0x40000u);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x20000, image.begin() + 0x20000));
    });
}

TEST(IdentityBlockTest, CarriesTheCopysIdsAndSerialFilledWithSpaces) {
    FirmwareBench bench({{"b1", kRunning}});
    Newest(bench, false, true);
    bench.run();
    const auto log = bench.bridge().commandLog();
    const auto sent =
        std::find_if(log.begin(), log.end(), [](const auto& r) { return r.cdb[0] == 0xC3; });
    ASSERT_NE(sent, log.end());
    EXPECT_EQ(Bytes(sent->cdb.begin() + 4, sent->cdb.begin() + 8), (Bytes{0x1F, 0x3C, 0x6A, 0x21}));
    ASSERT_EQ(sent->dataOut.size(), 72u);
    const std::string serial(sent->dataOut.begin() + 52, sent->dataOut.end());
    EXPECT_EQ(serial, "SERIAL42            ");
}

// Ports of one run draw their random bytes each from a generator of its own.
TEST(IdentityBlockTest, PortsSendTheirBlocksAtOnce) {
    FirmwareBench bench({{"b1", kRunning}, {"b2", kRunning}, {"b3", kRunning}});
    Newest(bench, false, true);
    bench.runAll();
    for (const char* name : {"b1", "b2", "b3"}) {
        EXPECT_EQ(bench.record(name).eepromState, P) << name;
        EXPECT_EQ(Sent(bench.bridge(name), kIdentity), 1u) << name;
    }
}

// ---------------------------------------------------------------------------
// Chip type 25.

TEST(Chip25Test, BothUpdatesAndAConfigurationKeptFromFlash) {
    for (const bool fw : {true, false}) {
        FirmwareBench bench({{"b1", "ChipType=25\n"}});
        bench.updates(fw, true);
        bench.setFirmware(fwmaker::MakeFirmwareFile(25, "949"));
        bench.run();
        EXPECT_EQ(FirmwareView::Of(bench.record()), (FirmwareView{O, P, fw ? P : O, 100, 1})) << fw;
    }
}

}  // namespace
