/*
 * Checks that world text becomes the right spec, or is refused with a message that gives file,
 * line and key. Good worlds go through ParseWorld or LoadWorldFile and have their fields compared,
 * including defaults that no key set. Bad worlds are rows of text and expected message part,
 * grouped into suites that run through one parameterized test. Many expected messages hold a line
 * number counted from the start of the text, so adding a line to a text shifts the number its row
 * expects. One test goes further and builds a platform from the spec, to see that the world agrees
 * with the loader.
 */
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

// The demo world is a resource outside the tests' own worlds folder, so this also notices when an
// edit to it stops it from loading.
TEST(WorldLoader, ReadsTheDemoBench) {
    const auto spec = sim_test::LoadOrFail(sim_test::SourceDir() / "resources/sim/demo-20.ini");
    EXPECT_EQ(spec.name, "demo-20");
    ASSERT_EQ(spec.bridges.size(), 20u);
    EXPECT_EQ(spec.hubs.size(), 4u);
    // A set, so that the check below counts different chip types and not bridges.
    std::set<int> chipTypes;
    for (const auto& bridge : spec.bridges) {
        chipTypes.insert(bridge.chipType);
        EXPECT_TRUE(bridge.serial.has_value()) << bridge.name;
    }
    EXPECT_GE(chipTypes.size(), 10u);
}

// The text gives only ChipType=11 and three keys on top, so the chip code and the config flag must
// come from the chip's defaults.
TEST(WorldLoader, TakesDefaultsFromTheChipTableAndKeysOverThem) {
    const auto result =
        ParseWorld(std::string(kMinimal) +
                   "FlashJedec=EF 40 15\nFirmwareVersion=7.7.0.16.0\nStatusWord=0040\n");
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& bridge = result.spec->bridges[0];
    EXPECT_EQ(bridge.chipCode, "q631");
    EXPECT_EQ(bridge.configInFlash, true);
    // The third JEDEC byte is the capacity as a power of two: 0x15 is 21, and 2 to the 21st is
    // 2097152 bytes. No FlashSize key is needed.
    EXPECT_EQ(bridge.flash.size, 2u * 1024 * 1024) << "capacity code 0x15 is 2 MB";
    // StatusWord is read as hexadecimal without a prefix: 0040 is 0x0040, or 64, not 40.
    EXPECT_EQ(bridge.statusWord, 0x0040);
    const auto& info = *bridge.firmwareInfo;
    EXPECT_EQ(info[0], 0xF4);
    EXPECT_EQ(info[1], 0xE7);
    // Four ASCII characters sit in the middle of the version, so its five numbers are split around
    // them. 7.7.0.16.0 puts 7 and 7 in bytes 6 and 7, then 0, 16 and 0 in bytes 12 to 14.
    EXPECT_EQ(std::string(info.begin() + 8, info.begin() + 12), "6310");
    EXPECT_EQ(info[6], 7);
    EXPECT_EQ(info[7], 7);
    EXPECT_EQ(info[12], 0);
    EXPECT_EQ(info[13], 16);
    EXPECT_EQ(info[14], 0);
    EXPECT_EQ(bridge.presenceRegister(), 0x04);
    // No VpdText key is given, so the text is the same as the Serial key's X1.
    EXPECT_EQ(bridge.vpdText, "X1");
}

TEST(WorldLoader, ReadsTheBridgesReservedAreaAndWord106) {
    const auto result =
        ParseWorld(std::string(kMinimal) +
                   "MasterSectors=8192\nMasterReservedSectors=600\nMasterMappedPastEnd=8\n"
                   "MasterPastEnd=answer\nMasterWord106=6003\n");
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& drive = *result.spec->bridges[0].master;
    EXPECT_EQ(drive.reservedSectors, 600u);
    // The reserved sectors are taken off what the drive reports: 8192 - 600 = 7592.
    EXPECT_EQ(drive.reportedSectors(), 7592u);
    EXPECT_EQ(drive.mappedPastEnd, 8u);
    EXPECT_TRUE(drive.pastEndAnswered);
    // Written as 6003 in the file and read as hexadecimal, while the sector counts above are
    // decimal.
    EXPECT_EQ(drive.word106, std::optional<std::uint16_t>(0x6003));

    // The same bridge without the keys: nothing is reserved, reads past the end are not answered,
    // and word 106 is left unset, which is different from being set to 0.
    const auto plain = ParseWorld(kMinimal);
    ASSERT_TRUE(plain.ok()) << plain.error;
    const auto& defaults = *plain.spec->bridges[0].master;
    EXPECT_EQ(defaults.reservedSectors, 0u);
    EXPECT_FALSE(defaults.pastEndAnswered);
    EXPECT_FALSE(defaults.word106.has_value());
}

