// Flash firmware or internal code: the evidence each family gives (flag bit,
// version text, signature block, chip info, firmware state), and that every
// missing or failed piece means no firmware.
#include "bridge/flash_firmware_check.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using records::ChipType;

// SpiFlash and Flash both lie in the bridge's flash and are written the same way by WriteBlock.
// They differ in the command that reads them back, which FailingSignatureRead has to match: opcode
// 0xFF with 0x10 in byte 2 for SpiFlash, opcode 0xDF ending in 0xFA for Flash.
enum class Place { Memory, SpiFlash, Flash };

using Magic = std::array<std::uint8_t, 4>;
constexpr Magic kFirmwareMagic = {0x55, 0xAA, 0xAA, 0x55};
constexpr Magic kMakerMagic = {0x55, 0xAA, 'Q', 'Z'};

// One family whose firmware shows by a flag bit and a signature block.
struct SignedCase {
    ChipType chipType;
    std::uint16_t flagAddress;
    // Index into the four bytes that start at flagAddress. Chip type 19 has address 0x70F0 and
    // index 3, so its flag lies at 0x70F3.
    std::size_t flagByte;
    std::uint8_t flagMask;
    Place place;
    std::uint32_t blockAddress;
    Magic magic;
    // Three ASCII digits that follow the magic, so they fill block[4] to block[6]. The bad-number
    // check below relies on that length.
    std::string number;
    std::string internalText;  // empty: the family has none
};

// Later tests pick rows 3, 4, 8 and 10 by index and assert the chip type first, so a new row
// belongs at the end. Types 11 and 13 have two rows each, because type 11 accepts two chip numbers
// and both have more than one internal text.
const SignedCase kSignedCases[] = {
    {4, 0x7038, 2, 0x01, Place::Memory, 0xC000, kFirmwareMagic, "416", ""},
    {6, 0x7038, 2, 0x01, Place::Memory, 0xC000, kFirmwareMagic, "416", ""},
    {7, 0x7038, 2, 0x01, Place::SpiFlash, 0x4000, kMakerMagic, "416", "2.00.00"},
    {18, 0x7038, 2, 0x01, Place::SpiFlash, 0x4000, kMakerMagic, "706", "2.00.00"},
    {9, 0x7038, 2, 0x04, Place::Memory, 0xC000, kFirmwareMagic, "628", ""},
    {11, 0x7038, 2, 0x04, Place::Flash, 0x1000, kFirmwareMagic, "631", "7.07.00.16.00"},
    {11, 0x7038, 2, 0x04, Place::Flash, 0x1000, kFirmwareMagic, "632", "11.19.02.16.00"},
    {12, 0x7038, 2, 0x04, Place::Flash, 0x1000, kFirmwareMagic, "631", "4.10.02.16.00"},
    {13, 0x7038, 2, 0x10, Place::Flash, 0x1000, kFirmwareMagic, "857", "5.13.11.16.00"},
    {13, 0x7038, 2, 0x10, Place::Flash, 0x1000, kFirmwareMagic, "857", "9.18.01.16.00"},
    {19, 0x70F0, 3, 0x01, Place::Flash, 0xBFF0, kFirmwareMagic, "845", "49.48.48.49"},
};

std::string Describe(const SignedCase& c) {
    return "chip type " + std::to_string(c.chipType) + " / " + c.number;
}

// Memory takes a 16-bit address, so the cast is for Memory rows only, whose block is at 0xC000.
// The flash places need the sector erased first, since programming flash can clear bits but not
// set them.
void WriteBlock(BridgeWorld& world, Place place, std::uint32_t address,
                const std::vector<std::uint8_t>& bytes) {
    if (place == Place::Memory) {
        world.bridge().setMemory(static_cast<std::uint16_t>(address), bytes);
        return;
    }
    world.bridge().inspect([&](sim::BridgeState& state) {
        state.flash.eraseSector(address, 0, 0);
        state.flash.program(address, bytes);
    });
}

// A bridge of the family with its firmware evidence as given: flag, block.
struct SignedBridge {
    // Starts at zero, so the one bit that Proper sets is the only one on.
    std::array<std::uint8_t, 4> flag{};
    std::vector<std::uint8_t> block;
};

