// One bridge of every chip type, with and without its flash firmware, read
// the way the device refresh reads a port: identification, the reference
// chip and revision, the firmware version and the firmware test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bridge/chip_identification.h"
#include "bridge/firmware_version.h"
#include "bridge/flash_firmware_check.h"
#include "bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using records::ChipType;

struct Family {
    ChipType worldType;  // the chip type the simulated bridge is built as
    bool firmware;       // whether it runs flash firmware
    ChipType chipType;   // IdentifyChip
    ChipType referenceType;
    std::uint8_t revision;
    int versionRead;  // GetBridgeFirmwareVersion
    const char* version;
    int hasFirmware;
};

// Version bytes of the simulated firmware: 1.0 (bytes 6-7) and 1.2.3 (12-14);
// internal code reports the texts its family is known by.
const Family kFamilies[] = {
    {0, true, 0, 0, 0, 1, "1.02.03", 1},  // its firmware names no known chip
    {1, true, 1, 1, 1, 1, "1.02.03", 1},
    {2, true, 1, 1, 1, 1, "1.02.03", 1},  // never produced: it names itself 412
    {3, true, 3, 1, 2, 1, "1.02.03", 1},
    {4, true, 4, 4, 2, 1, "1.02.03", 1},
    {4, false, 4, 4, 2, 1, "1.02.03", 0},
    {5, true, 5, 4, 1, 1, "1.02.03", 1},
    {6, true, 6, 4, 4, 1, "1.02.03", 1},
    {6, false, 6, 4, 4, 1, "1.02.03", 0},
    {7, true, 7, 7, 1, 1, "1.02.03", 1},
    {7, false, 7, 7, 1, 1, "2.00.00", 0},
    {8, true, 8, 8, 0, 1, "  --.--.--", 0},
    {9, true, 9, 9, 0, 1, "1.02.03", 1},
    {9, false, 9, 9, 0, 1, "1.02.03", 0},
    {10, true, 0, 0, 0, 1, "1.02.03", 1},  // never produced: 629 is no known number
    {11, true, 11, 11, 0, 1, "1.00.01.02.03", 1},
    {11, false, 11, 11, 0, 1, "7.07.00.16.00", 0},
    {12, true, 12, 12, 0, 1, "1.00.01.02.03", 1},
    {12, false, 12, 12, 0, 1, "11.19.02.16.00", 0},
    {13, true, 13, 13, 0, 1, "1.00.01.02.03", 1},
    {13, false, 13, 13, 0, 1, "9.18.01.16.00", 0},
    {14, true, 14, 15, 3, 1, "1.02.03", 1},
    {15, true, 15, 15, 2, 1, "1.02.03", 1},
    {16, true, 16, 16, 4, 1, "1.02.03", 1},
    {17, true, 17, 17, 0, 1, "  --.--.--", 1},
    {18, true, 18, 18, 0, 1, "1.02.03", 1},
    {18, false, 18, 18, 0, 1, "2.00.00", 0},
    {19, true, 19, 19, 0, 1, "01.02.03.00", 1},
    {19, false, 19, 19, 0, 1, "49.48.48.49", 0},
    {20, true, 20, 20, 0, 1, "01.02.03.00", 1},
    {20, false, 20, 20, 0, 1, "00.00.00.01", 0},
    {21, true, 21, 21, 0, 1, "01.02.03.00", 1},
    {21, false, 21, 21, 0, 1, "01.02.03.00", 0},
    {22, true, 22, 22, 0, 1, "01.02.03.00", 1},
    {23, false, 23, 23, 0, 1, "01.02.03.00", 0},
    {24, true, 24, 24, 0, 1, "01.02.03.00", 1},
    {25, true, 25, 25, 0, 1, "01.02.03.00", 1},
    {25, false, 25, 25, 0, 1, "01.02.03.00", 0},
    {26, true, 26, 26, 0, 1, "1.02.03", 1},
    {27, true, 27, 27, 0, 0, "", 1},
    {28, true, 28, 28, 0, 0, "", 1},
    {29, true, 29, 29, 0, 0, "", 1},
    {30, true, 30, 30, 0, 0, "", 1},
    {31, true, 26, 26, 0, 1, "1.02.03", 1},  // never produced: it names itself 413
};

TEST(ChipFamilies, EveryChipTypeReadsAsTheRefreshExpects) {
    for (const Family& f : kFamilies) {
        sim::BridgeSpec spec = BridgeWorld::Bridge(f.worldType);
        spec.firmwarePresent = f.firmware;
        BridgeWorld world(spec);
        const std::string what = "world chip type " + std::to_string(f.worldType) +
                                 (f.firmware ? "" : " without firmware");

        const ChipType chipType = bridge::IdentifyChip(world.path());
        const std::uint16_t reference = bridge::IdentifyChipAndRevision(world.path());
        char version[records::kFirmwareVersionChars] = {};
        const int versionRead = bridge::GetBridgeFirmwareVersion(chipType, world.path(), version);
        const int hasFirmware = bridge::CheckFlashFirmware(world.path(), chipType, version);

        EXPECT_EQ(int(chipType), int(f.chipType)) << what;
        EXPECT_EQ(int(records::ChipTypePart(reference)), int(f.referenceType)) << what;
        EXPECT_EQ(int(records::RevisionPart(reference)), int(f.revision)) << what;
        EXPECT_EQ(versionRead, f.versionRead) << what;
        EXPECT_STREQ(version, f.version) << what;
        EXPECT_EQ(hasFirmware, f.hasFirmware) << what;
    }
}

}  // namespace
