// Drive identity and system checks: the capacity rule over IDENTIFY data
// (LBA28, LBA48, the sector-size word in its valid and invalid forms), the
// fallback to the geometry, the free bytes of the disk's volume, the USB
// identifiers in an instance ID, the INQUIRY name, the ATA text fields and
// the firmware revision check, the volume's file system, and the Windows
// version tests on every system the simulated world poses as.
#include "bridge/drive_identity.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/sim/partition_volumes.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using Identify = std::array<std::uint8_t, 512>;

// IDENTIFY words are stored low byte first, so word n takes bytes 2n and 2n + 1; word 106 starts
// at byte 212.
void PutWord(Identify& data, int word, std::uint16_t value) {
    data[static_cast<std::size_t>(word) * 2] = static_cast<std::uint8_t>(value);
    data[static_cast<std::size_t>(word) * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Multi-word numbers start with their least significant word. 0x0FFFFFFF written at word 60 puts
// 0xFFFF there and 0x0FFF in word 61. Bits above 16 x count are dropped silently.
void PutWords(Identify& data, int firstWord, int count, std::uint64_t value) {
    for (int i = 0; i < count; ++i) {
        PutWord(data, firstWord + i, static_cast<std::uint16_t>(value >> (16 * i)));
    }
}

// ---- Capacity ----

TEST(CapacityFromIdentify, FollowsTheSectorCountsAndAValidSectorSizeWord) {
    struct Case {
        const char* name;
        std::uint32_t lba28;
        std::uint64_t lba48;
        std::uint16_t word106;
        std::uint32_t logicalWords;
        int mb;
    };
    // 2048 sectors of 512 bytes make one mebibyte, and the remainder is dropped before the sector
    // size is applied. For 488378646 sectors that gives 238466, and 2048-word sectors are 8 times
    // the 256-word standard, so the result is 238466 x 8 = 1907728. Multiplying first would give
    // 1907729. Word 106 counts only with bit 15 clear and bit 14 set, and its bit 12 then decides
    // whether words 117-118 are used. The LBA48 count is taken once LBA28 stands at 0x0FFFFFFF.
    const Case cases[] = {
        {"LBA28 count", 2097152, 0, 0x4000, 0, 1024},
        {"LBA28 remainder dropped", 2097152 + 2047, 0, 0x4000, 0, 1024},
        {"LBA48 count behind a saturated LBA28", 0x0FFFFFFF, 3907029168u, 0x4000, 0, 1907729},
        {"LBA48 count beyond 40 bits", 0x0FFFFFFF, std::uint64_t{1} << 41, 0x4000, 0, 1 << 30},
        {"4096-byte logical sectors", 0x0FFFFFFF, 488378646, 0x5000, 2048, 1907728},
        {"eight 512-byte sectors per physical one", 0x0FFFFFFF, 488378646, 0x6003, 2048, 238466},
        {"bit 12 clear: words 117-118 unused", 0x0FFFFFFF, 488378646, 0x6000, 2048, 238466},
        {"bits 15-14 = 10: word 106 not valid", 0x0FFFFFFF, 488378646, 0x9000, 2048, 238466},
        {"bits 15-14 = 11: word 106 not valid", 0x0FFFFFFF, 488378646, 0xD000, 2048, 238466},
        {"bits 15-14 = 00: word 106 not valid", 0x0FFFFFFF, 488378646, 0x1000, 2048, 238466},
        {"logical sector under 256 words ignored", 0x0FFFFFFF, 488378646, 0x5000, 128, 238466},
        {"logical sector of exactly 256 words", 0x0FFFFFFF, 488378646, 0x5000, 256, 238466},
        {"huge logical sectors capped", 0x0FFFFFFF, (std::uint64_t{1} << 48) - 1, 0x5000, 0x10000,
         INT_MAX},
        // 2^41 MiB of 2^23-fold sectors is 2^64 MiB, which 64 bits would wrap to 0.
        {"capped where the product passes 64 bits", 0x0FFFFFFF, std::uint64_t{1} << 52, 0x5000,
         0x80000000u, INT_MAX},
    };
    for (const Case& c : cases) {
        // The sector starts zeroed for each case, so a count or sector size from the previous case
        // cannot leak into this one.
        Identify data{};
        PutWords(data, 60, 2, c.lba28);
        PutWords(data, 100, 4, c.lba48);
        PutWord(data, 106, c.word106);
        PutWords(data, 117, 2, c.logicalWords);
        EXPECT_EQ(bridge::CapacityMBFromIdentify(data.data()), c.mb) << c.name;
    }
}

TEST(GetDiskCapacityMB, ReadsIdentifyThroughSatOnlyForItsChipTypes) {
    // Both sides of the choice are covered: 19 to 22 and 25 take the SAT route, while 13, 23 and
    // 24 take the 0xDF command.
    for (const std::uint8_t chipType : {13, 19, 20, 21, 22, 23, 24, 25}) {
        auto spec = BridgeWorld::Bridge(chipType);
        spec.master->sectors = 3907029168u;
        BridgeWorld world(spec);
        // The loop below judges every logged command, so the log has to begin with the capacity
        // call and not with anything sent while the world was set up.
        world.forget();

        EXPECT_EQ(bridge::GetDiskCapacityMB(world.path(), chipType), 1907729) << int{chipType};

        const bool sat =
            chipType == 19 || chipType == 20 || chipType == 21 || chipType == 22 || chipType == 25;
        // Without this check an empty log would let the loop pass without having compared a single
        // command.
        ASSERT_FALSE(world.log().empty());
        for (const auto& command : world.log()) {
            // 0xA1 is the 12-byte ATA PASS-THROUGH command of SAT. One command of the other kind
            // fails the test, so trying both routes in turn is not allowed either.
            EXPECT_EQ(command.cdb[0], sat ? 0xA1 : 0xDF) << int{chipType};
        }
        EXPECT_EQ(bridge::UsesSatIdentify(chipType), sat) << int{chipType};
    }
}

TEST(GetDiskCapacityMB, FallsBackToTheGeometryWhenIdentifyFails) {
    auto spec = BridgeWorld::Bridge(13);
    spec.master->sectors = 976773168;  // 500,107,862,016 bytes
    // With one head and one sector per track a cylinder is a single sector, so rounding to whole
    // cylinders loses nothing and the geometry gives 976773168 / 2048 = 476940.
    spec.master->geometryHeads = 1;
    spec.master->geometrySectorsPerTrack = 1;
    spec.faults.push_back(sim::FaultRule::On(0xDF).always().checkCondition());
    BridgeWorld world(spec);

    EXPECT_EQ(bridge::GetDiskCapacityMB(world.path(), 13), 476940);
    // Neither IDENTIFY nor the geometry can answer for a path without a disk, so the fallback ends
    // at 0 as well.
    EXPECT_EQ(bridge::GetDiskCapacityMB("\\\\?\\no#such#disk", 13), 0);
}

// ---- Free bytes ----

TEST(GetDeviceFreeBytes, CountsTheVolumeOfTheDiskAndNothingWithoutOne) {
    auto spec = BridgeWorld::Bridge(13);
    spec.master->volumes = "E";
    BridgeWorld world(spec);
    auto& volumes = world.platform().volumes();
    // The simulated volume's own figure is the baseline. It has to be read before the file is
    // written, because the file lowers it.
    const std::uint64_t empty = volumes.freeSpace('E')->freeBytesAvailable;
    EXPECT_EQ(bridge::GetDeviceFreeBytes(world.path()), empty);

    // A file on the volume takes its bytes in whole clusters.
    std::ofstream(*volumes.hostPath("E:\\targetTestFile.mas")) << std::string(5000, 'x');
    // The stream is a temporary, so the file is closed and at full size by now. Its 5000 bytes
    // round up to 8192 in whole clusters.
    EXPECT_EQ(bridge::GetDeviceFreeBytes(world.path()), empty - 8192);

    // This disk has no volume at all, so there is no letter to ask for free space, and the answer
    // is 0 rather than an error value.
    BridgeWorld bare(BridgeWorld::Bridge(13));
    EXPECT_EQ(bridge::GetDeviceFreeBytes(bare.path()), 0u);
}

// ---- USB identifiers ----

TEST(ExtractVidPid, TakeTheFourCharactersAfterTheKeyAndItsSeparator) {
    struct Case {
        const char* text;
        int found;
        const char* vid;
        int pidFound;
        const char* pid;
    };
    // The keys are vid and pid, and one further character is skipped as the separator without
    // being checked for presence. That is why a text ending right after the key still counts as
    // found, with an empty identifier. When the key is missing or the text is null, the result is
    // 0 and the output is emptied.
    const Case cases[] = {
        {"usb\\vid_1f3c&pid_6a21\\0123456789", 1, "1f3c", 1, "6a21"},
        {"usb\\vid_1f3c&pid_6a", 1, "1f3c", 1, "6a"},  // the text ends early
        {"usb\\vid_", 1, "", 0, ""},
        {"usb\\vid", 1, "", 0, ""},                // nothing after the key, not even a separator
        {"USB\\VID_1F3C&PID_6A21", 0, "", 0, ""},  // lower-case keys only
        {"", 0, "", 0, ""},
        {nullptr, 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        // The question marks make an output that was never written visible, since even a failed
        // search has to leave an empty string.
        char vid[5] = {'?', '?', '?', '?', '?'};
        char pid[5] = {'?', '?', '?', '?', '?'};
        // Streaming a null char pointer is undefined, so the failure message needs a replacement
        // text for the null case.
        EXPECT_EQ(bridge::ExtractVid(c.text, vid), c.found) << (c.text ? c.text : "null");
        EXPECT_EQ(bridge::ExtractPid(c.text, pid), c.pidFound) << (c.text ? c.text : "null");
        EXPECT_STREQ(vid, c.vid);
        EXPECT_STREQ(pid, c.pid);
        // The fifth byte has to be a terminator even when the identifier is shorter than four
        // characters, so the caller can treat the buffer as a fixed four characters plus end.
        EXPECT_EQ(vid[4], '\0');
    }
}

// ---- INQUIRY name ----

TEST(VerifyInquiryName, JoinsTheTrimmedFieldsWithOneBlank) {
    struct Case {
        std::string vendor;
        std::string product;
        const char* expected;
        int result;
    };
    // INQUIRY fields have a fixed width and are padded, so each is trimmed before the two are
    // joined. The comparison is then exact: a second blank or a different case fails. A blank
    // inside a field, as in USB Bridge, is kept.
    const Case cases[] = {
        {"ABC", "DISK", "ABC DISK", 1},
        {"ABC", "DISK", "abc disk", 0},  // case counts
        {"ABC", "DISK", "ABC  DISK", 0},
        {"ABC\t", "DISK\x01", "ABC DISK", 1},  // control characters go with the blanks
        {"QZ", "USB Bridge", "QZ USB Bridge", 1},
    };
    for (const Case& c : cases) {
        auto spec = BridgeWorld::Bridge(13);
        spec.inquiryVendor = c.vendor;
        spec.inquiryProduct = c.product;
        BridgeWorld world(spec);
        EXPECT_EQ(bridge::VerifyInquiryName(world.path(), c.expected), c.result) << c.expected;
    }
}

TEST(VerifyInquiryName, FailsWhenInquiryFails) {
    auto spec = BridgeWorld::Bridge(13);
    // 0x12 is the INQUIRY opcode, so the name cannot be read and no expected text may match.
    spec.faults.push_back(sim::FaultRule::On(0x12).checkCondition());
    BridgeWorld world(spec);
    EXPECT_EQ(bridge::VerifyInquiryName(world.path(), "QZ USB Bridge"), 0);
}

// ---- ATA text fields and the firmware revision ----

TEST(CopyAtaString, SwapsThePairsDropsTrailingBlanksAndAlwaysTerminates) {
    struct Case {
        const char* name;
        std::string field;  // as the drive means it, before the swap
        std::size_t length;
        const char* text;
    };
    // Trimming stops at the first character, which is why eight blanks give one blank and not an
    // empty text. Zero bytes end the text by themselves, so that field does read as empty.
    const Case cases[] = {
        {"revision with blanks", "1.0     ", 8, "1.0"},
        {"eight blanks keep the first", "        ", 8, " "},
        {"zero bytes", std::string(8, '\0'), 8, ""},
        {"no trailing blank", "ABCDEFGH", 8, "ABCDEFGH"},
        {"serial number field", "QZ00000001          ", 20, "QZ00000001"},
    };
    for (const Case& c : cases) {
        Identify data{};
        for (std::size_t i = 0; i < c.field.size(); ++i) {
            // ATA text keeps the first character of each pair in the high byte of its word, and i
            // ^ 1 reproduces that. For 1.0 the digit 1 goes to byte 47, the dot to 46 and the 0 to
            // 49.
            data[46 + (i ^ 1)] = static_cast<std::uint8_t>(c.field[i]);
        }
        std::array<char, 32> out;
        // The filler shows how far the copy writes. The output needs length + 1 bytes: the byte at
        // length must be a terminator even after trimming, and the one behind it must still hold
        // the filler.
        out.fill('#');
        bridge::CopyAtaString(data.data(), out.data(), 46, c.length);
        EXPECT_STREQ(out.data(), c.text) << c.name;
        EXPECT_EQ(out[c.length], '\0') << c.name;
        EXPECT_EQ(out[c.length + 1], '#') << c.name << ": wrote past length + 1";
    }
}

TEST(CopyAtaString, StaysInsideTheIdentifyData) {
    Identify data{};
    data.fill('A');
    // Nine bytes are exactly the length of 8 plus the terminator, the least a caller may provide.
    char out[9];
    bridge::CopyAtaString(data.data(), out, 508, 8);  // 4 bytes inside, 4 beyond
    EXPECT_STREQ(out, "AAAA");
    bridge::CopyAtaString(data.data(), out, 600, 8);
    EXPECT_STREQ(out, "");
    // Adding the length of 8 to this offset wraps around to 4, so a bounds check that compares the
    // sum with 512 would accept it. The offset has to be tested by itself first.
    bridge::CopyAtaString(data.data(), out, SIZE_MAX - 3, 8);  // no pointer formed that far
    EXPECT_STREQ(out, "");
    std::strcpy(out, "kept");
    bridge::CopyAtaString(nullptr, out, 46, 8);  // no data: out untouched
    EXPECT_STREQ(out, "kept");
}

TEST(VerifyDriveFirmwareRevision, PassesWhenTheExpectedTextBeginsWithTheRevision) {
    struct Case {
        const char* firmware;
        const char* expected;
        int result;
    };
    // The direction matters: the drive's revision must be a prefix of the expected text, not the
    // other way round. Revision 1.0 therefore passes against 1.0A, but not against the shorter 1.
    // and not against an empty or null text.
    const Case cases[] = {
        {"1.0", "1.0", 1},
        {"1.0", "1.0A", 1},
        {"1.0", "1.", 0},
        {"1.0", "", 0},
        {"1.0", nullptr, 0},
        // A blank field reads as one blank: only an expected text that starts with one passes.
        {"", " 1.0", 1},
        {"", "1.0", 0},
    };
    for (const Case& c : cases) {
        for (const int useSat : {0, 1}) {
            // Type 19 reads IDENTIFY through SAT and type 13 through 0xDF, so the simulated bridge
            // has to match the route asked for by useSat.
            auto spec = BridgeWorld::Bridge(useSat != 0 ? 19 : 13);
            spec.master->firmware = c.firmware;
            BridgeWorld world(spec);
            world.forget();
            EXPECT_EQ(bridge::VerifyDriveFirmwareRevision(world.path(), c.expected, useSat),
                      c.result)
                << c.firmware << " / " << (c.expected ? c.expected : "null");
            // This also holds for the null and empty expected texts, so the drive is asked in
            // those cases too. The two routes use different opcodes, which shows that useSat was
            // obeyed.
            EXPECT_EQ(world.log().back().cdb[0], useSat != 0 ? 0xA1 : 0xDF);
        }
    }
}

TEST(VerifyDriveFirmwareRevision, FailsWhenIdentifyFails) {
    auto spec = BridgeWorld::Bridge(13);
    spec.master->firmware = "";
    spec.faults.push_back(sim::FaultRule::On(0xDF).checkCondition());
    BridgeWorld world(spec);
    // A buffer left at zero would read as an empty revision, and every text begins with that, even
    // this empty one. Only checking the command's own result gives 0 here.
    EXPECT_EQ(bridge::VerifyDriveFirmwareRevision(world.path(), "", 0), 0);
}

// ---- The volume's file system ----

TEST(GetVolumeFileSystem, GivesTheLabelAndTheKindOfFileSystem) {
    struct Case {
        const char* fileSystem;
        const char* label;
        int kind;
    };
    const Case cases[] = {
        {"NTFS", "QZ DISK", bridge::kVolumeNtfs},
        {"FAT32", "QZDISK", bridge::kVolumeFat32},
        {"exFAT", "QZ", bridge::kVolumeOther},
    };
    for (const Case& c : cases) {
        auto spec = BridgeWorld::Bridge(13);
        spec.master->volumes = "F";
        BridgeWorld world(spec);
        auto& sim = world.platform().world();
        // The volume must exist before it can be formatted, so the world is built with F first;
        // findVolume's result is dereferenced without a check.
        sim.partitionVolumes().format(*sim.findVolume('F'), c.fileSystem, c.label);

        char label[256] = "untouched";
        int kind = 99;
        // The letter is a lone character without a terminator, so the function may read only this
        // one character and must not treat the pointer as a string.
        const char letter = 'F';
        EXPECT_EQ(bridge::GetVolumeFileSystem(&letter, label, sizeof label, &kind),
                  platform::kErrorNone);
        EXPECT_STREQ(label, c.label);
        EXPECT_EQ(kind, c.kind) << c.fileSystem;
    }
}

TEST(GetVolumeFileSystem, WithoutAReadableVolumeKeepsTheLabelAndSaysOther) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    char label[256] = "untouched";
    int kind = 99;
    const char letter = 'Q';
    // The two outputs behave differently on failure: the label keeps its old content, while the
    // kind is still overwritten with kVolumeOther.
    EXPECT_NE(bridge::GetVolumeFileSystem(&letter, label, sizeof label, &kind),
              platform::kErrorNone);
    EXPECT_STREQ(label, "untouched");
    EXPECT_EQ(kind, bridge::kVolumeOther);
}

TEST(GetVolumeFileSystem, CutsALabelToTheCallersBuffer) {
    auto spec = BridgeWorld::Bridge(13);
    spec.master->volumes = "F";
    BridgeWorld world(spec);
    auto& sim = world.platform().world();
    // The label has 19 characters and the buffer 7 bytes, so six characters and the terminator
    // fit. The returned code is left unchecked here because only the cut is under test.
    sim.partitionVolumes().format(*sim.findVolume('F'), "NTFS", "A LONG VOLUME LABEL");
    char label[7];
    int kind = 99;
    const char letter = 'F';
    bridge::GetVolumeFileSystem(&letter, label, sizeof label, &kind);
    EXPECT_STREQ(label, "A LONG");
}

// ---- Windows versions ----

TEST(WindowsVersionTests, MatchEverySystemTheWorldPosesAs) {
    struct Case {
        const char* os;
        int is2000, vista, vistaSp1, sevenOrLater, eight;
    };
    // The numbers follow the order of the fields above. Vista SP1 counts as Vista too, and 8
    // counts as 7 or later, but 10 answers 0 to all five questions, so IsWindows7OrLater has an
    // upper end. A system that is not Windows also gets 0 throughout.
    const Case cases[] = {
        {"2000", 1, 0, 0, 0, 0},     {"xp", 0, 0, 0, 0, 0},    {"vista", 0, 1, 0, 0, 0},
        {"vistasp1", 0, 1, 1, 0, 0}, {"7", 0, 0, 0, 1, 0},     {"8", 0, 0, 0, 1, 1},
        {"10", 0, 0, 0, 0, 0},       {"linux", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BridgeWorld world(BridgeWorld::Bridge(13), c.os);
        EXPECT_EQ(bridge::IsWindows2000(), c.is2000) << c.os;
        EXPECT_EQ(bridge::IsWindowsVista(), c.vista) << c.os;
        EXPECT_EQ(bridge::IsWindowsVistaSp1(), c.vistaSp1) << c.os;
        EXPECT_EQ(bridge::IsWindows7OrLater(), c.sevenOrLater) << c.os;
        EXPECT_EQ(bridge::IsWindows8(), c.eight) << c.os;
    }
}

TEST(WindowsVersionTests, Windows81CountsAsEight) {
    sim::WorldSpec spec;
    // Windows 8.1 reports version 6.3, while Windows 8 is 6.2, so a check for minor version 2
    // alone would miss it.
    spec.osVersion = {6, 3, 9600, 0, true};
    sim::SimPlatformOptions options;
    options.clock = sim::ClockChoice{sim::ClockKind::Virtual, 1.0};
    sim::SimPlatform windows81(std::move(spec), options);
    // The version checks take no argument and ask the installed platform, so this one must be in
    // place before they run.
    platform::install(&windows81);
    EXPECT_EQ(bridge::IsWindows7OrLater(), 1);
    EXPECT_EQ(bridge::IsWindows8(), 1);
    // The platform is a local object, so the global pointer is cleared before it goes out of
    // scope. The checks above are EXPECTs, which lets this line run even after one has failed.
    platform::install(nullptr);
}

}  // namespace