TEST(WorldLoader, NamesTheOsVersions) {
    const auto vista = ParseWorld("[world]\nOsVersion=vistasp1\n");
    ASSERT_TRUE(vista.ok()) << vista.error;
    // One name carries both version and service pack: vistasp1 is 6.0 with service pack 1.
    EXPECT_EQ(vista.spec->osVersion.major, 6u);
    EXPECT_EQ(vista.spec->osVersion.minor, 0u);
    EXPECT_EQ(vista.spec->osVersion.servicePackMajor, 1u);
    const auto linux = ParseWorld("[world]\nOsVersion=linux\n");
    ASSERT_TRUE(linux.ok());
    EXPECT_FALSE(linux.spec->osVersion.isWindowsFamily);
}

struct Malformed {
    // A std::string and not a char pointer, so that a text can hold a NUL byte and still be passed
    // whole.
    std::string text;
    std::string error;  // a part of the message
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.error;
}

class MalformedWorld : public ::testing::TestWithParam<Malformed> {};

// Echoed input is cut short: no message grows with what it quotes.
constexpr std::size_t kLongestMessage = 300;

TEST_P(MalformedWorld, IsRefusedWithAMessageThatSaysWhere) {
    // The second argument is the name that messages begin with. No file of that name is needed, as
    // the text is passed in directly.
    const auto result = ParseWorld(GetParam().text, "bad.ini");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find(GetParam().error), std::string::npos) << result.error;
    // rfind from position 0 matches only at the very start, so this asks for a prefix, where the
    // check above accepts the fragment anywhere.
    EXPECT_EQ(result.error.rfind("bad.ini:", 0), 0u) << result.error;
    EXPECT_LT(result.error.size(), kLongestMessage) << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedWorld,
    ::testing::Values(
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nChipType=40\n",
                  "bad.ini:4: [bridge b1] ChipType: \"40\" is not a number from 0 to 31"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=nowhere:1\n",
                  "bad.ini:3: [bridge b1] Attach: no hub named \"nowhere\""},
        Malformed{"[root r1]\nPorts=2\n[bridge b1]\nAttach=r1:3\n",
                  "bad.ini:4: [bridge b1] Attach: hub \"r1\" has only 2 ports"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\n[bridge b2]\nAttach=r1:1\n",
                  "bad.ini:5: [bridge b2] Attach: port r1:1 is already taken"},
        Malformed{"[root r1]\n[bridge b1]\n", "bad.ini:2: [bridge b1] Attach: missing"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1\n", "is not hub:port"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nChiptype=4\nColour=red\n",
                  "bad.ini:5: [bridge b1] Colour: unknown key"},
        Malformed{"[gizmo g1]\n", "unknown section"}, Malformed{"[bridge]\n", "needs a name"},
        Malformed{"[root r1]\n[hub r1]\nAttach=r1:1\n",
                  "bad.ini:2: [hub r1]: the name is used twice"},
        Malformed{"[hub h1]\nAttach=h2:1\n[hub h2]\nAttach=h1:1\n",
                  "bad.ini:1: [hub h1]: is not connected to a root hub"},
        Malformed{"[world]\nOsVersion=95\n", "OsVersion"},
        Malformed{"[world]\nClock=sundial\n", "is not virtual, real or scaled:N"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMasterType=SATA\n",
                  "is neither ATA nor ATAPI"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMasterModel=X\n", "MasterType: missing"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMasterType=ATA\nMasterSectorSize=520\n",
                  "must be 512, 1024, 2048 or 4096"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMasterType=ATA\nMasterSectors=100\n"
                  "MasterReservedSectors=100\n",
                  "MasterReservedSectors"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMasterType=ATA\nMasterPastEnd=wrap\n",
                  "is neither refuse nor answer"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nEeprom=0102GG\n", "[bridge b1] Eeprom"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nMemory=720F\n", "is not ADDRESS:BYTES"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nFlashSize=5000\n", "is not a power of two"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nFirmwareVersion=1.300\n",
                  "FirmwareVersion"},
        Malformed{"[root r1]\n[bridge b1]\nAttach=r1:1\nFault1=DF jam\n", "unknown term \"jam\""},
        Malformed{"[world]\nSystemDrive=C\n[root r1]\n[bridge "
                  "b1]\nAttach=r1:1\nMasterType=ATA\nMasterVolumes=C\n",
                  "bad.ini:7: [bridge b1] MasterVolumes: drive letter C: is already in use"}));

