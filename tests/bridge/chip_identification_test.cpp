// Chip identification against simulated bridges: the order of the sources
// (INQUIRY chip code, status word, firmware info, revision text, stepping),
// the revision rules, the commands on the wire, and bad replies.
#include "bridge/chip_identification.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bridge/chip_info_commands.h"
#include "bridge_world.h"
#include "platform/sim/world_loader.h"

namespace {

using bridge_test::BridgeWorld;
using records::ChipType;

// Opcode shared by several commands; byte 2 of the command block tells them apart. Counting or
// failing one of them therefore has to match both bytes, as CountSub and the fault rules below do.
constexpr std::uint8_t kFlashChannel = 0xFF;
constexpr std::uint8_t kSubRevision = 0x30;
constexpr std::uint8_t kSubChipInfo = 0xA0;
constexpr std::uint8_t kFirmwareInfoOpcode = 0xE0;

using FirmwareInfoBytes = std::array<std::uint8_t, sim::kFirmwareInfoBytes>;

// A firmware info reply with the signature and a four-character chip number.
FirmwareInfoBytes InfoNamed(const char (&number)[5]) {
    // The bytes not named here start as zero. The two signature bytes are the same pair that the
    // firmware info command carries in its bytes 1 and 2.
    FirmwareInfoBytes info{0xF4, 0xE7};
    // Stops at four, so the literal's terminating zero is not copied; the number fills bytes 8 to
    // 11.
    for (std::size_t i = 0; i < 4; ++i) {
        info[8 + i] = static_cast<std::uint8_t>(number[i]);
    }
    return info;
}

// A bridge that names no chip in its INQUIRY data, so that identification
// goes on to the status word and the firmware info.
sim::BridgeSpec Nameless(std::uint16_t statusWord) {
    // Starting from this type matters: unless a test replaces the firmware info, the default reply
    // still names 416, and identification ends at type 4.
    sim::BridgeSpec spec = BridgeWorld::Bridge(records::kQzt416);
    spec.chipCode = "";
    spec.statusWord = statusWord;
    return spec;
}

using Cdbs = std::vector<std::vector<std::uint8_t>>;

// Command blocks in the order they were sent. The log covers everything since the world was built
// or last told to forget.
Cdbs CdbsOf(BridgeWorld& world) {
    Cdbs cdbs;
    for (const auto& record : world.log()) {
        cdbs.push_back(record.cdbBytes());
    }
    return cdbs;
}

// The commands sent, each data-in with its length and the 10-s time-out.
void ExpectSentIn(BridgeWorld& world, const Cdbs& cdbs, const std::vector<std::uint32_t>& lengths) {
    // Comparing the whole lists also catches a missing or extra command, which the loop below
    // would pass over because it stops at the shorter of the log and the lengths.
    EXPECT_EQ(CdbsOf(world), cdbs);
    const auto log = world.log();
    for (std::size_t i = 0; i < log.size() && i < lengths.size(); ++i) {
        EXPECT_EQ(log[i].direction, platform::DataDirection::In) << i;
        EXPECT_EQ(log[i].transferLength, lengths[i]) << i;
        EXPECT_EQ(log[i].timeOutSeconds, 10u) << i;
    }
}

std::size_t CountSub(BridgeWorld& world, std::uint8_t sub) {
    std::size_t count = 0;
    for (const auto& record : world.log()) {
        // The conditional applies to the whole && expression, so a record adds 1 when both bytes
        // match and 0 otherwise.
        count += record.cdb[0] == kFlashChannel && record.cdb[2] == sub ? 1 : 0;
    }
    return count;
}

// The two types are kept apart because they may rightly differ: code q416 with text q416C3 is type
// 6 for IdentifyChip, but type 4 with revision 4 for IdentifyChipAndRevision.
struct Identified {
    ChipType chipType;
    ChipType typeWithRevision;
    std::uint8_t revision;
};

// Asks the bridge twice, first for type and revision together, then for the type alone. The log
// afterwards holds both runs, and the fault rules used with this helper are set with always() so
// that they cover both.
Identified IdentifyBoth(const char* path) {
    const std::uint16_t both = bridge::IdentifyChipAndRevision(path);
    return {bridge::IdentifyChip(path), records::ChipTypePart(both), records::RevisionPart(both)};
}

// The casts to int make a failure print numbers; a uint8_t revision would be printed as a
// character.
void ExpectIdentified(const Identified& got, const Identified& expected, const std::string& what) {
    EXPECT_EQ(int(got.chipType), int(expected.chipType)) << what << ": IdentifyChip";
    EXPECT_EQ(int(got.typeWithRevision), int(expected.typeWithRevision))
        << what << ": IdentifyChipAndRevision type";
    EXPECT_EQ(int(got.revision), int(expected.revision)) << what << ": revision";
}

// Every branch of the order, one bridge each.
TEST(IdentifyChip, TakesTheFirstSourceThatNamesTheChip) {
    struct Case {
        std::string what;
        sim::BridgeSpec spec;
        Identified expected;
    };
    // Overrides what the simulated bridge reports, so the code and the text may contradict each
    // other or the type the bridge was built as.
    const auto withText = [](ChipType chipType, std::string code, std::string text) {
        sim::BridgeSpec spec = BridgeWorld::Bridge(chipType);
        spec.chipCode = std::move(code);
        spec.revisionText = std::move(text);
        return spec;
    };
    // With no chip code and no firmware info, the status word is the one source left to pick a
    // type.
    const auto refused = [](std::uint16_t status) {
        sim::BridgeSpec spec = Nameless(status);
        spec.firmwareInfoAnswered = false;
        return spec;
    };
    // The status word 0x0060 would give type 30 if the firmware info were refused. Expecting other
    // types from these cases shows that an answered firmware info wins over the legacy choice.
    const auto numbered = [](const char(&number)[5], std::string code = "", std::string text = "") {
        sim::BridgeSpec spec = Nameless(0x0060);
        spec.firmwareInfo = InfoNamed(number);
        spec.chipCode = std::move(code);
        spec.revisionText = std::move(text);
        return spec;
    };
    // Expected values are IdentifyChip's type, the reference type and the revision. A digit in the
    // revision text counts one up: q416C2 gives 3, q414A7 gives 8, and q416E without a digit gives
    // 1. After q416E the raw character code is used, so q416E1 gives '1' + 1 = 50, not 2. Status
    // bits 5-6 count up from type 27: 0x0060 holds 3, hence 30. A later source replaces the
    // firmware's digit: 4165 ends at revision 3 from its text, not 5, and 2873 at 0 from its
    // stepping.
    const std::vector<Case> cases = {
        // Chip code, and the revision text for the codes that consult it.
        {"q416 + q416C3", withText(4, "q416", "q416C3"), {6, 4, 4}},
        {"q416 + q416C0", withText(4, "q416", "q416C0"), {5, 4, 1}},
        {"q416 + q416E", withText(4, "q416", "q416E"), {7, 7, 1}},
        {"q416 + q416E1", withText(4, "q416", "q416E1"), {4, 7, '1' + 1}},
        {"q416 + q416C2", withText(4, "q416", "q416C2"), {4, 4, 3}},
        {"q414 + q414A1", withText(14, "q414", "q414A1"), {15, 15, 2}},
        {"q414 + q414A3", withText(14, "q414", "q414A3"), {16, 16, 4}},
        {"q414 + q414A7", withText(14, "q414", "q414A7"), {14, 15, 8}},
        {"q414 + q412C1", withText(14, "q414", "q412C1"), {3, 1, 2}},
        {"q412 + q412C1", withText(1, "q412", "q412C1"), {1, 1, 2}},
        {"q412 + q416C3", withText(1, "q412", "q416C3"), {1, 4, 4}},
        {"q416 + unknown text", withText(4, "q416", "x416C3"), {4, 4, 0}},
        {"q628 ignores its text", withText(9, "q628", "q416C3"), {9, 9, 0}},
        {"q949", withText(25, "q949", ""), {25, 25, 0}},
        // No chip code: the status word picks a legacy type when the
        // firmware info is refused.
        {"status 0x0000", refused(0x0000), {27, 27, 0}},
        {"status 0x0020", refused(0x0020), {28, 28, 0}},
        {"status 0x0040", refused(0x0040), {29, 29, 0}},
        {"status 0x0060", refused(0x0060), {30, 30, 0}},
        {"status 0xFF9F, bits 5-6 clear", refused(0xFF9F), {27, 27, 0}},
        // Otherwise the firmware's chip number, its fourth character the revision.
        {"number 4131", numbered("4131"), {26, 26, 1}},
        {"number 9250", numbered("9250"), {24, 24, 0}},
        {"number 6292 is not known, its digit still counts", numbered("6292"), {0, 0, 2}},
        {"code q999 falls through to the number", numbered("8451", "q999"), {19, 19, 1}},
        // The revision text and the stepping come after the number.
        {"number 4165, then its revision text", numbered("4165", "", "q416C2"), {4, 4, 3}},
        {"number 2873, then its stepping A0", numbered("2873"), {8, 8, 0}},
    };
    for (const Case& c : cases) {
        // A new bridge for each case, so no log, fault or state carries over to the next one.
        BridgeWorld world(c.spec);
        ExpectIdentified(IdentifyBoth(world.path()), c.expected, c.what);
    }
}

TEST(IdentifyChip, ReadsTheRevisionTextOnlyForTheCodesThatHaveOne) {
    struct Case {
        ChipType chipType;
        std::size_t identifyReads;
        std::size_t withRevisionReads;
    };
    // Type 1 is the uneven one: IdentifyChip settles it from the chip code without the text, while
    // the revision still has to come from the text. Types 4 and 14 need the text in both calls,
    // since it can move them to a neighbouring type.
    const Case cases[] = {{1, 0, 1}, {4, 1, 1}, {14, 1, 1}, {9, 0, 0}, {19, 0, 0}, {26, 0, 0}};
    for (const Case& c : cases) {
        BridgeWorld world(BridgeWorld::Bridge(c.chipType));
        bridge::IdentifyChip(world.path());
        EXPECT_EQ(CountSub(world, kSubRevision), c.identifyReads) << int(c.chipType);
        // Clears the log so that the second count covers IdentifyChipAndRevision alone.
        world.forget();
        bridge::IdentifyChipAndRevision(world.path());
        EXPECT_EQ(CountSub(world, kSubRevision), c.withRevisionReads) << int(c.chipType);
    }
}

TEST(IdentifyChip, RefusedRevisionTextKeepsTheCodeAndGivesQzt412Revision1) {
    for (const ChipType chipType : {ChipType{1}, ChipType{4}, ChipType{14}}) {
        sim::BridgeSpec spec = BridgeWorld::Bridge(chipType);
        spec.revisionText = "";  // the bridge refuses the command
        BridgeWorld world(spec);
        // Without the text the reference type falls back to the chip type itself. Type 14 thus
        // stays 14 here, although with a readable q414 text its reference type is 15.
        ExpectIdentified(IdentifyBoth(world.path()),
                         {chipType, chipType, std::uint8_t(chipType == 1 ? 1 : 0)},
                         "chip type " + std::to_string(chipType));
    }
}

TEST(IdentifyChip, SteppingIsTheRevisionOfChipTypes8And17) {
    struct Case {
        std::uint8_t stepping;
        std::uint8_t subStepping;
        std::uint8_t revision;
    };
    // From 0xA0 up, the revision is the distance from 0xA0: 0xA3 gives 3 and 0xAB gives 11.
    // Sub-stepping 0xD2 turns 0xAB into 50 but leaves 0xC4 at 14. The 0xC steppings have values of
    // their own, since 0xC2 - 0xA0 would be 34, not 13. Below 0xA0 the difference wraps in eight
    // bits, so -16 reads as 0xF0.
    const Case cases[] = {
        {0xA3, 0x00, 3},  {0xAB, 0xD2, 50}, {0xAB, 0x00, 11},   {0xC2, 0x00, 13},
        {0xC4, 0xD2, 14}, {0xA0, 0x00, 0},  {0x90, 0x00, 0xF0},  // 0x90 - 0xA0 = -16
    };
    for (const ChipType chipType : {records::kQzt287, records::kQzt705}) {
        for (const Case& c : cases) {
            sim::BridgeSpec spec = BridgeWorld::Bridge(chipType);
            // The optional block must hold a value before its bytes are set. Starting from an
            // empty block leaves bytes 8 and 18 as the whole input of the case.
            spec.chipInfo = sim::ChipInfoBlock{};
            (*spec.chipInfo)[8] = c.stepping;
            (*spec.chipInfo)[18] = c.subStepping;
            BridgeWorld world(spec);
            ExpectIdentified(IdentifyBoth(world.path()), {chipType, chipType, c.revision},
                             "stepping " + std::to_string(c.stepping));
        }
    }
}

// A world file names the chip info bytes by key.
TEST(IdentifyChip, WorldFileSetsTheSteppingOfABridge) {
    // ChipInfo follows the stepping keys in the text and gives just three bytes. The checks below
    // need both, so the keys must be merged into one block: a ChipInfo that replaced it whole
    // would wipe bytes 8 and 18.
    const auto loaded = sim::ParseWorld(
        "[root root]\nPorts=4\n"
        "[bridge b1]\nAttach=root:1\nChipType=8\nMasterType=ATA\n"
        "Stepping=AB\nSubStepping=D2\nChipInfo=01 02 03\n");
    // Must stop the test on failure, because the next line dereferences the loaded spec.
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    BridgeWorld world(loaded.spec->bridges.at(0));
    EXPECT_EQ(bridge::IsQZT287SteppingD2(world.path(), records::kQzt287), 1);
    // Stepping AB with sub-stepping D2 is revision 50, the same result as when the bytes are set
    // directly in the spec.
    EXPECT_EQ(bridge::IdentifyChipAndRevision(world.path()), records::MakeChipAndRevision(8, 50));
    std::array<std::uint8_t, 32> block{};
    ASSERT_EQ(bridge::ReadChipInfoBlock(world.path(), block.data(), 32), 1);
    EXPECT_EQ(block[0], 0x01);
    EXPECT_EQ(block[2], 0x03);

    // A stepping is a single byte, so two are rejected, and the error has to name the offending
    // key.
    const auto bad = sim::ParseWorld(
        "[root root]\nPorts=4\n[bridge b1]\nAttach=root:1\nChipType=8\nStepping=AB CD\n");
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error.find("Stepping"), std::string::npos) << bad.error;
}

