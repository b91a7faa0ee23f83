// Drive letters for the volumes of bridge disks, kept per partition.
#include "platform/linux/drive_letter_table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using linuxbackend::BlockPartition;
using linuxbackend::DevNumber;
using linuxbackend::DriveLetterTable;
using linuxbackend::StorageUnit;
using linuxbackend::SysfsSnapshot;

// A disk "sd<x>" on major 8 with the given partition numbers.
StorageUnit Disk(char x, std::vector<int> partitions, bool removable = false) {
    StorageUnit unit;
    // Each disk owns 16 minors, the first naming the whole disk: 'b' gives 16, so sdb is 8:16 and
    // sdb2 is 8:18.
    const std::uint32_t first = static_cast<std::uint32_t>(x - 'a') * 16;
    unit.blockName = std::string("sd") + x;
    unit.blockDevice = {8, first};
    unit.removable = removable;
    for (const int number : partitions) {
        // Partition numbers above 15 run into the minors of the next letter (sdb24 becomes 8:40,
        // inside sdc's range), so tests that use them keep to a single disk.
        unit.partitions.push_back(BlockPartition{unit.blockName + std::to_string(number), number,
                                                 DevNumber{8, first + number}, 2048, 4096});
    }
    return unit;
}

StorageUnit Cdrom(int number) {
    StorageUnit unit;
    unit.cdrom = true;
    unit.blockName = "sr" + std::to_string(number);
    unit.blockDevice = {11, static_cast<std::uint32_t>(number)};
    return unit;
}

// The unit at another SCSI host, as after the bridge enumerated anew.
StorageUnit DiskAt(StorageUnit unit, int host) {
    // The unit comes in by value and keeps its name, device numbers and partitions. The host is
    // then the only thing by which the table can tell it from the earlier disk.
    unit.host = host;
    return unit;
}

SysfsSnapshot Of(std::vector<StorageUnit> units) {
    SysfsSnapshot snapshot;
    snapshot.storage = std::move(units);
    return snapshot;
}

// "D:sdb1 E:sr0" for the letters in use.
std::string Letters(const DriveLetterTable& table) {
    std::string text;
    // The scan starts at A rather than D, so a letter wrongly given to A, B or C would show up in
    // the text and fail the comparison.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (const auto target = table.find(letter)) {
            // Cuts the node down to its last path component, so "/dev/sdb1" on D: reads "D:sdb1"
            // and the expectations do not depend on the device folder.
            text += (text.empty() ? "" : " ") + std::string(1, letter) + ":" +
                    target->node.substr(target->node.rfind('/') + 1);
        }
    }
    return text;
}

TEST(DriveLetterTable, LettersFollowTheSnapshotsOneAfterAnother) {
    struct Step {
        const char* what;
        std::vector<StorageUnit> units;
        const char* letters;
        const char* freed;  // the letters whose volumes went
    };
    // The system disk has partitions like any other, so only the system flag can be what keeps it
    // without letters.
    StorageUnit system = Disk('a', {1, 2});
    system.system = true;
    StorageUnit hybrid = Cdrom(0);  // an optical medium with a partition table of its own
    hybrid.partitions.push_back(BlockPartition{"sr0p1", 1, DevNumber{259, 4}, 64, 64});
    const Step steps[] = {
        {"the system disk gets none, a bridge disk one per partition",
         {system, Disk('b', {1, 2})},
         "D:sdb1 E:sdb2",
         ""},
        {"a disk without a partition gets none; an optical drive its block node",
         {system, Disk('b', {1, 2}), Disk('c', {}), hybrid},
         "D:sdb1 E:sdb2 F:sr0",
         ""},
        {"letters stay while their volumes do, in another order too",
         {hybrid, Disk('b', {2, 1}), system},
         "D:sdb1 E:sdb2 F:sr0",
         ""},
        {"a gone partition frees its letter", {Disk('b', {2}), hybrid}, "E:sdb2 F:sr0", "D"},
        {"a newcomer takes a never used letter before one just freed",
         {Disk('b', {2}), hybrid, Disk('d', {1, 5})},
         "E:sdb2 F:sr0 G:sdd1 H:sdd5",
         ""},
        {"a partition with a new device number is a new volume",
         {Disk('b', {2}), hybrid, Disk('e', {1})},
         "E:sdb2 F:sr0 I:sde1",
         "GH"},
        {"a disk enumerated anew under its old name and number is a new volume",
         {DiskAt(Disk('b', {2}), 7), hybrid, Disk('e', {1})},
         "F:sr0 I:sde1 J:sdb2",
         "E"},
        {"nothing present, no letters", {}, "", "FIJ"},
    };
    // One table lives through all steps, since the history of used letters is what is being
    // tested.
    DriveLetterTable table;
    for (const auto& step : steps) {
        const auto update = table.update(Of(step.units), "/dev");
        EXPECT_TRUE(update.lines.empty()) << step.what;
        EXPECT_EQ(Letters(table), step.letters) << step.what;
        // The freed letters are joined in the order reported, so "GH" also requires G to come
        // before H.
        EXPECT_EQ(std::string(update.freed.begin(), update.freed.end()), step.freed) << step.what;
    }
}

