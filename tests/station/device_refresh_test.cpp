// The device refresh on simulated bridges: the batch flags by chip type,
// which ports take part, the checks that decide START and the automatic
// start, the messages, the configuration-memory type list and bridges that
// drop off while the refresh reads them.
#include "station/device_refresh.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "records/fixed_text.h"
#include "records/flash_type.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "records/run_locks.h"
#include "tests/support/sim_world.h"
#include "tests/support/world_text.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

using records::PortRecord;
using station::RefreshStage;
using station::RefreshView;

// A bridge with an ATA disk on port `port` of the root hub.
std::string Bridge(const std::string& name, int port, int chipType, const std::string& extra = "") {
    // The port number counts from 1 here, while record() and portImages count from 0, so a bridge
    // on port 3 is read back as record(2). The extra text is passed on separately from the common
    // keys, which is how a test adds volumes, sectors or a stepping.
    return support::BridgeSection(
        name, "root:" + std::to_string(port),
        {{"MasterType", "ATA"}, {"ChipType", std::to_string(chipType)}, {"Serial", "SN-" + name}},
        extra);
}

// A disk of 80 GB, which the capacity list's "80 GB" accepts.
constexpr const char* k80GbDisk = "MasterSectors=156250000\n";
// Chip type 25 takes part only with bit 2 of register 0x702B.
constexpr const char* kOption702BOn = "Memory=702B:04\n";

// One simulated station together with the three inputs of a refresh. A test builds the world,
// fills in the inputs and the global flags, calls refresh() and then reads the view, the records
// and the messages. The flags and port records are globals in the records namespace, not members,
// so a test sets those it depends on itself.
class RefreshWorld {
  public:
    // The hub has eight ports, so the bridges of a test sit on ports 1 to 8. An empty bridge text
    // leaves just the hub, which is the case of no device at all.
    explicit RefreshWorld(const std::string& bridges)
        : sim_(support::ParseWorldText(
                   support::WorldSection("refresh") + support::RootHubSection("root", 8) + bridges,
                   "refresh-test"),
               support::Boxes::Recorded) {}

    // Settings and memory are written as well as read: a refresh can fill in FreeSpace and stores
    // the family and list keys. A second call on the same world therefore continues from what the
    // first one left.
    RefreshView refresh() { return station::RefreshDevices(settings, controls, memory); }

    sim::World& world() { return sim_.world(); }
    // The full requests, for tests that check the caption or the owner; messages() gives the texts
    // alone.
    std::vector<platform::MessageRequest> boxes() const { return sim_.dialogs().boxes(); }
    std::vector<std::string> messages() const { return sim_.dialogs().texts(); }
    // Returns a copy of the record as it is at the call, so a test takes a new one after another
    // refresh. The snapshot is dereferenced unchecked, so the index must be that of an existing
    // port.
    static PortRecord record(int portIndex) { return *records::PortRecords.Snapshot(portIndex); }

    // A firmware file of the firmware maker's, named in the settings.
    void nameFirmware(records::ChipType chipType, const std::string& chipNumber) {
        // The chip type and the chip number are separate inputs, so a test can make a file for the
        // right type whose number still does not fit.
        const auto bytes = fwmaker::MakeFirmwareFile(chipType, chipNumber);
        // Building the string from the iterator pair keeps zero bytes, which a conversion from a C
        // string would cut off at.
        const auto file =
            sim_.environment().write("fw.bin", std::string(bytes.begin(), bytes.end()));
        records::CopyText(settings.FwFileName, file.string());
    }

    records::ProductionSettings settings;
    station::RefreshControls controls;
    // What one refresh hands to the next: the family of the last batch and the table-list keys. It
    // can be copied into another world to play a change of devices.
    station::RefreshMemory memory;

  private:
    support::SimWorld sim_;
};

// ---------------------------------------------------------------------------
// No bridge at all.