// Builds evidence that should pass in full; the tests copy it and damage one piece at a time. For
// chip type 4 the flag bytes are 00 00 01 00 and the block is 55 AA AA 55, then '4' '1' '6' '1',
// then 12 34.
SignedBridge Proper(const SignedCase& c) {
    SignedBridge bridge;
    bridge.flag[c.flagByte] = c.flagMask;
    bridge.block.assign(c.magic.begin(), c.magic.end());
    bridge.block.insert(bridge.block.end(), c.number.begin(), c.number.end());
    // Brings the block to ten bytes, the length that chip type 4 reads from 0xC000 in
    // ReadsTheGoldenPlaces.
    bridge.block.insert(bridge.block.end(), {'1', 0x12, 0x34});
    return bridge;
}

using Spoil = std::function<void(BridgeWorld&)>;

// Builds a new bridge for every call, so no fault or changed byte carries over to the next check.
// The version goes in as a C string: an empty one arrives as "", not as null, and the null case is
// tested with chip type 20.
int Check(const SignedCase& c, const SignedBridge& evidence, const std::string& version,
          const Spoil& spoil = {}) {
    sim::BridgeSpec spec = BridgeWorld::Bridge(c.chipType);
    spec.firmwarePresent = false;          // the test lays out the evidence itself
    spec.chipInfo = sim::ChipInfoBlock{};  // chip type 19: stepping 0, decided by the block
    BridgeWorld world(spec);
    world.bridge().setMemory(c.flagAddress, evidence.flag);
    WriteBlock(world, c.place, c.blockAddress, evidence.block);
    // Runs after the evidence is laid out, so a spoiler can overwrite it or add faults. An empty
    // std::function tests false, which makes the default argument mean no spoiling.
    if (spoil) {
        spoil(world);
    }
    return bridge::CheckFlashFirmware(world.path(), c.chipType, version.c_str());
}

// Each rule must hit the signature read alone, or the flag read would fail first and the test
// would pass for the wrong reason. For Memory, byte 6 is the high address byte: 0xC0 for the block
// but 0x70 for the flag. For Flash, byte 11 is 0xFA, while memory reads end in 0xFD.
sim::FaultRule FailingSignatureRead(const SignedCase& c) {
    switch (c.place) {
        case Place::Memory:
            return sim::FaultRule::On(0xDF).withByte(6, 0xC0).always();
        case Place::SpiFlash:
            return sim::FaultRule::On(0xFF).withByte(2, 0x10).always();
        case Place::Flash:
            break;
    }
    return sim::FaultRule::On(0xDF).withByte(11, 0xFA).always();
}

// Each row first passes with full evidence, then loses one piece per check. Since the rest stays
// good, a 0 can only come from the piece that was damaged.
TEST(CheckFlashFirmware, SignedFamiliesNeedFlagTextAndSignature) {
    for (const SignedCase& c : kSignedCases) {
        const SignedBridge proper = Proper(c);
        EXPECT_EQ(Check(c, proper, "1.02.03"), 1) << Describe(c);
        EXPECT_EQ(Check(c, proper, ""), 1) << Describe(c) << ": no version read";

        SignedBridge flagClear = proper;
        // Every bit but the flag is set, so a check that looked at the wrong bit or byte would see
        // a flag here. With mask 0x04 the flag byte becomes 0xFB.
        flagClear.flag.fill(0xFF);
        flagClear.flag[c.flagByte] = static_cast<std::uint8_t>(~c.flagMask);
        EXPECT_EQ(Check(c, flagClear, "1.02.03"), 0) << Describe(c) << ": flag clear";

        // Byte 7 is the low address byte, 0x38 or 0xF0 for the flag. The signature reads carry 0
        // there and are still answered.
        const auto flagFails = [&](BridgeWorld& world) {
            world.bridge().faults().add(sim::FaultRule::On(0xDF)
                                            .withByte(7, static_cast<std::uint8_t>(c.flagAddress))
                                            .always());
        };
        EXPECT_EQ(Check(c, proper, "1.02.03", flagFails), 0) << Describe(c) << ": flag read fails";

        // Rows without an internal text skip this, as an empty version is already expected to give
        // 1 above. For "2.00.00" the second check passes "2.00.000", which a prefix comparison
        // would wrongly take for internal code.
        if (!c.internalText.empty()) {
            EXPECT_EQ(Check(c, proper, c.internalText), 0) << Describe(c) << ": internal code";
            EXPECT_EQ(Check(c, proper, c.internalText + "0"), 1)
                << Describe(c) << ": the texts are compared whole";
        }

        SignedBridge badMagic = proper;
        // Flips one bit of the last magic byte: 0x55 becomes 0x54, and 'Z' becomes '['.
        badMagic.block[3] ^= 0x01;
        EXPECT_EQ(Check(c, badMagic, "1.02.03"), 0) << Describe(c) << ": magic";

        SignedBridge badNumber = proper;
        // Replaces the last digit, so 416 becomes 419. No row's number ends in 9, which matters
        // for type 11: turning 631 into 632 would still be accepted.
        badNumber.block[6] = '9';
        EXPECT_EQ(Check(c, badNumber, "1.02.03"), 0) << Describe(c) << ": chip number";

        const auto readFails = [&](BridgeWorld& world) {
            world.bridge().faults().add(FailingSignatureRead(c));
        };
        EXPECT_EQ(Check(c, proper, "1.02.03", readFails), 0) << Describe(c) << ": read fails";
    }
}