TEST(IdentifyChip, FailedSourcesEndAtNoChip) {
    // INQUIRY refused: nothing else is asked.
    {
        BridgeWorld world(BridgeWorld::Bridge(records::kQzt416));
        // 0x12 is the INQUIRY opcode. The bridge could still name itself through its firmware
        // info, so the loop below proves that the search ends here instead of moving on.
        world.bridge().faults().add(sim::FaultRule::On(0x12).always().callFails());
        ExpectIdentified(IdentifyBoth(world.path()), {0, 0, 0}, "INQUIRY fails");
        for (const auto& record : world.log()) {
            EXPECT_EQ(record.opcode(), 0x12);
        }
    }
    // Status word refused: the firmware info is not asked.
    {
        BridgeWorld world(Nameless(0x0040));
        // Byte 11 narrows the rule to the status word command, which ends in 0xFF.
        world.bridge().faults().add(sim::FaultRule::On(0xDF).withByte(11, 0xFF).always());
        ExpectIdentified(IdentifyBoth(world.path()), {0, 0, 0}, "status word fails");
        // The default firmware info would have named 416, so asking for it after this failure
        // would give type 4 instead of none.
        for (const auto& record : world.log()) {
            EXPECT_NE(record.opcode(), kFirmwareInfoOpcode);
        }
    }
    // Stepping refused: revision 0.
    {
        BridgeWorld world(BridgeWorld::Bridge(records::kQzt287));
        world.bridge().faults().add(
            sim::FaultRule::On(kFlashChannel).withByte(2, kSubChipInfo).always());
        // The type does not depend on the chip info block, so it survives; just the revision drops
        // to 0.
        ExpectIdentified(IdentifyBoth(world.path()), {8, 8, 0}, "chip info fails");
    }
}

