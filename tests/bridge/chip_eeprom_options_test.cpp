// The option bits the worker adds to its configuration image and block: the
// register queries and the advanced-format test on the simulated bridge, and
// ApplyChipEepromOptions by chip type, with the station settings left as the
// operator set them.
#include "bridge/chip_eeprom_options.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/chip_option_queries.h"
#include "bridge/eeprom_templates.h"
#include "records/fixed_text.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using Bytes = std::vector<std::uint8_t>;
using Entry = records::EepromLayoutEntry;

constexpr std::uint8_t kTaskFile = 0xDF;
constexpr std::uint8_t kReadMemory = 0xFD;
constexpr std::uint8_t kSatPassThrough12 = 0xA1;

sim::FaultRule RegisterReadsFail() {
    // Byte 11 narrows the rule to the memory reads among the 0xDF commands, so a test can make
    // registers unreadable without aiming at every command with that opcode.
    return sim::FaultRule::On(kTaskFile).withByte(11, kReadMemory).always();
}

// A bridge whose drive's word 106 and whose chip stepping are as given.
sim::BridgeSpec Bridge(std::uint8_t chipType, std::optional<std::uint16_t> word106 = {},
                       std::optional<int> stepping = {}) {
    auto spec = BridgeWorld::Bridge(chipType);
    // The dereference relies on BridgeWorld::Bridge having given the bridge a master. With no
    // argument the empty optional is stored, so the drive then has no word 106 set.
    spec.master->word106 = word106;
    if (stepping) {
        // The block has to exist before its byte 8 can be written. That byte becomes 0xA0 plus the
        // stepping: 13 gives 0xAD and 49 gives 0xD1. One byte has room for steppings up to 95.
        spec.chipInfo = sim::ChipInfoBlock{};
        (*spec.chipInfo)[8] = static_cast<std::uint8_t>(0xA0 + *stepping);
    }
    return spec;
}

// Every test leaves the station settings as it found them. A world resets
// them when it starts, so tests set them after their worlds.
class ChipEepromOptionsTest : public ::testing::Test {
  protected:
    // The settings are globals shared by the whole test program. Resetting on both sides keeps a
    // value left by another test out of this one, and this one's values out of the next.
    void SetUp() override { records::ResetSettingsGlobals(); }
    void TearDown() override { records::ResetSettingsGlobals(); }

    static void SetStation(std::int32_t multiSector, std::int32_t over2Tb) {
        records::EnMultiSec = multiSector;
        records::EnOver2TBMulLun = over2Tb;
    }
};

TEST(ChipOptionQueriesTest, RegistersGiveTheirBitsAndAFailedReadGivesZero) {
    BridgeWorld world(BridgeWorld::Bridge(25));
    // Puts one byte into the simulated chip's memory, from where the queries below read it.
    const auto set = [&](std::uint16_t address, std::uint8_t value) {
        const Bytes byte = {value};
        world.bridge().setMemory(address, byte);
    };
    set(0x702B, 0x04);
    set(0x70C8, 0x08);
    set(0x703B, 0x05);
    // 0x04 is bit 2 and 0x08 is bit 3, each set alone. The second round sets every other bit
    // instead, 0xFB and 0xF7, so a query that only tested for a nonzero register would fail there.
    EXPECT_EQ(bridge::QueryChipOption702B(world.path()), 1);
    EXPECT_EQ(bridge::QueryChipOption70C8(world.path()), 1);
    // 0x05 gives 0xD9 here and 0xFF gives 0xF9 below. The two results differ in bit 5 alone, and
    // bits 1 and 2 stay clear even when the register has all its bits set.
    EXPECT_EQ(bridge::BuildOptionByte703B(world.path()), 0xD9);
    set(0x702B, 0xFB);
    set(0x70C8, 0xF7);
    set(0x703B, 0xFF);
    EXPECT_EQ(bridge::QueryChipOption702B(world.path()), 0);
    EXPECT_EQ(bridge::QueryChipOption70C8(world.path()), 0);
    EXPECT_EQ(bridge::BuildOptionByte703B(world.path()), 0xF9);

    set(0x702B, 0x04);
    set(0x70C8, 0x08);
    // Both option bits have just been set again and 0x703B still holds 0xFF, so the zeros that
    // follow can only come from the failed reads.
    world.bridge().faults().add(RegisterReadsFail());
    EXPECT_EQ(bridge::QueryChipOption702B(world.path()), 0);
    EXPECT_EQ(bridge::QueryChipOption70C8(world.path()), 0);
    EXPECT_EQ(bridge::BuildOptionByte703B(world.path()), 0);
}

