/*
 * Builds identify data from small drive descriptions and checks it two ways: at fixed byte
 * offsets, which pin the stored layout, and through the Identify readers, which must recover what
 * went in. Each test starts from Disk() and varies the sector count, the sector size or the drive
 * kind.
 */
#include "platform/sim/identify_data.h"

#include <gtest/gtest.h>

namespace {

using namespace sim;
namespace w = sim::identify_word;

DriveSpec Disk(std::uint64_t sectors, std::uint32_t sectorSize = 512) {
    DriveSpec drive;
    drive.model = "QZ Model 7";
    drive.serial = "SER123";
    drive.firmware = "FW1";
    drive.sectors = sectors;
    drive.sectorSize = sectorSize;
    return drive;
}

TEST(IdentifyData, TextsAreSpacePaddedWithTheCharactersOfEachWordSwapped) {
    const auto data = BuildIdentifyData(Disk(1000));
    // Model at word 27 = byte 54: "QZ" is stored as 'Z' 'Q'.
    EXPECT_EQ(data[54], 'Z');
    EXPECT_EQ(data[55], 'Q');
    EXPECT_EQ(data[56], 'M');
    // The third and fourth characters, a blank and an M, share one word, so the M comes first.
    EXPECT_EQ(data[57], ' ');
    EXPECT_EQ(data[93], ' ') << "the model is padded to 40 characters";
    EXPECT_EQ(IdentifyText(data, w::kModel, 20), "QZ Model 7");
    EXPECT_EQ(IdentifyText(data, w::kSerial, 10), "SER123");
    EXPECT_EQ(IdentifyText(data, w::kFirmware, 4), "FW1");
}

TEST(IdentifyData, CountsBelowTheLba28LimitFillBothFields) {
    // 0x01234567 is 19,088,743, well under 2^28, so neither count needs a cap and both must agree.
    const auto data = BuildIdentifyData(Disk(0x01234567));
    EXPECT_EQ(IdentifyWord(data, w::kGeneralConfig), kGeneralConfigAta);
    EXPECT_EQ(data[120], 0x67);  // word 60, least significant byte first
    EXPECT_EQ(data[121], 0x45);
    EXPECT_EQ(data[122], 0x23);
    EXPECT_EQ(data[123], 0x01);
    EXPECT_EQ(IdentifyLba28Sectors(data), 0x01234567u);
    EXPECT_EQ(IdentifyLba48Sectors(data), 0x01234567u);
    EXPECT_NE(IdentifyWord(data, w::kCommandSet2) & kLba48Supported, 0);
}

TEST(IdentifyData, LargeDisksCapLba28AndKeepTheFullCountInLba48) {
    // This count is above 2^28 (268,435,456), so the 28-bit field has to stop at its maximum while
    // the 48-bit one stays exact.
    const std::uint64_t twoTerabytes = 3907029168;
    const auto data = BuildIdentifyData(Disk(twoTerabytes));
    EXPECT_EQ(IdentifyLba28Sectors(data), kLba28MaxSectors);
    EXPECT_EQ(IdentifyLba48Sectors(data), twoTerabytes);
    EXPECT_EQ(IdentifyWord(data, w::kCylinders), 16383);
}

TEST(IdentifyData, LongLogicalSectorsAreReportedInWords) {
    const auto data = BuildIdentifyData(Disk(1000, 4096));
    // The long sector shows as bit 12 on top of the plain 0x4000, and 4096 bytes give 2048
    // two-byte words. With 512-byte sectors the length word stays zero.
    EXPECT_EQ(IdentifyWord(data, w::kSectorSizeInfo), 0x5000);
    EXPECT_EQ(IdentifyWord(data, w::kLogicalSectorWords), 2048);
    const auto plain = BuildIdentifyData(Disk(1000, 512));
    EXPECT_EQ(IdentifyWord(plain, w::kSectorSizeInfo), 0x4000);
    EXPECT_EQ(IdentifyWord(plain, w::kLogicalSectorWords), 0);
}

TEST(IdentifyData, EndsWithAValidIntegrityWord) {
    for (const auto sectors : {std::uint64_t{1}, std::uint64_t{976773168}}) {
        const auto data = BuildIdentifyData(Disk(sectors));
        EXPECT_EQ(data[510], kIntegritySignature);
        EXPECT_TRUE(IdentifyChecksumValid(data));
    }
}

TEST(IdentifyData, PacketDevicesCarryNoCapacity) {
    // The sector count is deliberately not zero, so the zeros below can come only from the drive
    // kind.
    DriveSpec drive = Disk(5000);
    drive.kind = DriveKind::Atapi;
    const auto data = BuildIdentifyData(drive);
    EXPECT_EQ(IdentifyWord(data, w::kGeneralConfig), kGeneralConfigAtapi);
    EXPECT_EQ(IdentifyLba28Sectors(data), 0u);
    EXPECT_EQ(IdentifyLba48Sectors(data), 0u);
    EXPECT_EQ(IdentifyText(data, w::kModel, 20), "QZ Model 7");
    EXPECT_TRUE(IdentifyChecksumValid(data));
}

}  // namespace