// What a world file's text may not be: each is refused at its line.
INSTANTIATE_TEST_SUITE_P(
    Text, MalformedWorld,
    ::testing::Values(
        Malformed{"", "bad.ini:1: the world file is empty"},
        Malformed{"; a comment\n\n", "bad.ini:2: holds no section"},
        Malformed{"[root r1]\nPorts=\xFF\xFE\x80\n", "bad.ini:2: is not UTF-8 text at column 7"},
        Malformed{"[root r1]\nKind=\xC0\xAF\n", "bad.ini:2: is not UTF-8 text at column 6"},
        Malformed{std::string("[root r1]\nPo\0rts=2\n", 19),
                  "bad.ini:2: holds a NUL byte at column 3"},
        Malformed{"[root r1]\nKind=a\x07"
                  "b\n",
                  "bad.ini:2: holds the control character 7 at column 7"},
        Malformed{"[root r1]\nPorts=2\n[bridge b1]\nAttach=r1:1\nMasterTy",
                  "bad.ini:5: \"MasterTy\" is neither a [section] nor KEY=VALUE"},
        Malformed{"Ports=2\n[root r1]\n", "bad.ini:1: Ports: a key before the first [section]"},
        Malformed{"[root r1\nPorts=2\n", "bad.ini:1: \"root r1\" has no closing ]"},
        Malformed{"[root r1] ports\n", "bad.ini:1: text after the section's ]"},
        Malformed{"[root r1]\n=2\n", "bad.ini:2: a value without a key"},
        Malformed{"[world]\nName=a\n[root r1]\n[world]\nName=b\n",
                  "bad.ini:4: [world]: a second [world] section (the first is on line 1)"},
        Malformed{"[root r1]\nPorts=2\nports=3\n",
                  "bad.ini:3: [root r1] ports: given twice (first on line 2)"},
        Malformed{"[root r1]\n" + std::string(100000, 'K') + "=1\n",
                  "bad.ini:2: the key \"" + std::string(40, 'K') + "...\" is longer than 64"},
        Malformed{"[root r1]\nController=" + std::string(100000, 'c') + "\n",
                  "bad.ini:2: [root r1] Controller: \"" + std::string(40, 'c') +
                      "...\" is longer than 2047 characters"},
        Malformed{"[root r1]\nController=" + std::string(300, 'c') + "\n",
                  "Controller: \"" + std::string(40, 'c') +
                      "...\" has 300 characters; a device "
                      "description holds 255"}));

// Names become file names and USB strings go into fixed fields: each too
// long or of the wrong characters is refused.
constexpr const char* kBridgeHead = "[root r1]\n[bridge b1]\nAttach=r1:1\n";