TEST(ChipOptionQueriesTest, AdvancedFormatIsBit12Or13OfWord106) {
    struct Case {
        std::uint16_t word106;
        int expected;
    };
    // 0x5000 has bit 12, 0x6000 bit 13. 0x4000 and 0x4003 show that bit 14 and the low bits do not
    // count by themselves, and 0x6003 that the low bits do not disturb the answer.
    for (const Case c : {Case{0x4000, 0}, Case{0x5000, 1}, Case{0x6000, 1}, Case{0x6003, 1},
                         Case{0x0000, 0}, Case{0x4003, 0}}) {
        SCOPED_TRACE(c.word106);
        BridgeWorld world(Bridge(8, c.word106));
        // The answer must not depend on the second argument, so both values are tried on the same
        // drive.
        EXPECT_EQ(bridge::HasAdvancedFormat(world.path(), 0), c.expected);
        EXPECT_EQ(bridge::HasAdvancedFormat(world.path(), 1), c.expected);
    }
    // Word 106 is 0x6000, which gives 1 while the drive can be asked, so a 0 here can only come
    // from the failing command.
    BridgeWorld failing(Bridge(19, 0x6000));
    failing.bridge().faults().add(sim::FaultRule::On(kSatPassThrough12).always());
    EXPECT_EQ(bridge::HasAdvancedFormat(failing.path(), 1), 0);
}

// Chip type 19 settings: a layout whose manufacturer descriptor at 14 holds
// 14 characters and is followed by the product descriptor at 44.
records::ProductionSettings Chip19Settings() {
    records::ProductionSettings s;
    // A descriptor has a two-byte head and two bytes for each UTF-16 character: 14 characters take
    // 2 + 28 = 30 bytes, 14 to 43, so the next one starts at 44 with no gap.
    s.EepromLayout[Entry::manufacturerOffset] = 14;
    s.EepromLayout[Entry::manufacturerMaxChars] = 14;
    s.EepromLayout[Entry::productOffset] = 44;
    s.EepromLayout[Entry::productMaxChars] = 20;
    s.TableType = 1;
    // Four characters too long for the 24-byte text at 200, so the cut drops " Inc".
    records::CopyText(s.StringA, "Quazent Storage Products Inc");    // 28 characters
    records::CopyText(s.StringC, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");  // 30 characters
    return s;
}

bridge::ConfigBlock256 MarkedBlock() {
    bridge::ConfigBlock256 block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Neighbouring bytes get different values, so a stray or shifted write shows. The cast
        // wraps: byte 191 is 0xFF and byte 192 starts again at 0x00.
        block[i] = static_cast<std::uint8_t>(0x40 + i);
    }
    // The two bytes right behind the 24-byte text at 200, set to letters so that a text running
    // over them is noticed.
    block[224] = 'H';
    block[225] = 'D';
    // Byte 231 collects option bits. Starting from zero, whatever bit is found there later was put
    // there by the call.
    block[231] = 0x00;
    return block;
}