// Each block is rebuilt by Proper with another chip's number, so flag, magic and version are all
// good and only the number can give the 0.
TEST(CheckFlashFirmware, EachSignatureNamesItsOwnChip) {
    // Chip types 7 and 18 share a place; each wants its own number.
    SignedCase qzt706 = kSignedCases[3];
    ASSERT_EQ(qzt706.chipType, 18);
    qzt706.number = "416";
    EXPECT_EQ(Check(qzt706, Proper(qzt706), "1.02.03"), 0);
    // 4 and 9 share 0xC000.
    SignedCase qzt628 = kSignedCases[4];
    ASSERT_EQ(qzt628.chipType, 9);
    qzt628.number = "416";
    EXPECT_EQ(Check(qzt628, Proper(qzt628), "1.02.03"), 0);
    // 13 is not satisfied by a 631/632 block.
    SignedCase qzt857 = kSignedCases[8];
    ASSERT_EQ(qzt857.chipType, 13);
    qzt857.number = "632";
    EXPECT_EQ(Check(qzt857, Proper(qzt857), "1.02.03"), 0);
}

TEST(CheckFlashFirmware, Qzt845AsksItsChipInfoBeforeTheSignature) {
    const SignedCase& c = kSignedCases[10];
    ASSERT_EQ(c.chipType, 19);
    // The outer lambda captures by value because stepping and present are gone by the time Check
    // runs the spoiler. The inner one may capture by reference, as it is used within the inspect
    // call.
    const auto chipInfo = [](std::uint8_t stepping, std::uint8_t present) {
        return [=](BridgeWorld& world) {
            world.bridge().inspect([&](sim::BridgeState& state) {
                state.chipInfo[8] = stepping;
                state.chipInfo[19] = present;
            });
        };
    };
    SignedBridge noBlock = Proper(c);
    // Ten 0xFF bytes look like erased flash and overwrite the whole signature, so a result of 1 or
    // 2 below cannot come from the block.
    noBlock.block.assign(10, 0xFF);
    // A stepping: byte 19 decides, whatever the flash holds.
    EXPECT_EQ(Check(c, noBlock, "1.02.03", chipInfo(0xA1, 2)), 2);
    EXPECT_EQ(Check(c, noBlock, "1.02.03", chipInfo(0xA1, 1)), 1);
    EXPECT_EQ(Check(c, Proper(c), "1.02.03", chipInfo(0xA1, 0)), 0);
    // No stepping, or no chip info: the block at 0xBFF0.
    EXPECT_EQ(Check(c, Proper(c), "1.02.03", chipInfo(0x00, 0)), 1);
    // Byte 19 says 1 but is ignored because the stepping is 0; with stepping 0xA1 the same byte
    // gave 1 above.
    EXPECT_EQ(Check(c, noBlock, "1.02.03", chipInfo(0x00, 1)), 0);
    // The stepping is set before the read is made to fail, so an answered read would be decided by
    // byte 19. The results that follow change with the block instead, which shows the fallback to
    // flash.
    const auto chipInfoFails = [](BridgeWorld& world) {
        world.bridge().inspect([](sim::BridgeState& state) { state.chipInfo[8] = 0xA1; });
        world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(2, 0xA0).always());
    };
    EXPECT_EQ(Check(c, Proper(c), "1.02.03", chipInfoFails), 1);
    EXPECT_EQ(Check(c, noBlock, "1.02.03", chipInfoFails), 0);
    // The internal code's text and the flag come first.
    EXPECT_EQ(Check(c, noBlock, "49.48.48.49", chipInfo(0xA1, 1)), 0);
}

