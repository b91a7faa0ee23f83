// The checksums of the firmware layouts, on their published example values.
#include "bridge/firmware_crc.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "tools/fwmaker/fwmaker.h"

namespace {

const std::uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// CRC-16/XMODEM one byte at a time: the reference the word-wise CRC must
// equal once each group of four bytes is reversed.
std::uint16_t Xmodem(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t crc = 0;
    for (const auto byte : bytes) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

TEST(Crc32Words, GivesTheExampleValues) {
    EXPECT_EQ(bridge::Crc32Words(Bytes("abcd"), 4), 0xA4B608B2u);
    EXPECT_EQ(bridge::Crc32Words(Bytes("abcdefgh"), 8), 0x3DCE9C14u);
}

TEST(Crc32Words, LeavesATrailingPartialGroupOut) {
    const auto body = fwmaker::FirmwareBody(1024, 7);
    const auto whole = bridge::Crc32Words(body.data(), 1020);
    for (std::uint32_t length : {1021u, 1022u, 1023u}) {
        EXPECT_EQ(bridge::Crc32Words(body.data(), length), whole) << length;
    }
    EXPECT_NE(bridge::Crc32Words(body.data(), 1024), whole);
}

TEST(Crc16, GivesTheExampleValueAndZeroForNothing) {
    EXPECT_EQ(bridge::Crc16(Bytes("abc"), 3), 0x3BD6);
    EXPECT_EQ(bridge::Crc16(Bytes("abc"), 0), 0);
}

TEST(Crc16Words, GivesTheExampleValue) {
    EXPECT_EQ(bridge::Crc16Words(Bytes("abcd"), 4, 0), 0x40D7);
    EXPECT_EQ(bridge::Crc16Words(Bytes("abcdef"), 6, 0), 0x40D7) << "a partial word is not used";
    EXPECT_EQ(bridge::Crc16UpdateWord(0, 0x64636261), 0x40D7);
}

TEST(Crc16Words, EqualsXmodemOfTheGroupsReversed) {
    const auto body = fwmaker::FirmwareBody(0xC000, 3);
    std::vector<std::uint8_t> reversed(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        reversed[i] = body[(i & ~std::size_t{3}) + 3 - (i & 3)];
    }
    EXPECT_EQ(bridge::Crc16Words(body.data(), 0xC000, 0), Xmodem(reversed));
    // An initial value carries one call on into the next.
    const auto first = bridge::Crc16Words(body.data(), 0x100, 0);
    EXPECT_EQ(bridge::Crc16Words(body.data() + 0x100, 0xBF00, first),
              bridge::Crc16Words(body.data(), 0xC000, 0));
}

}  // namespace