TEST_F(ChipEepromOptionsTest, Chip19BlockGetsTextsStandbyAndDriveOptions) {
    BridgeWorld world(Bridge(19));
    auto settings = Chip19Settings();
    settings.StandbyTimer = 10;
    settings.ODDSize = 700;
    SetStation(1, 0);
    bridge::EepromImage image{};
    auto block = MarkedBlock();
    // Kept to show which bytes the call leaves alone.
    const auto before = block;
    EXPECT_EQ(bridge::ApplyChipEepromOptions(world.path(), 19, settings, image, block),
              bridge::kOptionsApplied);

    // The marker here was 0x46, so 0x0A is written by the call.
    EXPECT_EQ(block[6], 0x0A);
    EXPECT_EQ(std::string(block.begin() + 200, block.begin() + 224), "Quazent Storage Products");
    EXPECT_EQ(block[224], 'H');  // the text stops at 24 characters
    EXPECT_EQ(block[225], 'D');
    // StringC cut to the layout's 14 characters: UTF-16 at 16..43, nothing past.
    EXPECT_EQ(block[14], 2 * 14 + 2);
    // 0x03 is the USB descriptor type for a string. The length before it, 30, counts the two head
    // bytes as well as the 28 bytes of text.
    EXPECT_EQ(block[15], 0x03);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(block[16 + 2 * i], 'A' + i);
        EXPECT_EQ(block[17 + 2 * i], 0x00);
    }
    EXPECT_TRUE(std::equal(block.begin() + 46, block.begin() + 128, before.begin() + 46))
        << "the product descriptor and what follows are untouched";
    // Byte 45 was marked 0x6D and is zero after the call, so the comparison above starts at 46.
    EXPECT_EQ(block[45], 0x00);
    // The marker 0x32 has bit 3 clear, so the bit comes from the call. It goes with a standby time
    // above zero and is cleared again when the time is 0.
    EXPECT_EQ(block[242] & 0x08, 0x08);
    // The time is given in minutes and stored in seconds, high byte first: 10 * 60 = 600 = 0x0258.
    EXPECT_EQ(Bytes(block.begin() + 244, block.begin() + 248), (Bytes{0x00, 0x00, 0x02, 0x58}));
    // 0x20 stands for multi-sector and 0x04 for the optical size, the two drive options switched
    // on in this test.
    EXPECT_EQ(block[231], 0x20 | 0x04);
    // The size is stored times 2048, high byte first: 700 * 2048 = 1433600 = 0x0015E000.
    EXPECT_EQ(Bytes(block.begin() + 232, block.begin() + 236), (Bytes{0x00, 0x15, 0xE0, 0x00}));
    EXPECT_EQ(image, bridge::EepromImage{}) << "chip type 19 works on the block only";

    // A second call gives the same bytes.
    const auto once = block;
    bridge::ApplyChipEepromOptions(world.path(), 19, settings, image, block);
    EXPECT_EQ(block, once);

    settings.StandbyTimer = 0;
    // The block still carries the bit and the 600 seconds of the calls before, so a time of 0 must
    // actively clear them and not just skip the field.
    bridge::ApplyChipEepromOptions(world.path(), 19, settings, image, block);
    EXPECT_EQ(block[242] & 0x08, 0);
    EXPECT_EQ(Bytes(block.begin() + 244, block.begin() + 248), (Bytes{0, 0, 0, 0}));
}

TEST_F(ChipEepromOptionsTest, Chip19WithBothDriveOptionsGetsNeitherAndTheSettingsStay) {
    BridgeWorld world(Bridge(19));
    SetStation(1, 1);
    auto settings = Chip19Settings();
    bridge::EepromImage image{};
    auto block = MarkedBlock();
    bridge::ApplyChipEepromOptions(world.path(), 19, settings, image, block);
    // The mask covers 0x20 for multi-sector and 0x10 for over 2 TB. With both asked for, chip type
    // 19 gets neither bit.
    EXPECT_EQ(block[231] & 0x30, 0);
    // The conflict is settled in the block alone. If the call cleared the globals instead, every
    // later port would lose both options.
    EXPECT_EQ(records::EnMultiSec.load(), 1);
    EXPECT_EQ(records::EnOver2TBMulLun.load(), 1);

    // A later port of another chip type still sees both on.
    bridge::EepromImage image16{};
    bridge::ConfigBlock256 unused{};
    // Chip type 16 takes its options in the image, so the block is passed only to fill the
    // parameter.
    bridge::ApplyChipEepromOptions(world.path(), 16, settings, image16, unused);
    EXPECT_EQ(image16[10], 0x01);
    EXPECT_EQ(image16[83], 0x10);
    EXPECT_EQ(image16[11], 0x10);

    // Each on its own gets its bit.
    SetStation(0, 1);
    // Starts from a new block so that byte 231 is zero again and the 0x10 below belongs to this
    // call.
    block = MarkedBlock();
    bridge::ApplyChipEepromOptions(world.path(), 19, settings, image, block);
    EXPECT_EQ(block[231] & 0x30, 0x10);
}

