// What shows that a simulated bridge runs firmware follows what its flash
// holds when it starts: erased and restarted it shows none, programmed with
// a firmware file and restarted it shows that one, as the station's own
// firmware check and version text see it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bridge/firmware_version.h"
#include "bridge/flash_firmware_check.h"
#include "platform/sim/world_loader.h"
#include "sim_world_fixture.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kRestartMs = 1000;
const Bytes kRestartCdb = {0xFF, 0x04, 0x26, 'Q', 'Z', 0, 0, 0, 0, 0, 0, 0};

struct Family {
    std::uint8_t chipType;
    const char* chipNumber;  // the number its firmware files carry
};

// A family of each kind of evidence: blocks in flash at 0x4000 (7), 0x1000
// (13), 0xBFF0 (19, 20, the last without a flag), copied into bridge memory
// from flash 0 (4) or 0x1000 (9), and the newest chips' booted image (21, 25).
constexpr Family kFamilies[] = {{4, "416"},  {9, "628"},  {12, "632"}, {13, "857"},
                                {19, "845"}, {20, "939"}, {21, "921"}, {25, "949"}};

class FirmwareEvidenceTest : public sim_test::SimWorldTest {
  protected:
    void SetUp() override {}
    void StartWith(std::uint8_t chipType, const std::string& keys) {
        const std::string text =
            "[root r1]\nKind=root_hub30\nPorts=2\n[bridge b1]\nAttach=r1:1\nSerial=SN-1\n"
            "MasterType=ATA\nFlashSize=0x80000\nRestartMs=" +
            std::to_string(kRestartMs) + "\nChipType=" + std::to_string(chipType) + "\n" + keys;
        auto parsed = sim::ParseWorld(text, "evidence.ini");
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        Start(std::move(*parsed.spec));
        chipType_ = chipType;
    }
    void restart() {
        ASSERT_EQ(out(diskPath("b1"), kRestartCdb, {}).scsiStatus, sim::kStatusGood);
        clock().advanceMs(kRestartMs);
        ASSERT_TRUE(bridge("b1").present());
    }
    // The station's view: the version text and its firmware check.
    std::pair<std::string, int> seen() {
        std::array<char, records::kFirmwareVersionChars> text{};
        const std::string path = diskPath("b1");
        EXPECT_EQ(bridge::GetBridgeFirmwareVersion(chipType_, path.c_str(), text), 1);
        const std::string version(text.data());
        return {version, bridge::CheckFlashFirmware(path.c_str(), chipType_, version.c_str())};
    }
    void setFlash(const Bytes& contents) {
        bridge("b1").inspect([&](sim::BridgeState& state) {
            state.flash.eraseChip(0, 0);
            state.flash.program(0, contents);
        });
    }

    std::uint8_t chipType_ = 0;
};

Bytes FileOf(const Family& family) {
    if (family.chipType == 21) {
        return fwmaker::MakeImage256K(family.chipNumber, false);
    }
    Bytes file = fwmaker::MakeFirmwareFile(family.chipType, family.chipNumber);
    if (family.chipType == 25) {
        file.resize(0xC400);  // the image, without the configuration area behind it
    }
    return file;
}

// Chip types 4 and 9 start with firmware outside the modelled flash (below).
TEST_F(FirmwareEvidenceTest, AnErasedFlashShowsNoFirmwareAfterTheRestart) {
    for (const Family& family : kFamilies) {
        if (family.chipType == 4 || family.chipType == 9) {
            continue;
        }
        SCOPED_TRACE(family.chipNumber);
        StartWith(family.chipType, "");
        EXPECT_NE(seen().second, 0);
        setFlash({});
        restart();
        EXPECT_EQ(seen().second, 0);
    }
}

TEST_F(FirmwareEvidenceTest, AProgrammedFileShowsAfterTheRestart) {
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.chipNumber);
        StartWith(family.chipType, "Firmware=0\n");
        EXPECT_EQ(seen().second, 0);
        setFlash(FileOf(family));
        restart();
        EXPECT_NE(seen().second, 0);
    }
}

TEST_F(FirmwareEvidenceTest, TheVersionTextFollowsTheFirmware) {
    // Chip type 13's internal code reports a version of its own.
    StartWith(13, "FirmwareVersion=3.4.5.16.1\n");
    EXPECT_EQ(seen().first, "3.04.05.16.01");
    setFlash({});
    restart();
    EXPECT_EQ(seen().first, "9.18.01.16.00");
    setFlash(fwmaker::MakeFirmwareFile(13, "857"));
    restart();
    EXPECT_EQ(seen(), (std::pair<std::string, int>{"3.04.05.16.01", 1}));
}

TEST_F(FirmwareEvidenceTest, ARestartOverAnUntouchedFlashKeepsTheWorldsFirmware) {
    // Chip type 4's world firmware is not in the flash it models, which
    // starts erased: it stays until the flash changes.
    StartWith(4, "");
    setFlash({});
    restart();
    EXPECT_NE(seen().second, 0);
    const Bytes block = bridge("b1").memory(0xC000, 10);
    setFlash(Bytes(16, 0x00));
    restart();
    EXPECT_EQ(seen().second, 0);
    EXPECT_EQ(bridge("b1").memory(0xC000, 10), Bytes(10, 0));
    EXPECT_NE(block, Bytes(10, 0));
}

TEST_F(FirmwareEvidenceTest, TheNewestChipsBootTheProgrammedImage) {
    StartWith(21, "Firmware=0\n");
    const Bytes image = fwmaker::MakeImage256K("921", true);
    setFlash(image);
    restart();
    bridge("b1").inspect([&](sim::BridgeState& state) {
        EXPECT_EQ(state.firmwareRun.mode, sim::RunMode::Image);
        EXPECT_EQ(state.firmwareRun.image, image);
        EXPECT_EQ(state.firmwareInfo[6], 0);
    });
}

}  // namespace