TEST(CheckFlashFirmware, Qzt939NeedsItsChipInfoOrAVersionActuallyRead) {
    struct Case {
        bool chipInfoAnswers;
        std::uint8_t present;
        const char* version;
        int expected;
    };
    const Case cases[] = {
        {true, 1, "00.00.00.01", 1}, {true, 1, "", 1},
        {true, 0, "00.00.00.01", 0}, {true, 2, "00.00.00.01", 0},
        {true, 0, "01.02.03.04", 1}, {true, 0, "", 0},  // no version read: no evidence
        {false, 1, "", 0},           {false, 1, "00.00.00.02", 1},
        {true, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        sim::BridgeSpec spec = BridgeWorld::Bridge(records::kQzt939);
        spec.chipInfo = sim::ChipInfoBlock{};
        (*spec.chipInfo)[19] = c.present;
        BridgeWorld world(spec);
        if (!c.chipInfoAnswers) {
            world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(2, 0xA0).always());
        }
        EXPECT_EQ(bridge::CheckFlashFirmware(world.path(), 20, c.version), c.expected)
            << "byte 19 = " << int(c.present) << ", version \""
            << (c.version ? c.version : "(null)") << "\""
            << (c.chipInfoAnswers ? "" : ", chip info refused");
    }
    // The 32-byte block is the one asked.
    BridgeWorld world(BridgeWorld::Bridge(records::kQzt939));
    (void)bridge::CheckFlashFirmware(world.path(), 20, "");
    // Stops the test before log()[0] would index an empty log. Byte 3 of the expected command is
    // 0x20, that is 32 bytes, where chip type 19 asks for 0x14, or 20.
    ASSERT_FALSE(world.log().empty());
    EXPECT_EQ(world.log()[0].cdbBytes(),
              (std::vector<std::uint8_t>{0xFF, 0x04, 0xA0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(CheckFlashFirmware, NewestChipsReportTheirStateInTheFirmwareInfo) {
    struct Case {
        ChipType chipType;
        std::uint8_t state;
        int expected;
    };
    // Zero has opposite meanings here. For the rows of types 21 to 24, states 0 and 3 give 1 and
    // states 1, 2 and 255 give 0; for type 25, state 0 gives 0 and the other states tried give 1.
    const Case cases[] = {
        {21, 0, 1}, {22, 3, 1}, {23, 1, 0}, {24, 2, 0},   {21, 255, 0},
        {25, 0, 0}, {25, 1, 1}, {25, 7, 1}, {25, 255, 1},
    };
    for (const Case& c : cases) {
        sim::BridgeSpec spec = BridgeWorld::Bridge(c.chipType);
        std::array<std::uint8_t, 16> info{0xF4, 0xE7};
        info[6] = c.state;
        spec.firmwareInfo = info;
        BridgeWorld world(spec);
        EXPECT_EQ(bridge::CheckFlashFirmware(world.path(), c.chipType, "01.02.03.04"), c.expected)
            << "chip type " << int(c.chipType) << ", state " << int(c.state);
        // Added to the same bridge after the good call, so the second call differs only in the
        // refused command. It must give 0 even in rows that just gave 1.
        world.bridge().faults().add(sim::FaultRule::On(0xE0).always());
        EXPECT_EQ(bridge::CheckFlashFirmware(world.path(), c.chipType, "01.02.03.04"), 0)
            << "chip type " << int(c.chipType) << ", firmware info refused";
    }
}

TEST(CheckFlashFirmware, TheOtherTypesAreDecidedWithoutACommand) {
    for (int chipType = 0; chipType <= 32; ++chipType) {
        // Types 4, 6, 7, 9, 11 to 13 and 18 to 25 send commands and are covered by the tests
        // above. A type that gains or loses its command must be moved here too.
        const bool asks = (chipType >= 4 && chipType <= 7 && chipType != 5) || chipType == 9 ||
                          (chipType >= 11 && chipType <= 13) || (chipType >= 18 && chipType <= 25);
        if (asks) {
            continue;
        }
        // The loop runs one past 31 to try an out-of-range type. The remainder gives that call a
        // bridge of type 0, while the check itself still receives 32.
        BridgeWorld world(BridgeWorld::Bridge(static_cast<ChipType>(chipType % 32)));
        const int expected = chipType == records::kQzt287 ? 0 : 1;
        EXPECT_EQ(bridge::CheckFlashFirmware(world.path(), static_cast<ChipType>(chipType), ""),
                  expected)
            << chipType;
        EXPECT_TRUE(world.log().empty()) << chipType;
    }
}

TEST(CheckFlashFirmware, ReadsTheGoldenPlaces) {
    struct Case {
        ChipType chipType;
        std::vector<std::vector<std::uint8_t>> cdbs;
        std::vector<std::uint32_t> lengths;
    };
    // Commands and lengths are listed in the order they must be sent. Bytes 3 and 4 of a 0xDF
    // command hold the length, so 04 00 is 1024. Type 19 reads 1024 bytes from 0xBC00, which puts
    // its block at 0xBFF0 at offset 1008 of the data, with all ten bytes inside the read.
    const Case cases[] = {
        {4,
         {{0xDF, 0x10, 0x00, 0x00, 0x04, 0x00, 0x70, 0x38, 0x00, 0x00, 0x00, 0xFD},
          {0xDF, 0x10, 0x00, 0x00, 0x0A, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0xFD}},
         {4, 10}},
        {18,
         {{0xDF, 0x10, 0x00, 0x00, 0x04, 0x00, 0x70, 0x38, 0x00, 0x00, 0x00, 0xFD},
          {0xFF, 0x04, 0x10, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
         {4, 1024}},
        {12,
         {{0xDF, 0x10, 0x00, 0x00, 0x04, 0x00, 0x70, 0x38, 0x00, 0x00, 0x00, 0xFD},
          {0xDF, 0x10, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0xFA}},
         {4, 1024}},
        {19,
         {{0xDF, 0x10, 0x00, 0x00, 0x04, 0x00, 0x70, 0xF0, 0x00, 0x00, 0x00, 0xFD},
          {0xFF, 0x04, 0xA0, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
          {0xDF, 0x10, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBC, 0x00, 0xFA}},
         {4, 20, 1024}},
    };
    for (const Case& c : cases) {
        sim::BridgeSpec spec = BridgeWorld::Bridge(c.chipType);
        spec.chipInfo = sim::ChipInfoBlock{};  // chip type 19 goes on to its flash
        BridgeWorld world(spec);
        // Bytes 2 and 3 have every bit set at both flag addresses, so whichever mask the type
        // uses, its flag is found and the check goes on to the signature. With the flag clear, the
        // later commands could not be tested.
        world.bridge().setMemory(0x7038, std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF});
        world.bridge().setMemory(0x70F0, std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF});
        (void)bridge::CheckFlashFirmware(world.path(), c.chipType, "1.02.03");
        const auto log = world.log();
        // Must stop on a mismatch, because the loop indexes the expected lists by the log's
        // length.
        ASSERT_EQ(log.size(), c.cdbs.size()) << int(c.chipType);
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].cdbBytes(), c.cdbs[i]) << int(c.chipType) << " #" << i;
            EXPECT_EQ(log[i].transferLength, c.lengths[i]) << int(c.chipType) << " #" << i;
            EXPECT_EQ(log[i].direction, platform::DataDirection::In);
        }
    }
}

}  // namespace