TEST_F(ChipEepromOptionsTest, OutOfRangeTimesAndSizesAreRefusedAndLeaveTheirFields) {
    struct Case {
        const char* name;
        std::uint8_t chipType;
        std::int32_t standby;  // 5 minutes where the optical size is the one refused
        std::int32_t oddSize;
    };
    const auto kMax = std::numeric_limits<std::int32_t>::max();
    // The stored fields have 32 bits. 71582789 minutes are 4294967340 seconds, just above the
    // limit of 4294967295, and an optical size of 3000000 times 2048 is 6144000000.
    for (const Case c :
         {Case{"standby overflow", 19, kMax, 0}, Case{"negative standby", 19, -1, 0},
          Case{"optical size overflow", 19, 5, 3000000}, Case{"negative optical size", 19, 5, -5},
          Case{"standby overflow, chip 20", 20, 71582789, 0},
          Case{"chip 18 optical size overflow", 18, 5, kMax}}) {
        SCOPED_TRACE(c.name);
        BridgeWorld world(Bridge(c.chipType));
        auto settings = Chip19Settings();
        settings.StandbyTimer = c.standby;
        settings.ODDSize = c.oddSize;
        bridge::EepromImage image{};
        auto block = MarkedBlock();
        const auto before = block;
        EXPECT_EQ(bridge::ApplyChipEepromOptions(world.path(), c.chipType, settings, image, block),
                  bridge::kOptionOutOfRange);
        // A standby time other than 5 marks the rows where the time itself is refused. There the
        // flag byte 242 must keep its marker along with the four time bytes.
        if (c.standby != 5) {
            EXPECT_EQ(Bytes(block.begin() + 242, block.begin() + 248),
                      Bytes(before.begin() + 242, before.begin() + 248));
        } else if (c.chipType == 19) {
            // 5 minutes are 300 seconds, 0x012C. Refusing one value does not hold back the other,
            // even though the call as a whole reports kOptionOutOfRange.
            EXPECT_EQ(Bytes(block.begin() + 244, block.begin() + 248),
                      (Bytes{0x00, 0x00, 0x01, 0x2C}));  // the standby time still applies
        }
        // Byte 231 starts at zero, so this asks that the optical bit stays off when no size is
        // stored. The bytes of the size, 232 to 235, must keep their markers too.
        EXPECT_EQ(block[231] & 0x04, before[231] & 0x04);
        EXPECT_EQ(Bytes(block.begin() + 232, block.begin() + 236),
                  Bytes(before.begin() + 232, before.begin() + 236));
        // Chip type 18 keeps the optical size in the image instead of the block. The image starts
        // as zeros, so zeros here mean that nothing was stored.
        EXPECT_EQ(Bytes(image.begin() + 118, image.begin() + 122), (Bytes{0, 0, 0, 0}));
    }
    // The largest time that fits: 71582788 minutes are 4294967280 seconds.
    BridgeWorld world(Bridge(19));
    auto settings = Chip19Settings();
    settings.StandbyTimer = 71582788;
    bridge::EepromImage image{};
    auto block = MarkedBlock();
    EXPECT_EQ(bridge::ApplyChipEepromOptions(world.path(), 19, settings, image, block),
              bridge::kOptionsApplied);
    EXPECT_EQ(Bytes(block.begin() + 244, block.begin() + 248), (Bytes{0xFF, 0xFF, 0xFF, 0xF0}));
}