// Quoted input is cut to 40 characters and "...". For a section that includes the word before the
// name: "bridge " takes 7, which leaves 33 of the b's. The 5000-character name breaks the general
// limit of 2047 before the name limit of 64 is reached, while the one with 65 is just past the
// name limit. Several other rows also go one past their field: 9 for 8, 17 for 16, 21 for 20 and
// 127 for 126.
INSTANTIATE_TEST_SUITE_P(
    Fields, MalformedWorld,
    ::testing::Values(
        Malformed{"[root r1]\n[bridge " + std::string(5000, 'b') + "]\nAttach=r1:1\n",
                  "bad.ini:2: the section name \"bridge " + std::string(33, 'b') +
                      "...\" is longer than 2047"},
        Malformed{"[root r1]\n[bridge " + std::string(65, 'b') + "]\nAttach=r1:1\n",
                  "bad.ini:2: [bridge " + std::string(33, 'b') + "...]: the name \"" +
                      std::string(40, 'b') + "...\" has 65 characters; a name may have 64"},
        Malformed{"[root r1]\n[bridge ../../x]\nAttach=r1:1\n",
                  "bad.ini:2: [bridge ../../x]: the name \"../../x\" is not a plain name"},
        Malformed{"[root r1]\n[bridge ..]\nAttach=r1:1\n", "the name \"..\" is not a plain name"},
        Malformed{"[root r/1]\n", "the name \"r/1\" is not a plain name"},
        Malformed{"[root r1]\nKind=root/../hub\n", "bad.ini:2: [root r1] Kind: the name"},
        Malformed{std::string(kBridgeHead) + "Serial=" + std::string(200, '7') + "\n",
                  "bad.ini:4: [bridge b1] Serial: \"" + std::string(40, '7') +
                      "...\" has 200 UTF-16 units; a USB string descriptor holds 126"},
        Malformed{std::string(kBridgeHead) + "Serial=SN#1\n",
                  "bad.ini:4: [bridge b1] Serial: \"SN#1\" is not printable ASCII without blanks"},
        Malformed{std::string(kBridgeHead) + "Serial=SN 1\n", "is not printable ASCII"},
        // 64 characters beyond U+FFFF are 128 UTF-16 units.
        Malformed{std::string(kBridgeHead) + "Product=" +
                      [] {
                          std::string text;
                          // One character, four bytes in UTF-8 and a surrogate pair in UTF-16. The
                          // 64 of them are 256 bytes but 128 units, so the 128 in the message
                          // shows which of these is counted.
                          for (int i = 0; i < 64; ++i) text += "\xF0\x9F\x94\x8C";
                          return text;
                      }() +
                      "\n",
                  "...\" has 128 UTF-16 units; a USB string descriptor holds 126"},
        Malformed{std::string(kBridgeHead) + "Manufacturer=" + std::string(127, 'm') + "\n",
                  "has 127 UTF-16 units"},
        Malformed{
            std::string(kBridgeHead) + "InquiryVendor=ABCDEFGHI\n",
            "InquiryVendor: \"ABCDEFGHI\" has 9 characters; the INQUIRY vendor field holds 8"},
        Malformed{std::string(kBridgeHead) + "InquiryProduct=" + std::string(17, 'p') + "\n",
                  "the INQUIRY product field holds 16"},
        Malformed{std::string(kBridgeHead) + "MasterType=ATA\nMasterModel=Disk\xC3\xA9\n",
                  "MasterModel: \"Disk\xC3\xA9\" is not plain ASCII text"},
        Malformed{std::string(kBridgeHead) +
                      "MasterType=ATA\nMasterSerial=" + std::string(21, 's') + "\n",
                  "the IDENTIFY serial number field holds 20"},
        Malformed{std::string(kBridgeHead) + "VpdText=" + std::string(21, 'v') + "\n",
                  "VPD page C3 bytes 64-83 holds 20"},
        Malformed{std::string(kBridgeHead) + "Fault1=DF " + std::string(200, 'x') + "\n",
                  "Fault1: \"DF xxxx"}));

// The other side of the limits tested above: a name of 64, strings of 126 units, a vendor of 8 and
// a model of 40 must all load. A USB string descriptor has a one-byte length and a two-byte
// header, which leaves room for 126 whole units.
TEST(WorldLoader, TakesTheLongestTextsTheFieldsHold) {
    std::string product;
    for (int i = 0; i < 63; ++i) product += "\xF0\x9F\x94\x8C";  // 126 UTF-16 units
    // The mark stands before the comment's semicolon, so unless it is skipped the first line is
    // not a comment. A carriage return left on a value would break the exact comparisons below and
    // push the longest texts over their limits.
    const auto result = ParseWorld(
        "\xEF\xBB\xBF; a byte order mark and CRLF line ends, as editors save them\r\n"
        "[root r1]\r\n[bridge " +
        std::string(64, 'b') +
        "]\r\nAttach=r1:1\r\n"
        "Serial=" +
        std::string(126, '7') + "\r\nProduct=" + product +
        "\r\n"
        "InquiryVendor=\"ABCDEFGH\"\r\nMasterType=ATA\r\nMasterModel=" +
        std::string(40, 'm') + "\r\n");
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& bridge = result.spec->bridges.at(0);
    EXPECT_EQ(bridge.name, std::string(64, 'b'));
    EXPECT_EQ(bridge.serial, std::string(126, '7'));
    EXPECT_EQ(bridge.product, product);
    // The quotes are not counted towards the field either: with them the value would have 10
    // characters, and the field holds 8.
    EXPECT_EQ(bridge.inquiryVendor, "ABCDEFGH") << "one pair of quotes goes";
}

