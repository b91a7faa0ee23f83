// The identity block of C3 30: its byte map, the random byte's wrap, the
// serial's fill and cut, the stamp taken from a local time, and the command
// that carries it.
#include "bridge/identity_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge/bridge_world.h"

namespace {

using bridge::IdentityBlock72;

// Takes the 72-byte identity block apart to check its layout, its inputs and the command that
// carries it. The block opens with 'B' and three zeros, followed by two eight-byte records at 4
// and 12, each made of a 'P', a six-character stamp and a random byte. Zeros run from 20 to 51,
// and the serial fills 52 to 71. The helpers that make the stamp and the random byte are tested by
// themselves with fixed inputs, so no clock or random source is needed.
std::string Text(const IdentityBlock72& block, std::size_t at, std::size_t length) {
    return std::string(block.begin() + static_cast<std::ptrdiff_t>(at),
                       block.begin() + static_cast<std::ptrdiff_t>(at + length));
}

bool ZerosAt(const IdentityBlock72& block, std::size_t at, std::size_t length) {
    return Text(block, at, length) == std::string(length, '\0');
}

TEST(BuildIdentityBlock72, LaysOutBothRecordsAndAFourCharacterSerial) {
    const IdentityBlock72 block = bridge::BuildIdentityBlock72("312345", 0x41, "A1B2");
    EXPECT_EQ(block[0], 'B');
    EXPECT_TRUE(ZerosAt(block, 1, 3));
    EXPECT_EQ(block[4], 'P');
    EXPECT_EQ(Text(block, 5, 6), "312345");
    EXPECT_EQ(block[11], 0x41);
    EXPECT_EQ(block[12], 'P');
    EXPECT_EQ(Text(block, 13, 6), "312345");
    // The second record carries the first one's random byte plus one, here 0x41 and 0x42.
    EXPECT_EQ(block[19], 0x42);
    EXPECT_TRUE(ZerosAt(block, 20, 32));
    EXPECT_EQ(Text(block, 52, 4), "A1B2");
    EXPECT_EQ(Text(block, 56, 16), std::string(16, ' '));
}

TEST(BuildIdentityBlock72, RandomByteAndSerialLength) {
    struct Case {
        std::uint8_t random;
        std::uint8_t second;
        std::string serial;
        std::string field;
    };
    // The plus one wraps within a byte, so 255 gives 0. The serial field holds 20 characters: an
    // empty serial leaves it all spaces, and a serial of 24 loses its last four.
    const Case cases[] = {
        {255, 0, "", std::string(20, ' ')},
        {1, 2, "12345678901234567890", "12345678901234567890"},
        {254, 255, "123456789012345678901234", "12345678901234567890"},  // cut to the field
    };
    for (const Case& c : cases) {
        const IdentityBlock72 block = bridge::BuildIdentityBlock72("000000", c.random, c.serial);
        EXPECT_EQ(block[11], c.random);
        EXPECT_EQ(block[19], c.second) << int{c.random};
        EXPECT_EQ(Text(block, 52, 20), c.field);
    }
}

TEST(BuildIdentityBlock72, AStampOfAnotherLengthStaysInItsField) {
    const IdentityBlock72 longer = bridge::BuildIdentityBlock72("12345678", 7, "S");
    EXPECT_EQ(Text(longer, 5, 6), "123456");
    EXPECT_EQ(longer[11], 7);
    EXPECT_EQ(longer[12], 'P');
    const IdentityBlock72 shorter = bridge::BuildIdentityBlock72("12", 7, "S");
    // A short stamp is filled with zero bytes, where a short serial gets spaces. The explicit
    // length 6 is needed because a string built from the literal alone would end at the first
    // zero.
    EXPECT_EQ(Text(shorter, 5, 6), std::string("12\0\0\0\0", 6));
    EXPECT_EQ(shorter[11], 7);
}

TEST(IdentityStampOf, WeekdaySecondAndMillisecondInSixDigits) {
    platform::LocalTime time;
    time.dayOfWeek = 0;
    time.second = 7;
    time.millisecond = 45;
    // One digit for the weekday, two for the second and three for the millisecond, padded with
    // zeros: 0, 07 and 045.
    EXPECT_EQ(bridge::IdentityStampOf(time), "007045");
    time.dayOfWeek = 6;
    time.second = 59;
    time.millisecond = 999;
    EXPECT_EQ(bridge::IdentityStampOf(time), "659999");
}

TEST(IdentityRandomOf, KeepsTheByteBetweenOneAnd255) {
    EXPECT_EQ(bridge::IdentityRandomOf(0), 1);
    EXPECT_EQ(bridge::IdentityRandomOf(254), 255);
    EXPECT_EQ(bridge::IdentityRandomOf(255), 1);
    // 32767 % 255 is 127, so the result is 128. The remainder is at most 254, which keeps the sum
    // within one byte and above 0.
    EXPECT_EQ(bridge::IdentityRandomOf(0x7FFF), 0x7FFF % 255 + 1);
}

TEST(WriteIdentityBlock, SendsTheBlockBehindItsIds) {
    bridge_test::BridgeWorld world(bridge_test::BridgeWorld::Bridge(21));
    world.forget();
    const IdentityBlock72 block = bridge::BuildIdentityBlock72("123456", 9, "SN-0001");
    // The simulated bridge's answer to C3 30 is not asserted here: only what went out.
    (void)bridge::WriteIdentityBlock(world.path(), 0x1F3C, 0x6A21, block);
    const auto log = world.log();
    ASSERT_EQ(log.size(), 1u);
    // Both ids go high byte first into bytes 4 to 7, and 0x48 in byte 9 is the block's length of
    // 72.
    EXPECT_EQ(bridge_test::Cdb(log[0]),
              (std::vector<std::uint8_t>{0xC3, 0x30, 0, 0, 0x1F, 0x3C, 0x6A, 0x21, 0, 0x48, 0, 0}));
    EXPECT_EQ(log[0].dataOut, std::vector<std::uint8_t>(block.begin(), block.end()));
}

}  // namespace