TEST(DriveLetterTable, TargetCarriesTheVolumesFacts) {
    DriveLetterTable table;
    // Letters are given in snapshot order here: the disk's partition takes D and the optical drive
    // after it takes E. The unusual device folder shows that the node path is built from the
    // argument.
    table.update(Of({Disk('c', {3}, true), Cdrom(1)}), "/tmp/dev");
    const auto partition = table.find('D');
    ASSERT_TRUE(partition);
    EXPECT_EQ(partition->letter, 'D');
    EXPECT_EQ(partition->node, "/tmp/dev/sdc3");
    // Disk 'c' starts at minor 2 * 16 = 32, so its partition 3 is 8:35 while the whole disk stays
    // 8:32.
    EXPECT_EQ(partition->device, (DevNumber{8, 35}));
    EXPECT_EQ(partition->wholeDisk, (DevNumber{8, 32}));
    EXPECT_TRUE(partition->removable);
    EXPECT_FALSE(partition->cdrom);
    const auto optical = table.find('E');
    ASSERT_TRUE(optical);
    EXPECT_EQ(optical->node, "/tmp/dev/sr1");
    // An optical drive is addressed through its whole block node, so both numbers are 11:1.
    EXPECT_EQ(optical->device, optical->wholeDisk);
    EXPECT_TRUE(optical->cdrom);
    // Bit 0 stands for A, which puts D at bit 3 and E at bit 4: 0x18.
    EXPECT_EQ(table.mask(), (1u << ('D' - 'A')) | (1u << ('E' - 'A')));
    EXPECT_FALSE(table.find('C'));
    EXPECT_FALSE(table.find('F'));
}

// D to Z are 23 letters, so of 24 partitions the last one is left over and must be reported in a
// single line.
TEST(DriveLetterTable, TheTwentyFourthVolumeGetsNoneAndIsToldOnce) {
    std::vector<int> numbers;
    for (int number = 1; number <= 24; ++number) {
        numbers.push_back(number);
    }
    DriveLetterTable table;
    const auto lines = table.update(Of({Disk('b', numbers)}), "/dev").lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("/dev/sdb24"), std::string::npos) << lines[0];
    EXPECT_EQ(table.find('Z')->node, "/dev/sdb23");
    // Bits 3 to 25 set: the 26 bits of A to Z, 0x03FFFFFF, less the lowest three.
    EXPECT_EQ(table.mask(), 0x03FFFFF8u);                                       // D: .. Z:
    EXPECT_TRUE(table.update(Of({Disk('b', numbers)}), "/dev").lines.empty());  // said already

    // One update both frees D and hands it to the waiting sdb24. The volumes that stay keep their
    // letters, so sdb2 is still on E and nothing moves up.
    numbers.erase(numbers.begin());  // sdb1 goes: D: is free for sdb24
    EXPECT_TRUE(table.update(Of({Disk('b', numbers)}), "/dev").lines.empty());
    EXPECT_EQ(table.find('D')->node, "/dev/sdb24");
    EXPECT_EQ(table.find('E')->node, "/dev/sdb2");
}

// With every letter used once, a newcomer takes the letter freed longest ago.
TEST(DriveLetterTable, ANewcomerTakesTheLetterFreedLongestAgo) {
    std::vector<int> numbers;
    for (int number = 1; number <= 23; ++number) {
        numbers.push_back(number);
    }
    DriveLetterTable table;
    // Filling D to Z uses up the never used letters, which would otherwise be preferred and hide
    // the order of reuse.
    table.update(Of({Disk('b', numbers)}), "/dev");  // D: sdb1 ... Z: sdb23
    // Builds each snapshot from the original 23 numbers, not from the previous one, so a call must
    // repeat all earlier removals and additions. Leaving 24 out of the last call would free its
    // letter again.
    const auto without = [&](std::vector<int> gone, std::vector<int> added) {
        std::vector<int> now;
        for (const int number : numbers) {
            if (std::find(gone.begin(), gone.end(), number) == gone.end()) {
                now.push_back(number);
            }
        }
        now.insert(now.end(), added.begin(), added.end());
        return Of({Disk('b', now)});
    };
    // sdb5 sits on H, four letters after D, and sdb2 on E. Freeing H first makes the order of
    // freeing differ from the alphabet.
    EXPECT_EQ(table.update(without({5}, {}), "/dev").freed, std::vector<char>{'H'});
    EXPECT_EQ(table.update(without({5, 2}, {}), "/dev").freed, std::vector<char>{'E'});
    // H has been free longer than E, so sdb24 takes H although E comes first in the alphabet;
    // sdb25 then gets E.
    table.update(without({5, 2}, {24}), "/dev");
    EXPECT_EQ(table.find('H')->node, "/dev/sdb24");
    table.update(without({5, 2}, {24, 25}), "/dev");
    EXPECT_EQ(table.find('E')->node, "/dev/sdb25");
}

}  // namespace
