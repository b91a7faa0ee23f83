// The bridge firmware version text: the form of each family, the bound of the
// port record's field, and what the device commands leave behind.
#include "bridge/firmware_version.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "bridge_world.h"

namespace {

using bridge_test::BridgeWorld;

// Counts the closing NUL too, so a version text has room for kField - 1 characters.
constexpr std::size_t kField = records::kFirmwareVersionChars;

// The port record's field with guard bytes behind it.
struct GuardedField {
    // Filled with 'x' rather than zeros, so a missing NUL or an unpadded tail shows up. As both
    // members are char arrays, guard follows text without padding, and a write one past text lands
    // in guard[0].
    char text[kField];
    char guard[8];

    GuardedField() {
        std::memset(text, 'x', sizeof text);
        std::memset(guard, 0x5A, sizeof guard);
    }
    bool guardIntact() const {
        for (const char c : guard) {
            // 0x5A is below 0x80, so the comparison holds whether plain char is signed or
            // unsigned.
            if (c != 0x5A) {
                return false;
            }
        }
        return true;
    }
};

// A reply with the signature; bytes 6, 7 and 12 to 15 as given.
records::FirmwareInfo Info(std::uint8_t b6, std::uint8_t b7, std::uint8_t b12, std::uint8_t b13,
                           std::uint8_t b14, std::uint8_t b15) {
    records::FirmwareInfo info;
    info.bytes = {0xF4, 0xE7, 0, 0, 0, 0, b6, b7, '4', '1', '6', '1', b12, b13, b14, b15};
    return info;
}

std::string Format(records::ChipType chipType, const records::FirmwareInfo& info,
                   std::uint32_t transferred = 16, bool flip = false) {
    GuardedField field;
    bridge::FormatFirmwareVersion(chipType, info, transferred, flip, field.text);
    EXPECT_TRUE(field.guardIntact());
    // strnlen stops at the field's end: a text without a NUL comes back kField characters long
    // instead of running on into the guard, and fails the size check of the extreme-bytes test.
    return std::string(field.text, strnlen(field.text, kField));
}

TEST(FormatFirmwareVersion, EachFamilyPrintsItsOwnForm) {
    struct Case {
        records::ChipType chipType;
        records::FirmwareInfo info;
        std::uint32_t transferred;
        bool flip;
        std::string expected;
    };
    // Families 11 to 13 print bytes 6, 7, 12, 13 and 14, the first unpadded and the rest with at
    // least two digits: 7, 7, 0, 16, 0 gives 7.07.00.16.00. Types 19 to 25 here print bytes 12 to
    // 15, all padded. The flip inverts bit 0 of byte 14 for type 13, so 0 prints as 01 and 7 as
    // 06. For type 4, 13 transferred bytes select bytes 12 to 14, while 12 select bytes 6 and 7.
    const Case cases[] = {
        {8, Info(7, 7, 0, 16, 0, 0), 16, false, "  --.--.--"},
        {17, Info(7, 7, 0, 16, 0, 0), 16, true, "  --.--.--"},
        {11, Info(7, 7, 0, 16, 0, 0), 16, false, "7.07.00.16.00"},
        {12, Info(11, 19, 2, 16, 0, 9), 16, false, "11.19.02.16.00"},
        {11, Info(7, 7, 0, 16, 0, 0), 16, true, "7.07.00.16.00"},  // only 13 flips
        {13, Info(9, 18, 1, 16, 0, 0), 16, false, "9.18.01.16.00"},
        {13, Info(9, 18, 1, 16, 0, 0), 16, true, "9.18.01.16.01"},
        {13, Info(9, 18, 1, 16, 7, 0), 16, true, "9.18.01.16.06"},
        {19, Info(1, 0, 49, 48, 48, 49), 16, false, "49.48.48.49"},
        {20, Info(1, 0, 0, 0, 0, 1), 16, false, "00.00.00.01"},
        {21, Info(0, 1, 5, 0, 10, 99), 16, false, "05.00.10.99"},
        {25, Info(1, 0, 100, 7, 0, 3), 16, false, "100.07.00.03"},
        // The other families by the length of the reply.
        {4, Info(7, 7, 1, 2, 3, 4), 16, false, "1.02.03"},
        {4, Info(7, 7, 1, 2, 3, 4), 13, false, "1.02.03"},
        {4, Info(7, 7, 1, 2, 3, 4), 12, false, "7.07"},
        {26, Info(2, 10, 1, 2, 3, 4), 2, false, "2.10"},
        {0, Info(2, 0, 10, 20, 30, 40), 16, false, "10.20.30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.chipType, c.info, c.transferred, c.flip), c.expected)
            << "chip type " << int(c.chipType) << ", " << c.transferred << " bytes";
    }
}

// Bytes of 255 make the longest prints; the five-number form is cut to the
// field's 17 characters, the others fit.
TEST(FormatFirmwareVersion, ExtremeBytesStayWithinTheField) {
    const records::FirmwareInfo full = Info(255, 255, 255, 255, 255, 255);
    // Uncut, the text would be 255.255.255.255.255, 19 characters; the first 17 end after the
    // leading 2 of the last number.
    EXPECT_EQ(Format(11, full), "255.255.255.255.2");
    // The flip makes the last number 254, which the cut reduces to the same 2.
    EXPECT_EQ(Format(13, full, 16, true), "255.255.255.255.2");
    EXPECT_EQ(Format(19, full), "255.255.255.255");
    EXPECT_EQ(Format(4, full), "255.255.255");
    EXPECT_EQ(Format(4, full, 12), "255.255");
    // An int counter can reach 256 and end the loop, which an 8-bit one could not.
    for (int chipType = 0; chipType < 256; ++chipType) {
        for (const bool flip : {false, true}) {
            const std::string text =
                Format(static_cast<records::ChipType>(chipType), full, 16, flip);
            EXPECT_LE(text.size(), kField - 1) << chipType;
            EXPECT_FALSE(text.empty()) << chipType;
        }
    }
}

TEST(GetBridgeFirmwareVersion, WritesTheTextOnlyForASignedReply) {
    // Refused: 0, text untouched.
    {
        sim::BridgeSpec spec = BridgeWorld::Bridge(records::kQzt416);
        spec.firmwareInfoAnswered = false;
        BridgeWorld world(spec);
        char text[kField] = "old";
        EXPECT_EQ(bridge::GetBridgeFirmwareVersion(4, world.path(), text), 0);
        EXPECT_STREQ(text, "old");
    }
    // No signature: 1, text untouched.
    {
        sim::BridgeSpec spec = BridgeWorld::Bridge(records::kQzt416);
        // Only the second signature byte differs from a signed reply. The result of 1 reports that
        // the command was answered, so a caller can't take it as proof that the text was written.
        spec.firmwareInfo = std::array<std::uint8_t, 16>{0xF4, 0x00, 0, 0, 0, 0, 1, 2};
        BridgeWorld world(spec);
        char text[kField] = "old";
        EXPECT_EQ(bridge::GetBridgeFirmwareVersion(4, world.path(), text), 1);
        EXPECT_STREQ(text, "old");
    }
    // Signed: the family's form, the rest of the field NULs.
    {
        sim::BridgeSpec spec = BridgeWorld::Bridge(records::kQzt632);
        spec.firmwareInfo = Info(11, 19, 2, 16, 0, 0).bytes;
        BridgeWorld world(spec);
        GuardedField field;
        EXPECT_EQ(bridge::GetBridgeFirmwareVersion(12, world.path(), field.text), 1);
        EXPECT_STREQ(field.text, "11.19.02.16.00");
        // The text has 14 characters and the field started out as 'x', so a NUL in the last place
        // comes from padding by the callee.
        EXPECT_EQ(field.text[kField - 1], '\0');
        EXPECT_TRUE(field.guardIntact());
    }
}

TEST(GetBridgeFirmwareVersion, AShortReplyPrintsTheOldVersionBytes) {
    sim::BridgeSpec spec = BridgeWorld::Bridge(records::kQzt416);
    spec.firmwareInfo = Info(3, 9, 1, 2, 3, 0).bytes;
    BridgeWorld world(spec);
    // The fault cuts one reply to 12 bytes. The first call therefore prints bytes 6 and 7, 3.09,
    // and the second, with the whole reply, prints bytes 12 to 14, 1.02.03.
    world.bridge().faults().add(sim::FaultRule::On(0xE0).shortTransfer(12));
    char text[kField] = {};
    EXPECT_EQ(bridge::GetBridgeFirmwareVersion(4, world.path(), text), 1);
    EXPECT_STREQ(text, "3.09");
    EXPECT_EQ(bridge::GetBridgeFirmwareVersion(4, world.path(), text), 1);
    EXPECT_STREQ(text, "1.02.03");
}

// Only chip type 13 asks the 0x506A probe (which writes the register), and
// shows its last number with bit 0 inverted when the probe answers.
TEST(GetBridgeFirmwareVersion, OnlyChipType13AsksTheProbe) {
    const auto probeWrites = [](BridgeWorld& world) {
        int writes = 0;
        for (const auto& record : world.log()) {
            const auto cdb = record.cdbBytes();
            // Each match adds 1. The opcode is compared first, so the later CDB bytes are looked
            // at only for 0xDF commands; bytes 6 and 7 hold the register address high byte first.
            writes += cdb[0] == 0xDF && cdb[11] == 0xFE && cdb[6] == 0x50 && cdb[7] == 0x6A;
        }
        return writes;
    };
    for (const records::ChipType chipType : {records::ChipType{11}, records::ChipType{12},
                                             records::ChipType{19}, records::ChipType{4}}) {
        // A world per chip type keeps the logs apart, so a count above 0 names the type that
        // caused it.
        BridgeWorld world(BridgeWorld::Bridge(chipType));
        char text[kField] = {};
        (void)bridge::GetBridgeFirmwareVersion(chipType, world.path(), text);
        EXPECT_EQ(probeWrites(world), 0) << int(chipType);
    }
    sim::BridgeSpec spec = BridgeWorld::Bridge(records::kQzt857);
    spec.firmwareInfo = Info(9, 18, 1, 16, 0, 0).bytes;
    BridgeWorld world(spec);
    char text[kField] = {};
    EXPECT_EQ(bridge::GetBridgeFirmwareVersion(13, world.path(), text), 1);
    EXPECT_GE(probeWrites(world), 1);
    EXPECT_STREQ(text, "9.18.01.16.00") << "the register reads back what was written";

    // The second read of 0x506A (the read-back after writing 0) answers 0x01.
    world.bridge().faults().add(
        sim::FaultRule::On(0xDF).withByte(11, 0xFD).nth(2).corrupt({0}, 0x01));
    // The fault was added after the first call, so that call saw an honest register. Now the
    // read-back differs from the 0 written, the probe counts as answered, and the last number
    // turns from 00 to 01.
    EXPECT_EQ(bridge::GetBridgeFirmwareVersion(13, world.path(), text), 1);
    EXPECT_STREQ(text, "9.18.01.16.01");
}

}  // namespace
