/*
 * Checks how hex text turns into pattern bytes, both through ReadHexPatternFile into the test's
 * own buffer and through LoadRwPattern into the shared RwPatternBuffers. The fixture writes each
 * text to a scratch file, decodes it and keeps the returned count along with the buffer, so a test
 * sees what was stored and what was left alone. RwPatternBuffers outlives a test and is therefore
 * reset after each one.
 */
#include "disk/rw_pattern_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/disk/volume_world.h"

namespace {

using disk_test::VolumeWorld;
using disk_test::WriteFile;
using ::testing::ElementsAreArray;

class PatternFile : public ::testing::Test {
  protected:
    void TearDown() override { disk::ResetRwPattern(); }

    std::string Write(const std::string& text) {
        const auto file = world.scratch() / "pattern.txt";
        WriteFile(file, text);
        return file.string();
    }
    // The first bytes ReadHexPatternFile stores for text, in a buffer of 0xEE.
    std::vector<std::uint8_t> Decoded(const std::string& text, std::size_t count,
                                      std::int32_t bank = 0) {
        // Refilled on each call, so a byte left by an earlier decode cannot pass for one stored
        // now.
        buffer.fill(0xEE);
        stored = disk::ReadHexPatternFile(Write(text).c_str(), buffer.data(), bank);
        return {buffer.begin(), buffer.begin() + static_cast<long>(count)};
    }

    VolumeWorld world;
    std::array<std::uint8_t, disk::kRwPatternBytes> buffer{};
    std::int32_t stored = -1;
};

TEST_F(PatternFile, DecodesLettersAndDigitsInPairsSkippingEverythingElse) {
    struct Case {
        std::string text;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"0123456789abcdef0123456789ABCDEF",
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD,
          0xEF}},
        {"0 1,2\r\n3", {0x01, 0x23}},
        {"GZ", {0x23}},               // (16 x 16 + 35) modulo 256
        {"zz", {0x53}},               // 35 x 16 + 35 = 595
        {"\tx-y_!\xC3\xA9", {0x32}},  // only x and y count; codes above 127 are skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(Decoded(c.text, c.bytes.size()), ElementsAreArray(c.bytes));
        EXPECT_EQ(stored, static_cast<std::int32_t>(c.bytes.size()));
        EXPECT_EQ(buffer[c.bytes.size()], 0xEE);  // the rest keeps what it held
    }
}

TEST_F(PatternFile, ABankIsTheNext64KBOfTheStream) {
    // Bank 0 is 131,072 digits of "00", bank 1 of "11", then a little of "22".
    const std::string text = std::string(131072, '0') + std::string(131072, '1') + "2222";
    // Two digits make a byte, so bank 1 starts at digit 131,072, the first '1', and fills the
    // buffer to its last byte.
    EXPECT_THAT(Decoded(text, 2, 1), ElementsAreArray({0x11, 0x11}));
    EXPECT_EQ(stored, 65536);
    EXPECT_EQ(buffer.back(), 0x11);

    // The four digits left give two bytes; the third still shows the 0xEE fill.
    EXPECT_THAT(Decoded(text, 3, 2), ElementsAreArray({0x22, 0x22, 0xEE}));
    EXPECT_EQ(stored, 2);
}

TEST_F(PatternFile, AMissingFileOrANegativeBankStoresNothing) {
    buffer.fill(0xEE);
    const auto missing = (world.scratch() / "none.txt").string();
    EXPECT_EQ(disk::ReadHexPatternFile(missing.c_str(), buffer.data(), 0), 0);
    EXPECT_EQ(disk::ReadHexPatternFile(Write("0123").c_str(), buffer.data(), -1), 0);
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(PatternFile, TheRunsLoadKeepsHowMuchTheFileGave) {
    EXPECT_EQ(disk::LoadRwPattern(Write("AB CD").c_str()), 2);
    EXPECT_TRUE(disk::RwPatternBuffers.loaded);
    EXPECT_EQ(disk::RwPatternBuffers.storedBytes, 2);
    EXPECT_EQ(disk::RwPatternBuffers.bytes[1], 0xCD);

    // A file of nothing but bad hex: loaded, yet no pattern to test with.
    EXPECT_EQ(disk::LoadRwPattern(Write("-- ;; ..").c_str()), 0);
    EXPECT_TRUE(disk::RwPatternBuffers.loaded);
    // The second load replaces the earlier count of 2 with 0, so loaded alone does not tell that
    // there are bytes to use.
    EXPECT_EQ(disk::RwPatternBuffers.storedBytes, 0);
}

TEST_F(PatternFile, AStationPathReadsFromTheVolume) {
    WriteFile(world.volumeFolder() / "pat" / "p.txt", "5a5A");
    // The station path is looked up in the volume's host folder. Both letter cases decode alike,
    // so 5a5A gives 0x5A twice.
    EXPECT_EQ(disk::ReadHexPatternFile("E:\\pat\\p.txt", buffer.data(), 0), 2);
    EXPECT_EQ(buffer[0], 0x5A);
    // A step above the volume's root gives 0 bytes, the same answer as for a file that is not
    // there.
    EXPECT_EQ(disk::ReadHexPatternFile("E:\\..\\p.txt", buffer.data(), 0), 0);
}

}  // namespace