TEST(DeviceRefreshTest, NoBridgeTurnsEveryPortImageOffAndTheSafeRemovalGreen) {
    // Both settings run because the status label depends on this one: it is hidden at 0 and stays
    // visible at 1, while the rest of the result is the same.
    for (const int safeRemove : {0, 1}) {
        RefreshWorld world("");
        records::MPSafeRemove = safeRemove;
        // The count and the flags start nonzero so that the zeros expected below prove the refresh
        // cleared them, not that they happened to be zero already.
        records::ActivePortCount = 4;
        records::AutoRunReady = 1;
        records::LegacyTablesOnly = 1;
        records::FirmwareUpdateAllowed = 1;
        records::StringCSupported = 1;
        records::Type3TableAvailable = 0;  // not one of the flags a refresh without devices clears
        // A family from an earlier batch must survive a refresh that finds no device, so it starts
        // at a value that a reset to 0 would change.
        world.memory.eepromFamily = 2;

        const RefreshView view = world.refresh();

        EXPECT_EQ(view.stage, RefreshStage::NoDevices);
        EXPECT_EQ(view.portImages, (std::array<int, records::kStationPortCount>{}));
        EXPECT_TRUE(view.safeRemoveGreen);
        EXPECT_EQ(view.statusLabelHidden, safeRemove == 0);
        EXPECT_FALSE(view.usb3Shown);
        EXPECT_FALSE(view.startEnabled);
        EXPECT_EQ(records::ActivePortCount, 0);
        EXPECT_EQ(records::AutoRunReady, 0);
        EXPECT_EQ(records::LegacyTablesOnly, 0);
        EXPECT_EQ(records::FirmwareUpdateAllowed, 0);
        EXPECT_EQ(records::StringCSupported, 0);
        EXPECT_EQ(records::Type3TableAvailable, 0);
        EXPECT_EQ(world.memory.eepromFamily, 2);
        EXPECT_TRUE(world.messages().empty());
    }
}

// ---------------------------------------------------------------------------
// The batch flags by chip type.

struct FlagCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string bridges;
    std::int32_t legacyTablesOnly;
    std::int32_t type3TableAvailable;
    std::int32_t firmwareUpdateAllowed;
    std::int32_t standbyTimerSupported;
    std::int32_t usb3ChipPresent;
    std::int32_t oddSizeSupported;
    std::int32_t stringCSupported;
    std::int32_t stringSourceCtlSupported;
    // One bit for each chip type present: types 6 and 9 together give 0x40 | 0x200 = 0x240,
    // whatever their port order.
    std::uint32_t chipTypeMask;
    // An input, unlike the expected values above it. Chip type 26 allows the firmware update at 0
    // and loses it at 1, with the other flags unchanged.
    std::int32_t eepromOnly = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FlagCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const FlagCase& c, std::ostream* out) {
    *out << c.name;
}

class BatchFlagTest : public testing::TestWithParam<FlagCase> {};

TEST_P(BatchFlagTest, ChipTypesSetTheBatchFlags) {
    const FlagCase& c = GetParam();
    RefreshWorld world(c.bridges);
    // Set for each row, also when it is 0, because it is a global and the value of the row before
    // would otherwise carry over.
    records::EEPROMOnly = c.eepromOnly;

    world.refresh();

    // All flags are compared with exact values, so a row fails on a flag raised wrongly as well as
    // on one that is missing.
    EXPECT_EQ(records::LegacyTablesOnly, c.legacyTablesOnly);
    EXPECT_EQ(records::Type3TableAvailable, c.type3TableAvailable);
    EXPECT_EQ(records::FirmwareUpdateAllowed, c.firmwareUpdateAllowed);
    EXPECT_EQ(records::StandbyTimerSupported, c.standbyTimerSupported);
    EXPECT_EQ(records::Usb3ChipPresent, c.usb3ChipPresent);
    EXPECT_EQ(records::OddSizeSupported, c.oddSizeSupported);
    EXPECT_EQ(records::StringCSupported, c.stringCSupported);
    EXPECT_EQ(records::StringSourceCtlSupported, c.stringSourceCtlSupported);
    EXPECT_EQ(records::ChipTypeMask, c.chipTypeMask);
}

constexpr std::uint32_t Bit(int n) {
    // The shift is done on an unsigned value and n must lie in 0 to 31; Bit(4) is 0x10 and Bit(19)
    // is 0x80000.
    return 1u << n;
}