// With Map to HDD String bytes 200-223 hold the drive's INQUIRY vendor (8)
// and product (16), each zero-padded in its own place; every other byte of
// the block is what the same call without it gives.
TEST_F(ChipEepromOptionsTest, MapToHddStringPutsTheDriveIdentityInTheManufacturerText) {
    struct Case {
        const char* name;
        std::string_view vendor;
        std::string_view product;
        std::string expected;  // bytes 200-223
    };
    // Built from a count, because text taken from a literal would end at its first zero byte.
    const std::string zeros8(8, '\0');
    const std::string zeros16(16, '\0');
    const Case cases[] = {
        {"short texts", "AB", "DISK",
         std::string("AB") + std::string(6, '\0') + "DISK" + std::string(12, '\0')},
        {"full-width fields without terminator", "QUAZENT ", "Portable SSD 2TB",
         "QUAZENT Portable SSD 2TB"},
        {"no vendor", "", "DISK", zeros8 + "DISK" + std::string(12, '\0')},
        {"no product", "WD", "", std::string("WD") + std::string(6, '\0') + zeros16},
        {"neither", "", "", zeros8 + zeros16},
    };
    for (const std::uint8_t chip : {std::uint8_t{19}, std::uint8_t{20}, std::uint8_t{25}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(chip) + " " + c.name);
            BridgeWorld world(Bridge(chip));
            SetStation(1, 0);
            auto settings = Chip19Settings();
            settings.StandbyTimer = 10;
            // A vendor of 8 or a product of 16 characters fills its field with no terminator, so
            // code that reads these fields must stop at their width and not look for a zero.
            records::CopyFixedWidth(settings.inquiryVendor, c.vendor);
            records::CopyFixedWidth(settings.inquiryProduct, c.product);
            // Read past the product field and this would show.
            records::CopyFixedWidth(settings.identityManufacturer, "XXXXXXXXXXXXXXXX");
            bridge::EepromImage image{};
            // The baseline is made while MapToHDName is still off; its text at 200 comes from
            // StringA.
            auto plain = MarkedBlock();
            bridge::ApplyChipEepromOptions(world.path(), chip, settings, image, plain);
            ASSERT_EQ(std::string(plain.begin() + 200, plain.begin() + 224),
                      "Quazent Storage Products");

            settings.MapToHDName = 1;
            auto mapped = MarkedBlock();
            EXPECT_EQ(bridge::ApplyChipEepromOptions(world.path(), chip, settings, image, mapped),
                      bridge::kOptionsApplied);
            // Only the 24 text bytes are replaced, so the comparison also covers the standby time,
            // the option bits and the descriptor.
            auto expected = plain;
            std::copy(c.expected.begin(), c.expected.end(), expected.begin() + 200);
            EXPECT_EQ(mapped, expected);

            const auto once = mapped;
            bridge::ApplyChipEepromOptions(world.path(), chip, settings, image, mapped);
            EXPECT_EQ(mapped, once) << "a second call gives the same bytes";
        }
    }
}

TEST_F(ChipEepromOptionsTest, Chips20And25SetMultiSectorOnlyAtOne) {
    for (const std::uint8_t chip : {std::uint8_t{20}, std::uint8_t{25}}) {
        for (const std::int32_t multi : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(chip) + " EnMultiSec " + std::to_string(multi));
            BridgeWorld world(Bridge(chip));
            SetStation(multi, 1);
            auto settings = Chip19Settings();
            bridge::EepromImage image{};
            auto block = MarkedBlock();
            // All bits start on, so the test shows what the call clears: 0xDF is 0xFF without bit
            // 5, the multi-sector bit.
            block[231] = 0xFF;
            bridge::ApplyChipEepromOptions(world.path(), chip, settings, image, block);
            // Only the value 1 counts as on; 2 clears the bit just as 0 does. Over 2 TB is on in
            // every round and does not cancel multi-sector here, unlike on chip type 19.
            EXPECT_EQ(block[231], multi == 1 ? 0xFF : 0xDF);
            EXPECT_EQ(block[6], 0x0A);
            // The same length as on chip type 19: 2 * 14 + 2.
            EXPECT_EQ(block[14], 30);
        }
    }
}

// One world at a time: a world is the platform while it lives.
void SetQzt70xStation() {
    // Call it after the world has been built, since a starting world resets these two switches as
    // well.
    records::QZT705REU = 1;
    records::QZT705WDHDD = 1;
}

