// Drive letters of the bridge disks: matched by storage device number, on
// two-drive bridges by IDENTIFY and SMART through the volume, never the
// system or a network drive, and again from A when the drive mask changes.
#include "bridge/drive_letters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/device_enumeration.h"
#include "tests/bridge/enumeration_world.h"

namespace {

using enumeration_test::AtaDisk;
using enumeration_test::DiskBridge;
using enumeration_test::EnumerationWorld;

constexpr std::size_t kDeviceByte = 10;
constexpr std::size_t kOperationByte = 11;

std::string VolumePath(char letter) {
    return std::string("\\\\.\\") + letter + ':';
}

// Device byte and ATA command of each task-file command sent through a path.
std::vector<std::pair<std::uint8_t, std::uint8_t>> AtaCommandsVia(EnumerationWorld& world,
                                                                  const std::string& bridge,
                                                                  const std::string& path) {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> sent;
    for (const auto& record : world.commandsVia(bridge, path)) {
        sent.emplace_back(record.cdb[kDeviceByte], record.cdb[kOperationByte]);
    }
    return sent;
}

TEST(AssignDriveLetters, VolumesOfOneDriveFollowInLetterOrder) {
    EnumerationWorld world({DiskBridge("b1", "GE"), DiskBridge("b2", "F")});
    ASSERT_EQ(world.enumerateDisks(), 1);

    EXPECT_STREQ(world.recordOf("b1")->masterLetters, "EG");
    EXPECT_STREQ(world.recordOf("b1")->slaveLetters, "");
    EXPECT_STREQ(world.recordOf("b2")->masterLetters, "F");
    // A single-drive bridge needs no question through its volumes.
    EXPECT_TRUE(world.commandsVia("b1", VolumePath('E')).empty());
}

TEST(AssignDriveLetters, OnTwoDrivesTheVolumeSaysWhichDriveItLivesOn) {
    struct Case {
        const char* name;
        bool slaveSmartGood;
        const char* master;
        const char* slave;
        // The commands through the slave's volume F:.
        std::vector<std::pair<std::uint8_t, std::uint8_t>> viaF;
    };
    const Case cases[] = {
        // IDENTIFY as the master answers the slave's data: then as the slave.
        {"both healthy", true, "E", "FG", {{0xA0, 0xEC}, {0xA0, 0xB0}, {0xB0, 0xEC}, {0xA0, 0xB0}}},
        // SMART of the slave fails: no match, so the letters fall to the master.
        {"slave SMART fails",
         false,
         "EFG",
         "",
         {{0xA0, 0xEC}, {0xA0, 0xB0}, {0xB0, 0xEC}, {0xA0, 0xB0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto spec = DiskBridge("b1", "E");
        spec.slave = AtaDisk("FG", "S-b1");
        spec.slave->smartGood = c.slaveSmartGood;
        EnumerationWorld world({spec});
        ASSERT_EQ(world.enumerateDisks(), 1);

        const auto* record = world.recordOf("b1");
        EXPECT_STREQ(record->masterLetters, c.master);
        EXPECT_STREQ(record->slaveLetters, c.slave);
        // The master's volume matches at once: IDENTIFY and then SMART.
        EXPECT_EQ(AtaCommandsVia(world, "b1", VolumePath('E')),
                  (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0xA0, 0xEC}, {0xA0, 0xB0}}));
        EXPECT_EQ(AtaCommandsVia(world, "b1", VolumePath('F')), c.viaF);
    }
}

TEST(AssignDriveLetters, ASlaveAloneGetsItsLettersWithoutAsking) {
    auto spec = DiskBridge("b1");
    spec.master.reset();
    spec.slave = AtaDisk("E", "S-b1");
    EnumerationWorld world({spec});
    ASSERT_EQ(world.enumerateDisks(), 1);

    EXPECT_STREQ(world.recordOf("b1")->masterLetters, "");
    EXPECT_STREQ(world.recordOf("b1")->slaveLetters, "E");
    EXPECT_TRUE(world.commandsVia("b1", VolumePath('E')).empty());
}

TEST(AssignDriveLetters, NeverTheSystemDriveNorANetworkDrive) {
    // The system runs from the bridge's own disk (E:), and F: is reported
    // as a network drive although it would match the disk too.
    EnumerationWorld world({DiskBridge("b1", "EFG")}, [](sim::WorldSpec& spec) {
        spec.systemDrive = 'E';
        spec.remoteDrives = "F";
    });
    ASSERT_EQ(world.platform().volumes().systemDirectory().front(), 'E');
    ASSERT_EQ(world.enumerateDisks(), 1);

    EXPECT_STREQ(world.recordOf("b1")->masterLetters, "G");
}

TEST(AssignDriveLetters, KeepsSevenLettersOfOneDrive) {
    EnumerationWorld world({DiskBridge("b1", "DEFGHIJK")});
    ASSERT_EQ(world.enumerateDisks(), 1);
    EXPECT_STREQ(world.recordOf("b1")->masterLetters, "DEFGHIJ");
}

TEST(AssignDriveLetters, ALetterArrivingDuringThePassStartsItAgain) {
    // G: comes up after the pass's first look at the mask.
    EnumerationWorld world({DiskBridge("b1", "EG")}, [](sim::WorldSpec& spec) {
        spec.driveLetterWindows = {{'G', 1}};
    });
    ASSERT_EQ(world.enumerateDisks(), 1);

    // Cleared and done again: not "EEG".
    EXPECT_STREQ(world.recordOf("b1")->masterLetters, "EG");
    EXPECT_EQ(world.world().driveMaskReads(), 3u);  // first, changed, unchanged
}

TEST(AssignDriveLetters, GivesUpOnAMaskThatNeverHoldsStill) {
    // A network drive Z: that is there on every other look.
    EnumerationWorld world({DiskBridge("b1", "E")}, [](sim::WorldSpec& spec) {
        spec.remoteDrives = "Z";
        for (std::uint32_t read = 0; read < 200; read += 2) {
            spec.driveLetterWindows.push_back({'Z', read, read + 1});
        }
    });
    ASSERT_EQ(world.enumerateDisks(), 1);

    EXPECT_EQ(world.world().driveMaskReads(),
              1u + static_cast<std::uint32_t>(bridge::kMaxDriveLetterPasses));
    EXPECT_STREQ(world.recordOf("b1")->masterLetters, "E") << "the last pass's letters stay";
    const auto lines = world.platform().simSystem().debugLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("AssignDriveLetters") != std::string::npos;
    }));
}

TEST(AssignDriveLetters, ServesOnlyTheRecordsItIsGiven) {
    EnumerationWorld world({DiskBridge("b1", "E"), DiskBridge("b2", "F")});
    ASSERT_EQ(world.enumerateDisks(), 1);
    auto& table = world.table();
    for (auto& record : table) {
        record.masterLetters[0] = '\0';
    }
    const auto readsBefore = world.world().driveMaskReads();

    bridge::AssignDriveLetters(table, 0);
    EXPECT_EQ(world.world().driveMaskReads(), readsBefore);

    bridge::AssignDriveLetters(table, 1);
    EXPECT_STREQ(table[0].masterLetters, "E");
    EXPECT_STREQ(table[1].masterLetters, "");
}

}  // namespace