// These replies do arrive, and that is the difference from a refusal: status word 0x0040 would
// give type 29 if the firmware info were refused, but an answered, unusable reply gives no chip at
// all.
TEST(IdentifyChip, BadRepliesAreNotRecognised) {
    struct Case {
        std::string what;
        FirmwareInfoBytes info;
    };
    FirmwareInfoBytes allFf;
    allFf.fill(0xFF);
    // A valid number behind a signature whose second byte is off by one, so the signature alone
    // decides the result.
    FirmwareInfoBytes unsigned416 = InfoNamed("4161");
    unsigned416[1] = 0xE8;
    const Case cases[] = {
        {"all 0xFF", allFf}, {"all zero", FirmwareInfoBytes{}}, {"no signature", unsigned416}};
    for (const Case& c : cases) {
        sim::BridgeSpec spec = Nameless(0x0040);
        spec.firmwareInfo = c.info;
        BridgeWorld world(spec);
        ExpectIdentified(IdentifyBoth(world.path()), {0, 0, 0}, c.what);
    }
    // A firmware info cut short before its chip number.
    {
        sim::BridgeSpec spec = Nameless(0x0040);
        spec.firmwareInfo = InfoNamed("4161");
        BridgeWorld world(spec);
        // Eight bytes still include the signature, so the reply is accepted, but the number at
        // bytes 8 to 11 stays zero. No type matches, and the revision becomes 0 - '0' = -48, which
        // is 208 as a uint8_t.
        world.bridge().faults().add(
            sim::FaultRule::On(kFirmwareInfoOpcode).always().shortTransfer(8));
        ExpectIdentified(IdentifyBoth(world.path()), {0, 0, std::uint8_t(-'0')}, "cut short");
    }
    // INQUIRY cut short before the chip code.
    {
        BridgeWorld world(BridgeWorld::Bridge(records::kQzt949));
        // The chip code occupies bytes 36 to 39, so a transfer of 36 bytes ends just before it.
        world.bridge().faults().add(sim::FaultRule::On(0x12).always().shortTransfer(36));
        EXPECT_EQ(bridge::IdentifyChip(world.path()), records::kQzt949)
            << "falls through to the firmware's own number";
    }
}