// Columns: legacy, type 3, firmware update, standby, USB 3, odd size,
// StringC, string source control, chip-type mask.
INSTANTIATE_TEST_SUITE_P(
    DeviceRefresh, BatchFlagTest,
    testing::Values(
        FlagCase{"Qzt416", Bridge("b", 1, 4), 1, 1, 1, 1, 0, 0, 0, 0, Bit(4)},
        FlagCase{"Qzt416C3", Bridge("b", 1, 6), 0, 1, 1, 1, 0, 0, 0, 0, Bit(6)},
        FlagCase{"Qzt628", Bridge("b", 1, 9), 0, 1, 1, 0, 0, 0, 0, 0, Bit(9)},
        FlagCase{"Qzt857", Bridge("b", 1, 13), 0, 1, 1, 1, 1, 0, 0, 0, Bit(13)},
        FlagCase{"Qzt705", Bridge("b", 1, 17), 0, 1, 0, 1, 0, 0, 0, 0, Bit(17)},
        FlagCase{"Qzt706", Bridge("b", 1, 18), 0, 1, 1, 1, 0, 1, 0, 0, Bit(18)},
        FlagCase{"Qzt845", Bridge("b", 1, 19), 0, 1, 1, 1, 1, 1, 1, 0, Bit(19)},
        FlagCase{"Qzt921", Bridge("b", 1, 21), 0, 1, 1, 1, 1, 1, 1, 1, Bit(21)},
        FlagCase{"Qzt949", Bridge("b", 1, 25, kOption702BOn), 0, 1, 1, 1, 1, 0, 1, 0, Bit(25)},
        FlagCase{"Qzt413", Bridge("b", 1, 26), 1, 1, 1, 0, 0, 0, 0, 0, Bit(26)},
        FlagCase{"Qzt413EepromOnly", Bridge("b", 1, 26), 1, 1, 0, 0, 0, 0, 0, 0, Bit(26), 1},
        FlagCase{"Legacy414", Bridge("b", 1, 27), 1, 0, 0, 0, 0, 0, 0, 0, Bit(27)},
        // The last port in port order decides the standby timer.
        FlagCase{"StandbyThenNot", Bridge("a", 1, 6) + Bridge("b", 2, 9), 0, 1, 1, 0, 0, 0, 0, 0,
                 Bit(6) | Bit(9)},
        FlagCase{"NotThenStandby", Bridge("a", 1, 9) + Bridge("b", 2, 6), 0, 1, 1, 1, 0, 0, 0, 0,
                 Bit(6) | Bit(9)},
        // A legacy bridge takes the type 3 table away even from the family.
        FlagCase{"FamilyAndLegacy", Bridge("a", 1, 26) + Bridge("b", 2, 27), 1, 1, 0, 0, 0, 0, 0, 0,
                 Bit(26) | Bit(27)}),
    [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// Chip type 8's standby byte depends on the reference chip's revision (its
// stepping), from 8 on.
TEST(DeviceRefreshTest, Qzt287StandbyFollowsTheReferenceRevision) {
    struct Case {
        const char* stepping;
        int revision;
        std::int32_t standby;
    };
    // The two steppings lie directly on either side of the limit: revision 7 leaves the standby
    // timer unsupported and revision 8 supports it.
    for (const Case c : {Case{"A7", 7, 0}, Case{"A8", 8, 1}}) {
        RefreshWorld world(Bridge("b", 1, 8, std::string("Stepping=") + c.stepping + "\n"));
        world.refresh();
        // The reference chip holds type and revision together, so this also proves that the digit
        // of the stepping was read: A7 must give revision 7.
        EXPECT_EQ(records::ReferenceChip, records::MakeChipAndRevision(8, c.revision));
        EXPECT_EQ(records::StandbyTimerSupported, c.standby) << c.stepping;
        // The firmware update and the flash type do not follow the revision; both steppings must
        // give the same values here.
        EXPECT_EQ(records::FirmwareUpdateAllowed, 0);
        EXPECT_EQ(RefreshWorld::record(0).flashType, records::kFlashTypeUnknown);
    }
}

// ---------------------------------------------------------------------------
// Which ports take part.

TEST(DeviceRefreshTest, APortWithoutARecognisedBridgeTakesNoPart) {
    // Two different reasons for staying out: port 1 has a device without an interface, and port 2
    // has a readable bridge that reports chip type 0. Port 3 is the sound one and has a volume, so
    // that free space can be read.
    RefreshWorld world(Bridge("none", 1, 4, "Interfaces=none\n") + Bridge("zero", 2, 0) +
                       Bridge("ok", 3, 4, "MasterVolumes=E\n"));
    const RefreshView view = world.refresh();

    EXPECT_EQ(view.stage, RefreshStage::Full);
    EXPECT_EQ(view.recognisedCount, 1);
    EXPECT_EQ(records::ActivePortCount, 1);
    // The barrier counts the ports that take part, 1 here, not the three bridges plugged in. A
    // larger count would have the barrier expect ports that are not in the batch.
    EXPECT_EQ(records::ResetBarrierCount, 1);
    std::array<int, records::kStationPortCount> images{};
    images[2] = 1;
    EXPECT_EQ(view.portImages, images);
    EXPECT_EQ(RefreshWorld::record(0).isBridge, 0);
    EXPECT_EQ(RefreshWorld::record(1).isBridge, 0);
    EXPECT_EQ(RefreshWorld::record(1).chipType, 0);
    const PortRecord ok = RefreshWorld::record(2);
    EXPECT_EQ(ok.isBridge, 1);
    EXPECT_EQ(ok.chipType, 4);
    // The bridge names no sector count, so this is the size of the simulator's default disk.
    EXPECT_EQ(ok.capacityMB, 1024);
    EXPECT_GT(ok.freeBytes, 0);
    EXPECT_NE(ok.parentDevInst, 0u);
    EXPECT_STRNE(ok.firmwareVersion, "");
    const std::string id(records::FieldText(ok.deviceInstanceId));
    // The instance id must be stored without capital letters; find_first_of gives npos when it
    // meets none.
    EXPECT_EQ(id.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << id;
    EXPECT_TRUE(view.startEnabled);
}

TEST(DeviceRefreshTest, Qzt949TakesPartOnlyWithItsChipOption) {
    for (const bool option : {false, true}) {
        RefreshWorld world(Bridge("b", 1, 25, option ? kOption702BOn : ""));
        // The same chip runs with and without its register byte, so the option is the one
        // difference between the two passes.
        records::AutoRunReady = 1;
        world.controls.eepromTypeIndex = 1;

        const RefreshView view = world.refresh();

        // NoneRecognised differs from NoDevices: a bridge is plugged in, but no port takes part.
        EXPECT_EQ(view.stage, option ? RefreshStage::Full : RefreshStage::NoneRecognised);
        EXPECT_EQ(view.portImages[0], option ? 1 : 0);
        EXPECT_EQ(RefreshWorld::record(0).isBridge, option ? 1 : 0);
        EXPECT_EQ(view.startEnabled, option);
        // It was set to 1 above, so 0 in both passes shows that the refresh clears it whether or
        // not the bridge is recognised.
        EXPECT_EQ(records::AutoRunReady, 0);
        EXPECT_EQ(records::ActivePortCount, option ? 1 : 0);
        // A batch nobody takes part in leaves the family and the list alone.
        EXPECT_EQ(world.memory.currentTableListKey, option ? 2 : 0);
    }
}

// ---------------------------------------------------------------------------
// START and the automatic start.

struct ReadinessCase {
    const char* name;
    std::string bridges;
    // The required size in GB, with 0 switching the check off. At 512 bytes a sector, the
    // 156250000 sectors of k80GbDisk are 80,000,000,000 bytes and pass at 80; the default disk of
    // 1024 MB does not.
    std::int32_t capacity = 0;
    // A ticked clone box skips the capacity check: the default disk passes with the capacity at
    // 80.
    bool clone = false;
    // The number of devices the batch must have, with 0 asking for none in particular. At 2, two
    // bridges are accepted and one is refused.
    std::int32_t devCount = 0;
    // The exact messages in order, so an empty list also demands that the refresh stays silent.
    std::vector<std::string> messages;
    bool ready = true;
};

void PrintTo(const ReadinessCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadinessTest : public testing::TestWithParam<ReadinessCase> {};

const std::string kCapacityText = "Check the Capacity check setting!!";

TEST_P(ReadinessTest, ChecksDecideStartAndTheAutomaticStart) {
    const ReadinessCase& c = GetParam();
    for (const int autorun : {0, 1}) {
        RefreshWorld world(c.bridges);
        world.settings.Capacity = c.capacity;
        world.controls.cloneProductTicked = c.clone;
        records::MPDevCount = c.devCount;
        records::MPAutorun = autorun;
        // Starts at the opposite of the autorun setting. With autorun off, a leftover 1 must be
        // cleared; with autorun on, the flag starts at 0 and must be raised by a ready batch.
        records::AutoRunReady = 1 - autorun;

        const RefreshView view = world.refresh();

        EXPECT_EQ(world.messages(), c.messages);
        // Readiness is the verdict of the checks alone and must not change with autorun.
        EXPECT_EQ(view.refreshReady, c.ready);
        // A ready batch goes one of two ways: autorun 0 enables START and leaves the flag at 0,
        // autorun 1 disables START and sets the flag to 1. A refused batch gets neither.
        EXPECT_EQ(view.startEnabled, c.ready && autorun == 0) << autorun;
        EXPECT_EQ(records::AutoRunReady, c.ready && autorun == 1 ? 1 : 0) << autorun;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DeviceRefresh, ReadinessTest,
    testing::Values(
        ReadinessCase{"NoCapacityCheck", Bridge("b", 1, 4), 0, false, 0, {}, true},
        ReadinessCase{"CloneTicked", Bridge("b", 1, 4), 80, true, 0, {}, true},
        ReadinessCase{"DiskWithinTolerance", Bridge("b", 1, 4, k80GbDisk), 80, false, 0, {}, true},
        ReadinessCase{
            "DiskOutsideTolerance", Bridge("b", 1, 4), 80, false, 0, {kCapacityText}, false},
        // One message for the batch, whichever disk fails first.
        ReadinessCase{"TwoDisksOutside",
                      Bridge("a", 1, 4) + Bridge("b", 2, 4),
                      80,
                      false,
                      0,
                      {kCapacityText},
                      false},
        // A disk within the tolerance after one outside it does not undo the refusal.
        ReadinessCase{"FirstDiskOutside",
                      Bridge("a", 1, 4) + Bridge("b", 2, 4, k80GbDisk),
                      80,
                      false,
                      0,
                      {kCapacityText},
                      false},
        ReadinessCase{"SecondDiskOutside",
                      Bridge("a", 1, 4, k80GbDisk) + Bridge("b", 2, 4),
                      80,
                      false,
                      0,
                      {kCapacityText},
                      false},
        ReadinessCase{
            "DeviceCountMet", Bridge("a", 1, 4) + Bridge("b", 2, 4), 0, false, 2, {}, true},
        ReadinessCase{"DeviceCountUnmet", Bridge("b", 1, 4), 0, false, 2, {}, false},
        // An unmet count is refused silently, before the capacity is judged.
        ReadinessCase{"DeviceCountUnmetAndCapacity", Bridge("b", 1, 4), 80, false, 2, {}, false}),
    [](const testing::TestParamInfo<ReadinessCase>& info) { return std::string(info.param.name); });

TEST(DeviceRefreshTest, TheCapacityMessageCarriesTheApplicationTitle) {
    RefreshWorld world(Bridge("b", 1, 4));
    world.settings.Capacity = 80;
    world.refresh();
    // Asserted rather than expected, because the lines below index the first box and would read
    // past the end of an empty list.
    ASSERT_EQ(world.boxes().size(), 1u);
    EXPECT_EQ(world.boxes()[0].caption, "QZ6041x Mass Production Tool");
    EXPECT_TRUE(world.boxes()[0].hasOwner);
}

// ---------------------------------------------------------------------------
// The firmware group.

TEST(DeviceRefreshTest, AFirmwareFileThatDoesNotFitRefusesTheBatch) {
    struct Case {
        const char* chipNumber;
        bool fits;
    };
    // Both files are made for chip type 9, the type on the port, so it is the chip number in the
    // file that decides the fit.
    for (const Case c : {Case{"6281", true}, Case{"8571", false}}) {
        RefreshWorld world(Bridge("b", 1, 9));
        world.nameFirmware(9, c.chipNumber);
        world.controls.fwUpdateTicked = true;

        const RefreshView view = world.refresh();

        // The group stays shown for the file that does not fit as well; the refusal shows in START
        // and in the message.
        EXPECT_TRUE(view.fwGroupShown);
        EXPECT_FALSE(view.fwUpdateForcedOff);
        // Comparing with a filled optional checks two things: that the refresh decided about this
        // control and what it decided. An empty optional would not equal true or false.
        EXPECT_EQ(view.loadFwEnabled, std::optional<bool>(true));
        EXPECT_EQ(view.flashTypeGroupShown, std::optional<bool>(false));
        EXPECT_EQ(view.startEnabled, c.fits) << c.chipNumber;
        const auto boxes = world.boxes();
        if (c.fits) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Firmware File not support all chips!");
            EXPECT_EQ(boxes[0].caption, "QZ6041x Mass Production Tool");
        }
    }
}

TEST(DeviceRefreshTest, WithNeitherFirmwareBoxTheFileIsNotJudged) {
    RefreshWorld world(Bridge("b", 1, 9));
    // The same file that refuses the batch when the update is ticked. Here the box keeps its
    // default, so neither a message nor a refusal may follow.
    world.nameFirmware(9, "8571");
    const RefreshView view = world.refresh();
    EXPECT_TRUE(view.fwGroupShown);
    EXPECT_EQ(view.loadFwEnabled, std::optional<bool>(false));
    EXPECT_EQ(view.flashTypeGroupShown, std::optional<bool>(false));
    EXPECT_TRUE(world.messages().empty());
    EXPECT_TRUE(view.startEnabled);
}

TEST(DeviceRefreshTest, TwoChipTypesHideTheFirmwareGroupEvenWhenTheFileFitsOne) {
    // Types 9 and 4 each allow the firmware update on their own, so it is the mixture that hides
    // the group.
    RefreshWorld world(Bridge("a", 1, 9) + Bridge("b", 2, 4));
    world.nameFirmware(9, "6281");
    world.controls.fwUpdateTicked = true;

    const RefreshView view = world.refresh();

    EXPECT_FALSE(view.fwGroupShown);
    // Forcing the ticked update off is what keeps this batch startable: the file is then not
    // judged against the type 4 port, no message appears and START stays enabled.
    EXPECT_TRUE(view.fwUpdateForcedOff);
    EXPECT_FALSE(view.loadFwEnabled.has_value());
    EXPECT_TRUE(world.messages().empty());
    EXPECT_TRUE(view.startEnabled);
}

TEST(DeviceRefreshTest, AChipWithoutFirmwareUpdateHidesTheFirmwareGroup) {
    // A single chip type, so the group is not hidden for a mixture; type 17 is one whose batch
    // flag for the firmware update is 0.
    RefreshWorld world(Bridge("b", 1, 17));
    const RefreshView view = world.refresh();
    EXPECT_FALSE(view.fwGroupShown);
    EXPECT_TRUE(view.fwUpdateForcedOff);
}

// ---------------------------------------------------------------------------
// The parallel-flash family.

TEST(DeviceRefreshTest, AMixedFamilyBatchRefusesTheEepromUpdateButMayStart) {
    RefreshWorld world(Bridge("a", 1, 26) + Bridge("b", 2, 4));
    world.controls.eepromUpdateTicked = true;

    const RefreshView view = world.refresh();

    const auto boxes = world.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Not Support interleave QZ413 & Non-QZ413 EEPROM Batch Operation!");
    EXPECT_EQ(boxes[0].caption, "Message");
    // Unlike the capacity and firmware messages, this one has its own caption and no owner window.
    EXPECT_FALSE(boxes[0].hasOwner);
    EXPECT_TRUE(view.mixedFamilyRefused);
    EXPECT_TRUE(view.parallelFamily);
    EXPECT_FALSE(view.string3EditEnabled);
    // A refused mixture is remembered as 0, distinct from 1 for a standard batch and 2 for a batch
    // of the family.
    EXPECT_EQ(world.memory.eepromFamily, 0);
    EXPECT_EQ(records::MixedFamilyBatch, 1);
    EXPECT_EQ(records::ParallelFamilyPresent, 1);
    EXPECT_TRUE(view.startEnabled);
}

TEST(DeviceRefreshTest, AFamilyBatchAfterAStandardOneGetsTheFamilyList) {
    // Kept outside the block so that it outlives the first world, which is destroyed before the
    // second is built, as if the bridges had been swapped between two refreshes.
    station::RefreshMemory memory;
    {
        RefreshWorld world(Bridge("b", 1, 4));
        world.memory = memory;
        const RefreshView view = world.refresh();
        EXPECT_EQ(world.memory.eepromFamily, 1);
        EXPECT_EQ(view.eepromTypeItems,
                  (std::optional<std::vector<std::string>>{{"Type 1", "Type 2", "Type 3"}}));
        EXPECT_EQ(view.eepromTypeIndex, 2);
        memory = world.memory;
    }
    RefreshWorld world(Bridge("b", 1, 26));
    world.memory = memory;
    // The selection left over from the three-entry list. Index 2 does not exist in the two-entry
    // list that follows, so the refresh must choose a new one.
    world.controls.eepromTypeIndex = 2;

    const RefreshView view = world.refresh();

    // Same table-list key as the standard batch: the family change rebuilds it.
    EXPECT_EQ(world.memory.previousTableListKey, world.memory.currentTableListKey);
    EXPECT_EQ(world.memory.eepromFamily, 2);
    EXPECT_TRUE(view.string3EditEnabled);
    EXPECT_FALSE(view.mixedFamilyRefused);
    EXPECT_EQ(view.eepromTypeItems,
              (std::optional<std::vector<std::string>>{{"Normal", "Type 3"}}));
    // Type 3 stays selected but moves with the list: index 2 of the three standard entries, index
    // 1 of the two family entries.
    EXPECT_EQ(view.eepromTypeIndex, 1);
    EXPECT_TRUE(world.messages().empty());
}

TEST(DeviceRefreshTest, AnUnchangedListKeepsItsEntriesAndSelectsTheThird) {
    RefreshWorld world(Bridge("b", 1, 4));
    // Equal keys before the refresh stand for a list that is already built. The view then carries
    // no entries, which is different from carrying an empty list.
    world.memory.previousTableListKey = 3;
    world.memory.currentTableListKey = 3;
    // The entry count comes from the control, since the refresh builds no list here. With 3
    // entries the third is index 2; with 2 there is no third and the result is -1.
    for (const int count : {3, 2}) {
        world.controls.eepromTypeCount = count;
        const RefreshView view = world.refresh();
        EXPECT_FALSE(view.eepromTypeItems.has_value());
        EXPECT_EQ(view.eepromTypeIndex, count == 3 ? 2 : -1);
    }
}

TEST(DeviceRefreshTest, WithoutTheType3TableNothingIsSelected) {
    // Chip type 27 is the legacy case without a type 3 table, so the list ends at Type 2 and there
    // is no third entry to select.
    RefreshWorld world(Bridge("b", 1, 27));
    const RefreshView view = world.refresh();
    EXPECT_EQ(view.eepromTypeItems,
              (std::optional<std::vector<std::string>>{{"Type 1", "Type 2"}}));
    EXPECT_EQ(view.eepromTypeIndex, -1);
}

// ---------------------------------------------------------------------------
// The controls that follow the chips.

TEST(DeviceRefreshTest, ChipTypes21To24DisableTheDiskOperations) {
    // 21 and 24 are the two ends of the range and 4 lies outside it. The same chips that lose the
    // disk operations show the string source control.
    for (const int chipType : {4, 21, 24}) {
        RefreshWorld world(Bridge("b", 1, chipType));
        const RefreshView view = world.refresh();
        EXPECT_EQ(view.diskOpsEnabled, chipType == 4) << chipType;
        EXPECT_EQ(view.stringSourceCtlShown, chipType != 4) << chipType;
    }
}

TEST(DeviceRefreshTest, Usb3ChipsShowTheirLinkAndTheRevisionEdit) {
    struct Case {
        std::string bridges;
        const char* revision;
        // True when each USB 3 port has its link. In the second row port 2 has none, and that one
        // port is enough to make it false.
        bool allLinks;
        // The rows change link and revision together: 0100 with all links expects the edit shown,
        // 0000 with a missing link expects it hidden.
        bool revisionShown;
    };
    const std::vector<Case> cases = {
        {Bridge("a", 1, 19) + Bridge("b", 2, 19), "0100", true, true},
        {Bridge("a", 1, 19) + Bridge("b", 2, 19, "Usb3Link=0\n"), "0000", false, false},
    };
    for (const auto& c : cases) {
        RefreshWorld world(c.bridges);
        records::CopyText(world.settings.ProductRevsion, c.revision);
        const RefreshView view = world.refresh();
        EXPECT_TRUE(view.usb3Shown);
        EXPECT_EQ(view.usb3AllLinks, c.allLinks);
        EXPECT_EQ(view.revisionEditShown, std::optional<bool>(c.revisionShown));
        // Record 1 is port 2, the bridge whose link the second row switches off; without that key
        // the link counts as present.
        EXPECT_EQ(RefreshWorld::record(1).usb3Link, c.allLinks ? 1 : 0);
    }
    RefreshWorld world(Bridge("b", 1, 4));
    const RefreshView view = world.refresh();
    EXPECT_FALSE(view.usb3Shown);
    // Without a USB 3 chip the refresh makes no decision about the revision edit, so the optional
    // stays empty instead of holding false.
    EXPECT_FALSE(view.revisionEditShown.has_value());
}

TEST(DeviceRefreshTest, TheStandbyAndOddSizeEditsFollowTheSettings) {
    // Chip type 18 supports both the standby timer and odd sizes, so the settings alone decide
    // whether the two edits show.
    RefreshWorld world(Bridge("b", 1, 18));
    world.settings.StandbyTimer = 15;
    world.settings.ODDSize = 700;
    RefreshView view = world.refresh();
    EXPECT_TRUE(view.timerEditShown);
    EXPECT_EQ(view.timerEditText, "15");
    EXPECT_TRUE(view.oddSizeEditShown);

    // The two settings are off at different values: -1 for the timer and 0 for the odd size.
    world.settings.StandbyTimer = -1;
    world.settings.ODDSize = 0;
    view = world.refresh();
    EXPECT_FALSE(view.timerEditShown);
    EXPECT_FALSE(view.oddSizeEditShown);
}

TEST(DeviceRefreshTest, FreeSpaceZeroTakesTheFirstRecognisedPortsFreeBytes) {
    // Port 1 has a volume too but reports chip type 0, so it must be passed over. The third bridge
    // gets a disk of another size so that its free space differs from the second's.
    RefreshWorld world(Bridge("zero", 1, 0, "MasterVolumes=F\n") +
                       Bridge("a", 2, 4, "MasterVolumes=E\n") +
                       Bridge("b", 3, 4, "MasterVolumes=G\nMasterSectors=4194304\n"));
    world.refresh();
    const std::int64_t first = RefreshWorld::record(1).freeBytes;
    EXPECT_GT(first, 0);
    // Guards the test itself: with equal free space on both ports, the check below could not tell
    // the first recognised port from the last.
    EXPECT_NE(first, RefreshWorld::record(2).freeBytes);
    EXPECT_EQ(world.settings.FreeSpace, first);

    // A value that is already set must survive; the free space of a port is taken just when the
    // setting is 0.
    world.settings.FreeSpace = 12345;
    world.refresh();
    EXPECT_EQ(world.settings.FreeSpace, 12345);
}

// ---------------------------------------------------------------------------
// Bridges that drop off while the refresh reads them.

// A port's record is whole: unrecognised, or a recognised bridge with its path.
void ExpectWholeRecord(const PortRecord& record) {
    // An unrecognised record passes without further checks. A recognised one may still lack values
    // such as its capacity, but not its chip type or path.
    if (record.isBridge != 0) {
        EXPECT_NE(record.chipType, 0);
        EXPECT_STRNE(record.devicePath, "");
    }
}

// The counts reach from the scan through identification and the reads of a
// recognised bridge to a refresh that ends before the bridge goes.
TEST(DeviceRefreshTest, ABridgeThatVanishesDuringTheRefreshDoesNotStopIt) {
    // These two collect what the sweep met. Without them the test could pass although no count hit
    // the stage before recognition or the one between recognition and the capacity read.
    bool sawUnrecognised = false;
    bool sawPartlyRead = false;
    // Small counts lie close together because identification happens within the first commands;
    // the later ones can be further apart.
    for (const int commands : {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64}) {
        RefreshWorld world(
            Bridge("a", 1, 19, "MasterVolumes=E\nVanishAfter=" + std::to_string(commands) + "\n") +
            Bridge("b", 2, 4, "MasterVolumes=G\n"));
        const RefreshView view = world.refresh();
        ExpectWholeRecord(RefreshWorld::record(0));
        const PortRecord other = RefreshWorld::record(1);
        // The other bridge must be read in full at each count, so the loss of its neighbour may
        // not cut the refresh short.
        EXPECT_EQ(other.isBridge, 1) << commands;
        EXPECT_EQ(other.capacityMB, 1024) << commands;
        // The total follows the fate of the first bridge: 2 if it was recognised before it went, 1
        // if not.
        EXPECT_EQ(view.recognisedCount, 1 + RefreshWorld::record(0).isBridge) << commands;
        EXPECT_EQ(records::ActivePortCount, view.recognisedCount);
        const PortRecord gone = RefreshWorld::record(0);
        sawUnrecognised = sawUnrecognised || gone.isBridge == 0;
        // Recognised with a capacity of 0 means the bridge answered the identification but was
        // gone before its size was read.
        sawPartlyRead = sawPartlyRead || (gone.isBridge != 0 && gone.capacityMB == 0);
    }
    EXPECT_TRUE(sawUnrecognised);
    EXPECT_TRUE(sawPartlyRead);
}

TEST(DeviceRefreshTest, ABridgeUnpluggedDuringTheRefreshDoesNotStopIt) {
    for (const std::uint32_t atRead : {1u, 2u, 3u}) {
        RefreshWorld world(Bridge("a", 1, 4, "MasterVolumes=E\n") +
                           Bridge("b", 2, 4, "MasterVolumes=G\n"));
        sim::World& simWorld = world.world();
        simWorld.onDriveMaskRead([&simWorld, atRead](std::uint32_t reads) {
            // Compared for equality so that the bridge is unplugged at one chosen read and not
            // again at later ones.
            if (reads == atRead) {
                simWorld.unplug("a");
            }
        });
        const RefreshView view = world.refresh();
        // The hook captures a reference to this world and is removed once the refresh is done, so
        // the checks below run without it.
        simWorld.onDriveMaskRead(nullptr);
        ExpectWholeRecord(RefreshWorld::record(0));
        EXPECT_EQ(RefreshWorld::record(1).isBridge, 1) << atRead;
        // Depending on the read at which it goes, the first bridge may or may not be counted, so
        // just the surviving bridge is demanded.
        EXPECT_GE(view.recognisedCount, 1) << atRead;
    }
}

}  // namespace
