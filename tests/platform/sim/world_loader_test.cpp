#include "platform/sim/world_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "sim_world_fixture.h"

namespace {

using sim::ParseWorld;

constexpr const char* kMinimal =
    "[root r1]\nKind=root_hub20\nPorts=2\n"
    "[bridge b1]\nAttach=r1:1\nChipType=11\nSerial=X1\nMasterType=ATA\n";

TEST(WorldLoader, ReadsTheDemoBench) {
    const auto spec = sim_test::LoadOrFail(sim_test::SourceDir() / "resources/sim/demo-20.ini");
    EXPECT_EQ(spec.name, "demo-20");
    ASSERT_EQ(spec.bridges.size(), 20u);
    EXPECT_EQ(spec.hubs.size(), 4u);
    std::set<int> chipTypes;
    for (const auto& bridge : spec.bridges) {
        chipTypes.insert(bridge.chipType);
        EXPECT_TRUE(bridge.serial.has_value()) << bridge.name;
    }
    EXPECT_GE(chipTypes.size(), 10u);
}

TEST(WorldLoader, TakesDefaultsFromTheChipTableAndKeysOverThem) {
    const auto result =
        ParseWorld(std::string(kMinimal) +
                   "FlashJedec=EF 40 15\nFirmwareVersion=7.7.0.16.0\nStatusWord=0040\n");
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& bridge = result.spec->bridges[0];
    EXPECT_EQ(bridge.chipCode, "q631");
    EXPECT_EQ(bridge.configInFlash, true);
    EXPECT_EQ(bridge.flash.size, 2u * 1024 * 1024) << "capacity code 0x15 is 2 MB";
    EXPECT_EQ(bridge.statusWord, 0x0040);
    const auto& info = *bridge.firmwareInfo;
    EXPECT_EQ(info[0], 0xF4);
    EXPECT_EQ(info[1], 0xE7);
    EXPECT_EQ(std::string(info.begin() + 8, info.begin() + 12), "6310");
    EXPECT_EQ(info[6], 7);
    EXPECT_EQ(info[7], 7);
    EXPECT_EQ(info[12], 0);
    EXPECT_EQ(info[13], 16);
    EXPECT_EQ(info[14], 0);
    EXPECT_EQ(bridge.presenceRegister(), 0x04);
    EXPECT_EQ(bridge.vpdText, "X1");
}

TEST(WorldLoader, NamesTheOsVersions) {
    const auto vista = ParseWorld("[world]\nOsVersion=vistasp1\n");
    ASSERT_TRUE(vista.ok()) << vista.error;
    EXPECT_EQ(vista.spec->osVersion.major, 6u);
    EXPECT_EQ(vista.spec->osVersion.minor, 0u);
    EXPECT_EQ(vista.spec->osVersion.servicePackMajor, 1u);
    const auto linux = ParseWorld("[world]\nOsVersion=linux\n");
    ASSERT_TRUE(linux.ok());
    EXPECT_FALSE(linux.spec->osVersion.isWindowsFamily);
}

struct Malformed {
    const char* text;
    const char* error;  // a part of the message
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.error;
}

class MalformedWorld : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedWorld, IsRefusedWithAMessageThatSaysWhere) {
    const auto result = ParseWorld(GetParam().text, "bad.ini");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find(GetParam().error), std::string::npos) << result.error;
    EXPECT_EQ(result.error.rfind("bad.ini: ", 0), 0u) << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedWorld,
    ::testing::Values(
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nChipType=40\n",
                  "[bridge b1] ChipType: \"40\" is not a number from 0 to 31"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=nowhere:1\n", "no hub named \"nowhere\""},
        Malformed{"[root r1]\nPorts=2\n[bridge b1]\nAttach=r1:3\n", "has only 2 ports"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\n[bridge b2]\nAttach=r1:1\n",
                  "is already taken"},
        Malformed{"[root r1]\n[bridge b1]\n", "[bridge b1] Attach: missing"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1\n", "is not hub:port"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nChiptype=4\nColour=red\n",
                  "Colour: unknown key"},
        Malformed{"[gizmo g1]\n", "unknown section"}, Malformed{"[bridge]\n", "needs a name"},
        Malformed{"[root r1]\n[hub r1]\nAttach=r1:1\n", "the name is used twice"},
        Malformed{"[hub h1]\nAttach=h2:1\n[hub h2]\nAttach=h1:1\n",
                  "is not connected to a root hub"},
        Malformed{"[world]\nOsVersion=95\n", "OsVersion"},
        Malformed{"[world]\nClock=sundial\n", "is not virtual, real or scaled:N"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMasterType=SATA\n",
                  "is neither ATA nor ATAPI"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMasterModel=X\n", "MasterType: missing"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMasterType=ATA\nMasterSectorSize=520\n",
                  "must be 512, 1024, 2048 or 4096"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nEeprom=0102GG\n", "[bridge b1] Eeprom"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMemory=720F\n", "is not ADDRESS:BYTES"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nFlashSize=5000\n", "is not a power of two"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nFirmwareVersion=1.300\n",
                  "FirmwareVersion"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nFault1=DF jam\n", "unknown term \"jam\""},
        Malformed{"[world]\nSystemDrive=C\n[root r1]\n[bridge "
                  "b1]\nAttach=r1:1\nMasterType=ATA\nMasterVolumes=C\n",
                  "drive letter C: is already in use"}));

TEST(WorldLoader, AFlashImageNameTheSystemRefusesIsAnError) {
    const std::string tooLong(300, 'a');  // longer than a file name may be
    const auto result =
        ParseWorld(std::string(kMinimal) + "FlashImage=" + tooLong + "\n", "bad.ini",
                   std::filesystem::temp_directory_path());
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find("[bridge b1] FlashImage: no file"), std::string::npos)
        << result.error;
}

TEST(WorldLoader, MissingFileIsAnError) {
    const auto result = sim::LoadWorldFile("/nonexistent/world.ini");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("no such world file"), std::string::npos);
}

TEST(WorldLoader, ReadsFaultsFromTheWorldFile) {
    const auto result =
        ParseWorld(std::string(kMinimal) +
                   "Fault1=DF:11=FD check nth=2\nFault2=12 short=4 always\nVanishAfter=9\n");
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& bridge = result.spec->bridges[0];
    ASSERT_EQ(bridge.faults.size(), 2u);
    EXPECT_EQ(bridge.faults[0].opcode, 0xDF);
    ASSERT_TRUE(bridge.faults[0].byte.has_value());
    EXPECT_EQ(bridge.faults[0].byte->index, 11u);
    EXPECT_EQ(bridge.faults[0].byte->value, 0xFD);
    EXPECT_EQ(bridge.faults[0].nthTime, 2u);
    EXPECT_EQ(bridge.faults[1].kind, sim::FaultKind::ShortTransfer);
    EXPECT_EQ(bridge.faults[1].shortLength, 4u);
    EXPECT_EQ(bridge.faults[1].times, 0u);
    EXPECT_EQ(bridge.vanishAfterCommands, 9u);
}

}  // namespace