TEST(IdentifyChip, SendsTheGoldenCommands) {
    // The firmware info is answered here, so the status word is read first but its value does not
    // pick the type.
    BridgeWorld world(Nameless(0x0040));
    bridge::IdentifyChip(world.path());
    // The lengths are listed separately because the command block does not always show them: the
    // revision text command has 8 in byte 3 but transfers 40 bytes.
    ExpectSentIn(world,
                 {
                     {0x12, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                     {0xDF, 0x10, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},
                     {0xE0, 0xF4, 0xE7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                     // Chip number "416" of the default reply: type 4 reads its revision text.
                     {0xFF, 0x04, 0x30, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                 },
                 {40, 2, 16, 40});
}

TEST(ChipInfoCommands, SendTheGoldenCommands) {
    BridgeWorld world(BridgeWorld::Bridge(records::kQzt287));
    std::array<std::uint8_t, 32> block{};
    // For chip info, byte 3 carries the requested length: 32 is sent as 0x20. The stepping calls
    // below ask for 20 (0x14), enough to reach the sub-stepping in byte 18. Their results are
    // dropped because this test looks at the commands alone.
    EXPECT_EQ(bridge::ReadChipInfoBlock(world.path(), block.data(), 32), 1);
    (void)bridge::ReadChipStepping(world.path());
    (void)bridge::IsQZT287SteppingD2(world.path(), records::kQzt287);
    (void)bridge::IsFirmwareInfoVersion2(world.path());
    ExpectSentIn(world,
                 {
                     {0xFF, 0x04, 0xA0, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                     {0xFF, 0x04, 0xA0, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                     {0xFF, 0x04, 0xA0, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                     {0xE0, 0xF4, 0xE7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                 },
                 {32, 20, 20, 16});
}

TEST(ChipInfoCommands, SteppingD2OnlyForQzt287) {
    sim::BridgeSpec spec = BridgeWorld::Bridge(records::kQzt287);
    spec.chipInfo = sim::ChipInfoBlock{};
    (*spec.chipInfo)[8] = 0xAB;
    (*spec.chipInfo)[18] = 0xD2;
    BridgeWorld world(spec);
    EXPECT_EQ(bridge::IsQZT287SteppingD2(world.path(), records::kQzt287), 1);
    // Empties the log, so the check that no command was sent is not disturbed by the call above.
    world.forget();
    EXPECT_EQ(bridge::IsQZT287SteppingD2(world.path(), records::kQzt705), 0);
    EXPECT_TRUE(world.log().empty()) << "other chip types are not asked";
    EXPECT_EQ(bridge::ReadChipStepping(world.path()), 50);
    std::array<std::uint8_t, 20> block{};
    // Returns the raw stepping byte, unlike ReadChipStepping, which turns the same block into
    // revision 50.
    EXPECT_EQ(bridge::ReadChipInfoByte8(world.path(), block.data(), 20), 0xAB);

    // Changes the running bridge, not the spec it was built from. One step off 0xD2 is enough to
    // lose the match.
    world.bridge().inspect([](sim::BridgeState& state) { state.chipInfo[18] = 0xD1; });
    EXPECT_EQ(bridge::IsQZT287SteppingD2(world.path(), records::kQzt287), 0);
    world.bridge().faults().add(
        sim::FaultRule::On(kFlashChannel).withByte(2, kSubChipInfo).always());
    EXPECT_EQ(bridge::IsQZT287SteppingD2(world.path(), records::kQzt287), 0);
    EXPECT_EQ(bridge::ReadChipInfoByte8(world.path(), block.data(), 20), 0);
    // A failed read gives 0, which a caller cannot tell from stepping 0xA0, whose revision is also
    // 0.
    EXPECT_EQ(bridge::ReadChipStepping(world.path()), 0);
}

TEST(ChipInfoCommands, FirmwareInfoVersion2IsBytes6And7) {
    struct Case {
        std::uint8_t byte6;
        std::uint8_t byte7;
        bool answered;
        int expected;
    };
    // The match is exact: 2.0 counts, while 2.1 and 1.0 do not. The last case holds matching bytes
    // but refuses the command, and that reads as no.
    const Case cases[] = {{2, 0, true, 1}, {2, 1, true, 0}, {1, 0, true, 0}, {2, 0, false, 0}};
    for (const Case& c : cases) {
        sim::BridgeSpec spec = BridgeWorld::Bridge(records::kQzt921);
        FirmwareInfoBytes info = InfoNamed("9211");
        info[6] = c.byte6;
        info[7] = c.byte7;
        spec.firmwareInfo = info;
        spec.firmwareInfoAnswered = c.answered;
        BridgeWorld world(spec);
        EXPECT_EQ(bridge::IsFirmwareInfoVersion2(world.path()), c.expected)
            << int(c.byte6) << "." << int(c.byte7) << (c.answered ? "" : " refused");
    }
}

TEST(ChipInfoCommands, ReadFirmwareInfoReportsTheBytesThatCameBack) {
    BridgeWorld world(BridgeWorld::Bridge(records::kQzt416));
    std::array<std::uint8_t, 16> info{};
    std::uint32_t transferred = 0;
    EXPECT_EQ(bridge::ReadFirmwareInfo(world.path(), info.data(), 16, &transferred), 1);
    EXPECT_EQ(transferred, 16u);
    EXPECT_EQ(info[0], 0xF4);
    // A short transfer still returns 1, so a caller that needs the later bytes has to check the
    // transferred count itself.
    world.bridge().faults().add(sim::FaultRule::On(kFirmwareInfoOpcode).shortTransfer(12));
    EXPECT_EQ(bridge::ReadFirmwareInfo(world.path(), info.data(), 16, &transferred), 1);
    EXPECT_EQ(transferred, 12u);
}

// Decoders, straight from bytes.
TEST(ChipDecoders, EveryChipCodeNamesItsOwnNumber) {
    for (std::size_t chipType = 0; chipType < records::kChipTypeCount; ++chipType) {
        std::array<std::uint8_t, 40> inquiry{};
        // The code must fit the four bytes from offset 36 to the end of the array, so a table
        // entry may have at most three characters.
        const std::string code = "q" + std::string(records::ChipNumberTable[chipType]);
        std::copy(code.begin(), code.end(), inquiry.begin() + 36);
        const ChipType found = bridge::ChipTypeOfInquiry(inquiry);
        // Compares numbers, not types, because a type may share its number with another one and
        // then decode to that one. Finding no chip is accepted as well.
        if (found != records::kChipNone) {
            EXPECT_EQ(records::ChipNumberOf(found), records::ChipNumberTable[chipType]) << chipType;
        }
        // The codes the chips report name exactly their own type.
        if (chipType == records::kQzt416 || chipType == records::kQzt949 ||
            chipType == records::kQzt413) {
            EXPECT_EQ(found, chipType);
        }
    }
    std::array<std::uint8_t, 40> inquiry{};
    std::copy_n("q629", 4, inquiry.begin() + 36);
    EXPECT_EQ(bridge::ChipTypeOfInquiry(inquiry), records::kChipNone) << "never produced";
    std::copy_n("Q416", 4, inquiry.begin() + 36);
    EXPECT_EQ(bridge::ChipTypeOfInquiry(inquiry), records::kChipNone) << "letter case counts";
    // Puts the valid code back, so that the missing last byte is the one reason for the next
    // result: 39 bytes cut off the final digit.
    std::copy_n("q416", 4, inquiry.begin() + 36);
    EXPECT_EQ(bridge::ChipTypeOfInquiry(std::span(inquiry).first(39)), records::kChipNone);
}

TEST(ChipDecoders, RevisionTextIsAtMostEightCharacters) {
    std::array<std::uint8_t, 40> reply{};
    // Eleven characters, so the last three must be cut off even though no zero byte ends the text
    // within the first eight.
    const std::string longText = "q416C3xyzzy";
    std::copy(longText.begin(), longText.end(), reply.begin());
    EXPECT_EQ(bridge::RevisionTextOf(reply), "q416C3xy");
    // A zero byte ends the text early: with index 5 cleared, five characters remain. An empty
    // reply gives an empty text.
    reply[5] = 0;
    EXPECT_EQ(bridge::RevisionTextOf(reply), "q416C");
    EXPECT_EQ(bridge::RevisionTextOf({}), "");
}

}  // namespace