TEST_F(ChipEepromOptionsTest, Qzt706TakesRegister703BAndTheOpticalDriveSize) {
    BridgeWorld world(Bridge(18));
    SetQzt70xStation();
    SetStation(0, 0);
    const Bytes reg = {0x05};
    world.bridge().setMemory(0x703B, reg);
    auto settings = Chip19Settings();
    settings.ODDSize = 700;
    bridge::EepromImage image{};
    bridge::ConfigBlock256 block{};
    EXPECT_EQ(bridge::ApplyChipEepromOptions(world.path(), 18, settings, image, block),
              bridge::kOptionsApplied);
    // The same 700 * 2048 that chip type 19 stores at 232 of the block, here at 118 of the image.
    EXPECT_EQ(Bytes(image.begin() + 118, image.begin() + 122), (Bytes{0x00, 0x15, 0xE0, 0x00}));
    // The byte that BuildOptionByte703B makes from a register value of 0x05.
    EXPECT_EQ(image[117], 0xD9);
    EXPECT_EQ(image[83], 0x10);
    EXPECT_EQ(block, bridge::ConfigBlock256{});
}

TEST_F(ChipEepromOptionsTest, Qzt705TakesItsRegistersAndTheWdOption) {
    BridgeWorld world(Bridge(17));
    SetQzt70xStation();
    SetStation(1, 0);
    const Bytes reg = {0x05};
    world.bridge().setMemory(0x703B, reg);
    const Bytes option = {0x08};
    world.bridge().setMemory(0x70C8, option);
    auto settings = Chip19Settings();
    bridge::EepromImage image{};
    // Starts with all bits on so that a cleared bit is visible: the expected 0xEF is 0xFF without
    // bit 4.
    image[83] = 0xFF;
    bridge::ConfigBlock256 block{};
    bridge::ApplyChipEepromOptions(world.path(), 17, settings, image, block);
    EXPECT_EQ(image[45], 0x01);
    EXPECT_EQ(image[124], 0x01);
    EXPECT_EQ(image[83], 0xEF);
    EXPECT_EQ(image[117], 0xD9);
    // Byte 45 already carrying low bits is left alone.
    image[45] = 0x02;
    bridge::ApplyChipEepromOptions(world.path(), 17, settings, image, block);
    // Neither 0x01 nor 0x03: the value already there is not replaced and nothing is added to it.
    EXPECT_EQ(image[45], 0x02);
    // A failed register read writes 0 into byte 117.
    world.bridge().faults().add(RegisterReadsFail());
    bridge::ApplyChipEepromOptions(world.path(), 17, settings, image, block);
    // Byte 117 still held 0xD9 from the calls before, so the zero proves a write and not a skipped
    // step.
    EXPECT_EQ(image[117], 0x00);
}

TEST_F(ChipEepromOptionsTest, Chip13OptionBytes) {
    struct Case {
        std::int32_t multi;
        std::int32_t over2Tb;
        std::int32_t pwMode;
        std::uint8_t byte46;
        std::uint8_t byte47;
    };
    // Byte 46 starts at 0x55, byte 47 at 0xFF.
    for (const Case c : {Case{2, 0, 0, 0xD5, 0xFD}, Case{3, 1, 1, 0x55, 0xFB},
                         Case{0, 1, 0, 0x55, 0xF9}, Case{1, 0, 1, 0xD5, 0xFF}}) {
        // In the rows above, bit 7 of byte 46 is set where over2Tb is 0 and clear where it is 1.
        // In byte 47, bit 2 is clear where over2Tb is 1, and bit 1 is clear where pwMode is 0.
        SCOPED_TRACE(c.multi);
        BridgeWorld world(Bridge(13));
        SetStation(c.multi, c.over2Tb);
        records::QZ845PWMode = c.pwMode;
        auto settings = Chip19Settings();
        bridge::EepromImage image{};
        image[46] = 0x55;
        image[47] = 0xFF;
        bridge::ConfigBlock256 block{};
        bridge::ApplyChipEepromOptions(world.path(), 13, settings, image, block);
        EXPECT_EQ(image[46], c.byte46);
        EXPECT_EQ(image[47], c.byte47);
    }
}

