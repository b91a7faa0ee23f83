// The firmware update dispatch: each chip type's route, the disk route
// through the writer the caller passes, and the refusal of the others.
#include "bridge/firmware_update.h"

#include <gtest/gtest.h>

#include "platform/sim/recording_dialogs.h"
#include "records/chip_traits.h"
#include "tests/bridge/parallel_firmware_test_world.h"
#include "tests/bridge/spi_firmware_test_world.h"

namespace {

using bridge_test::Bytes;
using bridge_test::FirmwareBytes;

// Records the message boxes of one test, then hands them back.
class RecordedBoxes {
  public:
    RecordedBoxes() { platform::installDialogs(&dialogs_); }
    // The destructor body runs before dialogs_ is destroyed, so the platform is not left with a
    // pointer to a dead object.
    ~RecordedBoxes() { platform::installDialogs(nullptr); }
    std::vector<platform::MessageRequest> boxes() const { return dialogs_.boxes(); }

  private:
    sim::RecordingDialogs dialogs_;
};

struct DiskCall {
    int calls = 0;
    std::string path;
    records::ChipType chipType = 0;
    std::size_t bytes = 0;
};
DiskCall diskCall;

// It keeps only the size of the firmware, not the bytes, and returns 1 so that the test can see
// the writer's result come back through UpdateFirmware.
int StandInDiskWriter(const char* path, records::ChipType chipType,
                      std::span<const std::uint8_t> firmware) {
    ++diskCall.calls;
    diskCall.path = path;
    diskCall.chipType = chipType;
    diskCall.bytes = firmware.size();
    return 1;
}

TEST(UpdateFirmwareTest, SpiChipTypesProgramTheSpiFlash) {
    const Bytes image = FirmwareBytes(20 * 1024);
    for (const records::ChipType chip : {1, 2, 3, 4, 5, 6, 15, 16, 18}) {
        // A new world for each chip type, so an image left by the previous type cannot make this
        // one pass.
        bridge_test::SpiFirmwareWorld world("MXIC", chip);
        ASSERT_EQ(bridge::UpdateFirmware(world.path(), chip, -1, image, nullptr), 1) << int(chip);
        EXPECT_TRUE(world.world().bridge().flash(0, image.size()) == image) << int(chip);
    }
}

TEST(UpdateFirmwareTest, ParallelChipTypesProgramTheParallelFlashWithTheSettingsType) {
    const Bytes image = FirmwareBytes(20 * 1024);
    for (const records::ChipType chip : {26, 31}) {
        bridge_test::ParallelFirmwareWorld world(1);
        // Settings type 0 is refused. The next call uses the same world with type 1, so the
        // refusal must also leave the flash programmable.
        EXPECT_EQ(bridge::UpdateFirmware(world.path(), chip, 0, image, nullptr), 0) << int(chip);
        ASSERT_EQ(bridge::UpdateFirmware(world.path(), chip, 1, image, nullptr), 1) << int(chip);
        const Bytes flash = world.flash();
        // The image is shorter than the flash, so only its own length is compared.
        EXPECT_TRUE(Bytes(flash.begin(), flash.begin() + image.size()) == image) << int(chip);
    }
}

TEST(UpdateFirmwareTest, TheDiskChipGoesThroughTheWriterItIsGiven) {
    bridge_test::SpiFirmwareWorld world("MXIC", 7);
    const Bytes image = FirmwareBytes(1234);
    diskCall = {};
    EXPECT_EQ(bridge::UpdateFirmware(world.path(), 7, -1, image, StandInDiskWriter), 1);
    EXPECT_EQ(diskCall.calls, 1);
    EXPECT_EQ(diskCall.path, world.path());
    EXPECT_EQ(diskCall.chipType, 7);
    EXPECT_EQ(diskCall.bytes, 1234u);
    // Without a writer the disk route fails and does not fall back to another one; the empty log
    // below covers this call and the one before.
    EXPECT_EQ(bridge::UpdateFirmware(world.path(), 7, -1, image, nullptr), 0);
    EXPECT_TRUE(world.world().log().empty());
}

TEST(UpdateFirmwareTest, OtherChipTypesAreRefusedWithAMessageAndNoCommand) {
    bridge_test::SpiFirmwareWorld world("MXIC", 4);
    RecordedBoxes recorded;
    // The list holds 15 types, among them 0 and two values above 31, the highest type given a
    // route in these tests.
    for (const records::ChipType chip :
         {0, 8, 9, 10, 11, 12, 13, 14, 17, 19, 25, 27, 30, 32, 255}) {
        EXPECT_EQ(bridge::UpdateFirmware(world.path(), chip, -1, FirmwareBytes(100), nullptr), 0)
            << int(chip);
    }
    const auto boxes = recorded.boxes();
    // One box for each refused call: a second message, or a silent refusal, would change the
    // count.
    ASSERT_EQ(boxes.size(), 15u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, bridge::kNoFirmwareUpdateText);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
        EXPECT_FALSE(box.hasOwner);
    }
    EXPECT_TRUE(world.world().log().empty());
    // The empty log shows that no command was sent, and the flash still has its old contents.
    EXPECT_TRUE(world.flash() == world.old());
}

TEST(UpdateFirmwareTest, OnlyTheOlderFamiliesAndTheDiskChipHaveARoute) {
    using records::FirmwareUpdateRoute;
    // Every type starts at None, so a route added to the table fails here until it is listed
    // below. The table must have at least 32 rows, since index 31 is written.
    std::vector<FirmwareUpdateRoute> expected(records::kChipTypeCount, FirmwareUpdateRoute::None);
    for (const int chip : {1, 2, 3, 4, 5, 6, 15, 16, 18}) {
        expected[chip] = FirmwareUpdateRoute::SpiFlash;
    }
    expected[7] = FirmwareUpdateRoute::Disk;
    expected[26] = expected[31] = FirmwareUpdateRoute::ParallelFlash;
    for (std::size_t chip = 0; chip < records::kChipTypeCount; ++chip) {
        // The table is checked row by row, which also covers types that the tests above do not
        // call, such as 20 to 24.
        EXPECT_EQ(records::ChipTraitsTable[chip].firmwareUpdate, expected[chip]) << chip;
    }
}

}  // namespace