// The loader matches hub names without regard to case; the world it builds
// must put the bridge on that hub's port too.
TEST(WorldLoader, AnAttachInOtherLetterCaseReachesThePort) {
    // Section kind, key and hub name each differ in case from their usual spelling or from the
    // header.
    auto result = ParseWorld("[ROOT Usb3]\nPorts=2\n[bridge b1]\nattach=usb3:2\nMasterType=ATA\n");
    ASSERT_TRUE(result.ok()) << result.error;
    // The spec keeps the name as the hub's own section spells it, not as Attach wrote it, so later
    // exact comparisons find the hub.
    EXPECT_EQ(result.spec->bridges.at(0).place.hub, "Usb3");
    sim::SimPlatformOptions options;
    options.clock = sim::ClockChoice{sim::ClockKind::Virtual, 1.0};
    // The spec is moved into the platform, so result.spec must not be read after this.
    sim::SimPlatform platform(std::move(*result.spec), options);
    const auto& hub = platform.world().hubs().at(0);
    // Ports are numbered from 1 in the file and from 0 in the vector, so port 2 is at index 1.
    EXPECT_EQ(hub.ports.at(1).kind, sim::PortEntry::Kind::Bridge);
}

TEST(WorldLoader, AFlashImageNameTheSystemRefusesIsAnError) {
    const std::string tooLong(300, 'a');  // longer than a file name may be
    // The third argument is the folder that relative file names start from. The name is short
    // enough to pass as a value, so it is the file system that refuses it, and the loader must
    // turn that into a message and not let an exception out.
    const auto result = ParseWorld(std::string(kMinimal) + "FlashImage=" + tooLong + "\n",
                                   "bad.ini", std::filesystem::temp_directory_path());
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find("bad.ini:9: [bridge b1] FlashImage: \"aaaa"), std::string::npos)
        << result.error;
    // The message quotes the name, so it must be cut here too: the 300 characters alone would
    // reach the limit.
    EXPECT_LT(result.error.size(), kLongestMessage) << result.error;
}

TEST(WorldLoader, MissingFileIsAnError) {
    // A missing file comes back as a result with an error, in the same form as a parse failure, so
    // callers need only one check.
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
    // An ASSERT, because the next two lines dereference the optional.
    ASSERT_TRUE(bridge.faults[0].byte.has_value());
    EXPECT_EQ(bridge.faults[0].byte->index, 11u);
    EXPECT_EQ(bridge.faults[0].byte->value, 0xFD);
    EXPECT_EQ(bridge.faults[0].nthTime, 2u);
    EXPECT_EQ(bridge.faults[1].kind, sim::FaultKind::ShortTransfer);
    EXPECT_EQ(bridge.faults[1].shortLength, 4u);
    // The word "always" is stored as 0 times, so 0 means no limit here and not that the fault
    // never happens.
    EXPECT_EQ(bridge.faults[1].times, 0u);
    EXPECT_EQ(bridge.vanishAfterCommands, 9u);
}

}  // namespace

namespace {

// chipKeys must end with a line end, or EepromReadOnly would run on into the last key's value.
std::string BridgeOfChip(const std::string& chipKeys) {
    return "[root r1]\nKind=root_hub20\nPorts=2\n[bridge b1]\nAttach=r1:1\n" + chipKeys +
           "EepromReadOnly=1\n";
}

// Chip type 7 may have the key without a stepping, while type 8 needs stepping 30 or above. The
// steppings are hexadecimal, so 2F and 30 are neighbours and the two loops test both sides of the
// boundary.
TEST(WorldLoader, ReadOnlyEepromOnlyWhereAChipMayHaveOne) {
    for (const std::string keys : {"ChipType=7\n", "ChipType=8\nStepping=30\n"}) {
        const auto result = ParseWorld(BridgeOfChip(keys));
        ASSERT_TRUE(result.ok()) << keys << result.error;
        EXPECT_TRUE(result.spec->bridges[0].eepromReadOnly);
    }
    for (const std::string keys : {"ChipType=8\nStepping=2F\n", "ChipType=9\n"}) {
        const auto result = ParseWorld(BridgeOfChip(keys));
        EXPECT_FALSE(result.ok()) << keys;
        // The message must name the key, so that a refusal for some other reason, such as the chip
        // type or the stepping, does not pass.
        EXPECT_NE(result.error.find("EepromReadOnly"), std::string::npos) << result.error;
    }
    // Without the key a chip outside that group loads as usual and its EEPROM is writable, so it
    // is the key that is refused and not the chip.
    const auto plain = ParseWorld(kMinimal);
    ASSERT_TRUE(plain.ok()) << plain.error;
    EXPECT_FALSE(plain.spec->bridges[0].eepromReadOnly);
}

}  // namespace