TEST_F(ChipEepromOptionsTest, Chip8BitsFollowSteppingAndAdvancedFormat) {
    struct Case {
        // Steppings are tried on both sides of a limit. With equal settings 13 gets 0x04 in byte
        // 117 and 14 does not; with multi-sector alone, 49 gets 0x01 in byte 10 and 48 does not.
        int stepping;
        // Matters at stepping 20: 0x5000, with bit 12 set, gives 0x04 in byte 117, while 0x4000
        // gives 0.
        std::uint16_t word106;
        std::int32_t multi;
        std::int32_t over2Tb;
        std::uint8_t byte10, byte11, byte83, byte117;
    };
    // The image starts with 0x00 at 10, 11, 117 and 0x0F at 83.
    const Case cases[] = {
        {13, 0x4000, 1, 1, 0x00, 0x00, 0x0F, 0x04}, {14, 0x4000, 1, 1, 0x00, 0x00, 0x0F, 0x00},
        {49, 0x4000, 1, 0, 0x01, 0x10, 0x1F, 0x00}, {48, 0x6000, 1, 1, 0x00, 0x00, 0x1F, 0x00},
        {48, 0x4000, 1, 0, 0x00, 0x10, 0x0F, 0x00}, {20, 0x5000, 1, 1, 0x00, 0x00, 0x0F, 0x04},
        {20, 0x4000, 1, 1, 0x00, 0x00, 0x0F, 0x00}, {13, 0x4000, 0, 1, 0x00, 0x00, 0x0F, 0x00},
        {50, 0x4000, 0, 1, 0x00, 0x10, 0xCF, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stepping " + std::to_string(c.stepping) + " multi " +
                     std::to_string(c.multi));
        BridgeWorld world(Bridge(8, c.word106, c.stepping));
        SetStation(c.multi, c.over2Tb);
        auto settings = Chip19Settings();
        bridge::EepromImage image{};
        // The low four bits start on and survive in every row, so the call must change single bits
        // and not overwrite the byte: 0x1F adds bit 4, 0xCF adds bits 6 and 7.
        image[83] = 0x0F;
        // Picks a single row. Without this start value its expected 0 would be there even if the
        // call did nothing.
        if (c.stepping == 13 && c.multi == 0) {
            image[117] = 0x04;  // cleared by multi-sector off
        }
        bridge::ConfigBlock256 block{};
        bridge::ApplyChipEepromOptions(world.path(), 8, settings, image, block);
        EXPECT_EQ(image[10], c.byte10);
        EXPECT_EQ(image[11], c.byte11);
        EXPECT_EQ(image[83], c.byte83);
        EXPECT_EQ(image[117], c.byte117);
    }
}

TEST_F(ChipEepromOptionsTest, SerialFromTheDriveReplacesStringBOnlyWhenIdentifyReads) {
    for (const std::uint8_t chip : {std::uint8_t{8}, std::uint8_t{19}}) {
        SCOPED_TRACE(chip);
        auto spec = Bridge(chip);
        spec.master->serial = "WD-123456";
        BridgeWorld world(spec);
        auto settings = Chip19Settings();
        settings.StrBFromHDSN = 1;
        // Some text is there beforehand, so that a replaced, a kept and an emptied field can be
        // told apart.
        records::CopyText(settings.StringB, "Operator's product");
        bridge::EepromImage image{};
        bridge::ConfigBlock256 block{};
        bridge::ApplyChipEepromOptions(world.path(), chip, settings, image, block);
        // The serial goes into the settings record itself, so the caller's StringB is changed once
        // the call returns.
        EXPECT_EQ(records::FieldText(settings.StringB), "WD-123456");
    }
    BridgeWorld failing(Bridge(19));
    // Makes the command that fetches the drive's identity fail, while the request for its serial
    // stays switched on.
    failing.bridge().faults().add(sim::FaultRule::On(kSatPassThrough12).always());
    auto settings = Chip19Settings();
    settings.StrBFromHDSN = 1;
    records::CopyText(settings.StringB, "Operator's product");
    bridge::EepromImage image{};
    bridge::ConfigBlock256 block{};
    bridge::ApplyChipEepromOptions(failing.path(), 19, settings, image, block);
    // On failure the operator's text stays as it was; it is not blanked.
    EXPECT_EQ(records::FieldText(settings.StringB), "Operator's product");
}

}  // namespace
