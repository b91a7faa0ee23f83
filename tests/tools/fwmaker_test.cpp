// The maker's files hold what the station's readers look for: the
// configuration block's "QZ" mark at its end, the CRC-16 seal, and the
// two-bank image's CRC words and clone mark.
#include "tools/fwmaker/fwmaker.h"

#include <gtest/gtest.h>

#include "bridge/firmware_crc.h"
#include "bridge/firmware_image_blocks.h"

namespace {

using fwmaker::Bytes;

TEST(FwMaker, PutsTheQzMarkAtTheEndOfEachConfigurationBlock) {
    struct Place {
        records::ChipType chipType;
        std::size_t mark;
    };
    // The mark takes the last two bytes before a 128-byte boundary: 126 and 127 for type 13,
    // 0xC0FE and 0xC0FF for 19 and 20, 0xC4FE and 0xC4FF for 25.
    for (const auto place :
         {Place{13, 126}, Place{19, 0xC0FE}, Place{20, 0xC0FE}, Place{25, 0xC4FE}}) {
        const Bytes file = fwmaker::MakeFirmwareFile(place.chipType, "0000");
        EXPECT_EQ(file[place.mark], 'Q') << int(place.chipType);
        EXPECT_EQ(file[place.mark + 1], 'Z') << int(place.chipType);
    }
    Bytes file;
    // Chip type 9 gets no such block: the call returns false and must leave the caller's bytes as
    // they were, here still empty.
    EXPECT_FALSE(fwmaker::PutConfigBlock(file, 9, {}));
    EXPECT_TRUE(file.empty());
}

TEST(FwMaker, SealsThe845And939FilesWithTheirCrc16) {
    for (const records::ChipType chipType : {19, 20}) {
        const Bytes file = fwmaker::MakeFirmwareFile(chipType, "8451");
        const auto crc = bridge::Crc16Words(file.data(), 0xBFFC, 0);
        // The seal is stored high byte first: a CRC of 0x1234 puts 0x12 at 0xBFFE and 0x34 at
        // 0xBFFF.
        EXPECT_EQ(file[0xBFFE], crc >> 8);
        EXPECT_EQ(file[0xBFFF], crc & 0xFF);
    }
}

TEST(FwMaker, WritesTheChipNumberInEachFamilysForm) {
    // Type 25 packs the digits two to a byte with a leading zero, so 949 becomes 09 49. Type 18
    // below keeps four text characters from 0x4004.
    const Bytes hex = fwmaker::MakeFirmwareFile(25, "949");
    EXPECT_EQ(hex[4], 0x09);
    EXPECT_EQ(hex[5], 0x49);
    const Bytes at4000 = fwmaker::MakeFirmwareFile(18, "7061");
    EXPECT_EQ(std::string(at4000.begin() + 0x4004, at4000.begin() + 0x4008), "7061");
}

TEST(FwMaker, MakesOrdinaryAndCloneImages) {
    const Bytes ordinary = fwmaker::MakeImage256K("921", false);
    const Bytes clone = fwmaker::MakeImage256K("921", true);
    ASSERT_EQ(ordinary.size(), bridge::kImage256KBytes);
    ASSERT_EQ(clone.size(), bridge::kImage256KBytes);
    // These are the last words of the two banks: equal in an ordinary image, different in a clone.
    EXPECT_EQ(bridge::ImageWordAt(ordinary, 0x1FFFC), bridge::ImageWordAt(ordinary, 0x3FFFC));
    EXPECT_NE(bridge::ImageWordAt(clone, 0x1FFFC), bridge::ImageWordAt(clone, 0x3FFFC));
    const std::span<const std::uint8_t> secondBank(clone.data() + bridge::kBankBytes,
                                                   bridge::kBankBytes);
    EXPECT_TRUE(bridge::HasCloneMark(secondBank));
    EXPECT_FALSE(bridge::HasCloneMark(ordinary));
    for (const std::size_t bank : {std::size_t{0}, bridge::kBankBytes}) {
        // Sealed after the CRC words: the header carries the bank CRC's copy.
        EXPECT_EQ(bridge::ImageWordAt(clone, bank + 0x208),
                  bridge::ImageWordAt(clone, bank + 0x1FFFC));
        EXPECT_EQ(bridge::ImageWordAt(clone, bank + 0x7FC),
                  bridge::Crc32Words(clone.data() + bank + 0x400, 0x3FC));
        // This range runs from the bank's start to 0x3FB and so takes in the copy at 0x208.
        // Changing that copy after the header is sealed would break this check.
        EXPECT_EQ(bridge::ImageWordAt(clone, bank + 0x3FC),
                  bridge::Crc32Words(clone.data() + bank, 0x3FC));
    }
}

}  // namespace
