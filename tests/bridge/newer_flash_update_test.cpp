// The combined configuration and firmware updates of chip types 11-13 (over
// the task-file flash commands and over FF 04) and 19, 20 (sealed with a
// CRC-16): what the flash holds afterwards, byte for byte, the commands the
// bridge received, and that a failed device read programs nothing.
#include <gtest/gtest.h>

#include "bridge/df_flash.h"
#include "bridge/firmware_crc.h"
#include "bridge/newer_flash_update.h"
#include "tests/bridge/df_flash_test_world.h"

namespace {

using bridge_test::Bytes;
using bridge_test::DfFlashRead;
using bridge_test::DfFlashWorld;
using bridge_test::DfWorldOptions;
using bridge_test::Filled;
using bridge_test::FirmwareBytes;
using bridge_test::Joined;
using bridge_test::kDfFlashBytes;
using bridge_test::Slice;

// Full-size images have this length, and ProgrammedOverBlock expects 0xFF up to this address and
// the old bytes from it on.
constexpr std::uint32_t k64K = 65536;
// The sub-command codes stand in byte 2 of the FF commands, where the fault rules match them with
// withByte(2, ...).
constexpr std::uint8_t kSubSpiRead = 0x10;
constexpr std::uint8_t kSubSpiWrite = 0x11;
constexpr std::uint8_t kSubSpiChipErase = 0x13;
constexpr std::uint8_t kSubSpiBlockErase = 0x14;
constexpr std::string_view kRevision = "1.23X";  // its first four characters go to 136

using ConfigImage = std::array<std::uint8_t, records::kEepromImageBytes>;

// Neighbouring bytes differ (0xC0, 0xC1, 0xC2 ...), so a copy shifted by even one byte fails the
// comparison. Byte 126 is 0xC0 ^ 0x7E = 0xBE, so this image carries no QZ marker of its own.
ConfigImage Config() {
    ConfigImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(0xC0 ^ i);
    }
    return image;
}

// The pattern starts with 0x5A, unlike Config's 0xC0, and also changes from byte to byte, so a
// misplaced block shows up in the flash comparison.
bridge::ConfigBlock256 Block() {
    bridge::ConfigBlock256 block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(0x5A ^ i);
    }
    return block;
}

// std::copy does not grow the target: at + part.size() must stay within bytes, so callers build
// the full-length image first and lay the parts over it. Where parts overlap, the later call wins.
void Put(Bytes& bytes, std::size_t at, const Bytes& part) {
    std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Turns the fixed-size arrays of Config() and Block() into Bytes, the type Put takes.
template <typename Array>
Bytes AsBytes(const Array& array) {
    return Bytes(array.begin(), array.end());
}

// The marker of a valid device configuration. Tests put it at 126 for chip types 11-13 and at
// 0xC0FE, which is 0xC000 + 0xFE, for 19 and 20; without it a firmware-only update takes the
// image's bytes there.
const Bytes kQz = {'Q', 'Z'};

// Every DF flash command of the run within the bridge's 8192 bytes.
void ExpectWithinTransferLimit(DfFlashWorld& world) {
    // Lengths are checked block by block, so one transfer that is too long fails the test even if
    // the flash ends up right.
    for (const auto& block : world.blocks(0xFA)) {
        EXPECT_LE(block.length, bridge::kDfTransferLimit);
    }
    for (const auto& block : world.writes()) {
        EXPECT_LE(block.length, bridge::kDfTransferLimit);
    }
}

// The old flash with bytes from 0 replaced by head and the rest of the 64 KB
// block erased behind them.
Bytes ProgrammedOverBlock(const DfFlashWorld& world, const Bytes& head) {
    // head may be at most 64 KB long, because the fill runs from its end up to k64K. A head of
    // 40960 bytes leaves 24576 bytes of 0xFF, one of exactly 64 KB leaves none, and the bytes from
    // 64 KB on stay old.
    Bytes expected = world.old();
    Put(expected, 0, head);
    std::fill(expected.begin() + static_cast<std::ptrdiff_t>(head.size()), expected.begin() + k64K,
              0xFF);
    return expected;
}

// Fixes the configuration and revision so that the signature fits FailedReadCase::update, which
// lets the failed-read cases share one test body.
int UpdateDf(DfFlashWorld& world, int withConfig, int withFirmware, const Bytes& firmware) {
    return bridge::UpdateConfigAndFirmware(world.path(), withConfig, withFirmware, Config(),
                                           kRevision, firmware);
}

// ---- chip types 11-13 over the task-file flash commands ----

TEST(UpdateConfigAndFirmwareTest, FirmwareOnlyOnABlankFlashProgramsTheWholeImage) {
    DfFlashWorld world(DfWorldOptions::Chip(12).erased());
    Bytes firmware = FirmwareBytes(k64K, 9);
    Put(firmware, 126, kQz);  // its own configuration block
    ASSERT_EQ(UpdateDf(world, 0, 1, firmware), 1);
    EXPECT_TRUE(Slice(world.flash(), 0, k64K) == firmware);
    // The device's first 4096 bytes are read before anything else, since the marker at 126 decides
    // whose configuration survives.
    EXPECT_EQ(world.reads().front(), (bridge_test::DfBlock{0, 4096, 0x10}));
    ExpectWithinTransferLimit(world);
}

TEST(UpdateConfigAndFirmwareTest, FirmwareOnlyKeepsAValidDeviceConfiguration) {
    DfFlashWorld world(DfWorldOptions::Chip(11));
    world.setOld(126, kQz);
    const Bytes firmware = FirmwareBytes(k64K, 9);
    ASSERT_EQ(UpdateDf(world, 0, 1, firmware), 1);
    // Bytes 0-127 stay the device's because the marker at 126 is present, 128-0xFFFF come from the
    // file, and what lies above 64 KB is untouched.
    const Bytes expected = Joined({Slice(world.old(), 0, 128), Slice(firmware, 128, k64K - 128),
                                   Slice(world.old(), k64K, kDfFlashBytes - k64K)});
    EXPECT_TRUE(world.flash() == expected);
}

TEST(UpdateConfigAndFirmwareTest, FirmwareOnlyOverADeviceBlockWithoutQzTakesTheWholeImage) {
    // This old flash has contents but no marker at 126, so unlike the test before it even bytes
    // 0-127 must come from the image.
    DfFlashWorld world(DfWorldOptions::Chip(13));
    const Bytes firmware = FirmwareBytes(k64K, 9);
    ASSERT_EQ(UpdateDf(world, 0, 1, firmware), 1);
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, firmware));
}

// The device's own 64 KB serve as the firmware: they are read, the configuration and revision are
// laid over them, and the result is written back. Any byte outside those two areas must therefore
// survive the erase.
TEST(UpdateConfigAndFirmwareTest, ConfigOnlyRewritesTheDevicesOwnFlashWithTheRevision) {
    DfFlashWorld world(DfWorldOptions::Chip(13));
    ASSERT_EQ(UpdateDf(world, 1, 0, {}), 1);  // no firmware loaded: 64 KB
    Bytes expected = world.old();
    Put(expected, 0, AsBytes(Config()));
    Put(expected, 136, {'1', '.', '2', '3'});
    EXPECT_TRUE(world.flash() == expected);
    ExpectWithinTransferLimit(world);
}

TEST(UpdateConfigAndFirmwareTest, BothFromTheImageAndAShortRevisionPaddedWithZeros) {
    DfFlashWorld world(DfWorldOptions::Chip(12));
    const Bytes firmware = FirmwareBytes(40960, 9);
    // The revision field has four bytes. A text of one character must clear the other three, or
    // the firmware's bytes at 137-139 would show through.
    ASSERT_EQ(bridge::UpdateConfigAndFirmware(world.path(), 1, 1, Config(), "7", firmware), 1);
    Bytes head = firmware;
    Put(head, 0, AsBytes(Config()));
    Put(head, 136, {'7', 0, 0, 0});
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, head));
}

// A firmware shorter than the 4096 bytes read: the buffer holds the read, and
// programming writes its bytes back, so the block erase keeps them.
TEST(UpdateConfigAndFirmwareTest, AFirmwareShorterThanTheDeviceReadKeepsTheReadBytes) {
    for (const bool valid : {true, false}) {
        DfFlashWorld world(DfWorldOptions::Chip(12));
        if (valid) {
            world.setOld(126, kQz);
        }
        const Bytes firmware = FirmwareBytes(1000, 9);
        ASSERT_EQ(UpdateDf(world, 0, 1, firmware), 1) << valid;
        // The expected head is 4096 bytes long, not 1000: bytes 1000-4095 come back from the
        // device, and only from 4096 to the end of the 64 KB block is the flash left erased.
        Bytes head = Slice(world.old(), 0, 4096);
        // With the marker the firmware supplies only its bytes 128-999, which is 872 bytes;
        // without it, all of 0-999.
        Put(head, valid ? 128 : 0, valid ? Slice(firmware, 128, 1000 - 128) : firmware);
        EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, head)) << valid;
    }
}

TEST(UpdateConfigAndFirmwareTest, NothingAskedOrNoFirmwareToWriteSendsNothing) {
    DfFlashWorld world(DfWorldOptions::Chip(12));
    EXPECT_EQ(UpdateDf(world, 0, 0, FirmwareBytes(4096)), 0);
    // An empty image is refused as soon as the firmware is asked for, with or without the
    // configuration. Configuration alone accepts one, as the test above with {} shows.
    EXPECT_EQ(UpdateDf(world, 1, 1, {}), 0);
    EXPECT_EQ(UpdateDf(world, 0, 1, {}), 0);
    // The 0 must come before any command goes out, even a read.
    EXPECT_TRUE(world.world().log().empty());
}

// ---- a failed device read before the merge programs nothing ----

struct FailedReadCase {
    // Also becomes the test's name suffix, so it must be unique and use only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    std::uint8_t chipType;
    int withConfig;
    int withFirmware;
    // Passed on even when withFirmware is 0, so the configuration-only cases also have a full
    // image at hand.
    std::size_t firmwareLength;
    sim::FaultRule fault;
    // The entry point under test, picked to suit chipType, because the chip types use different
    // update functions.
    int (*update)(DfFlashWorld& world, int withConfig, int withFirmware, const Bytes& firmware);
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const FailedReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the same configuration and revision as UpdateDf, so both transports can be held to the
// same merged image.
int UpdateFf04(DfFlashWorld& world, int withConfig, int withFirmware, const Bytes& firmware) {
    return bridge::UpdateConfigAndFirmwareFf04(world.path(), withConfig, withFirmware, Config(),
                                               kRevision, firmware);
}
// Chip types 19 and 20 take the block for 0xC000 and no revision, so kRevision plays no part here.
int Update19(DfFlashWorld& world, int withConfig, int withFirmware, const Bytes& firmware) {
    return bridge::UpdateConfigAndFirmwareC000(world.path(), withConfig, withFirmware, Block(),
                                               firmware);
}
int Update20(DfFlashWorld& world, int withConfig, int withFirmware, const Bytes& firmware) {
    return bridge::UpdateConfigAndFirmwareC000Ext(world.path(), withConfig, withFirmware, Block(),
                                                  firmware);
}

// Fails one FF 04 read, counted from 1; the reads before it succeed, so nth sets how far the
// update gets.
sim::FaultRule SpiReadFails(std::uint32_t nth) {
    return sim::FaultRule::On(0xFF).withByte(2, kSubSpiRead).nth(nth).checkCondition();
}
// The same for the reads over the task-file commands.
sim::FaultRule DfReadFails(std::uint32_t nth) {
    return DfFlashRead().nth(nth).checkCondition();
}

class FailedDeviceReadTest : public ::testing::TestWithParam<FailedReadCase> {};

TEST_P(FailedDeviceReadTest, GivesZeroWithTheFlashUnchanged) {
    const auto& c = GetParam();
    DfFlashWorld world(DfWorldOptions::Chip(c.chipType));
    // The marker is set so that the firmware-only cases have a device block to keep. For chip type
    // 20 the second read is needed only on that path.
    world.setOld(c.chipType >= 19 ? 0xC0FE : 126, kQz);
    world.addFault(c.fault);
    EXPECT_EQ(c.update(world, c.withConfig, c.withFirmware, FirmwareBytes(c.firmwareLength, 9)), 0);
    EXPECT_TRUE(world.flash() == world.old());
    EXPECT_TRUE(world.writes().empty());
    // writes() covers the task-file commands and countOf the FF 04 ones, so the same checks hold
    // for either transport. The counts are unsigned, so their sum is zero only if no write, block
    // erase or chip erase was sent.
    EXPECT_EQ(world.countOf(kSubSpiWrite) + world.countOf(kSubSpiBlockErase) +
                  world.countOf(kSubSpiChipErase),
              0u);
}

// The failing read is chosen to fall at different depths. With at most 8192 bytes per transfer,
// reading 64 KB takes at least eight commands, so DfReadFails(8) strikes after seven good reads
// and must still stop the update before it programs.
INSTANTIATE_TEST_SUITE_P(
    Reads, FailedDeviceReadTest,
    ::testing::Values(FailedReadCase{"DfConfigOnly", 13, 1, 0, k64K, DfReadFails(3), UpdateDf},
                      FailedReadCase{"DfFirmwareOnly", 11, 0, 1, k64K, DfReadFails(1), UpdateDf},
                      // A firmware of 100 bytes leaves 128-135 to be read from the device.
                      FailedReadCase{"DfOpenBytes", 12, 1, 1, 100, DfReadFails(1), UpdateDf},
                      FailedReadCase{"Ff04ConfigOnly", 13, 1, 0, k64K, SpiReadFails(2), UpdateFf04},
                      FailedReadCase{"Ff04FirmwareOnly", 12, 0, 1, k64K, SpiReadFails(1),
                                     UpdateFf04},
                      FailedReadCase{"C000ConfigOnly", 19, 1, 0, k64K, DfReadFails(8), Update19},
                      FailedReadCase{"C000FirmwareOnly", 19, 0, 1, k64K, DfReadFails(1), Update19},
                      // The device's block kept; 0xD000 on is read after it.
                      FailedReadCase{"C000ExtOpenBytes", 20, 0, 1, k64K, DfReadFails(2), Update20}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- chip types 11-13 over FF 04 ----

TEST(UpdateConfigAndFirmwareFf04Test, BothProgramTheMergeInPiecesOf8K) {
    DfFlashWorld world(DfWorldOptions::Chip(12));
    const Bytes firmware = FirmwareBytes(40960, 9);
    ASSERT_EQ(UpdateFf04(world, 1, 1, firmware), 1);
    Bytes head = firmware;
    Put(head, 0, AsBytes(Config()));
    Put(head, 136, {'1', '.', '2', '3'});
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, head));
    // Two erases of 32 KB, at 0 and 0x8000, clear the whole 64 KB, which is why 0xFF is expected
    // behind the 40960 bytes.
    EXPECT_EQ(world.countOf(kSubSpiBlockErase), 2u);
    // 40960 / 8192 = 5 full pieces.
    EXPECT_EQ(world.countOf(kSubSpiWrite), 5u);
    EXPECT_TRUE(world.writes().empty()) << "no task-file flash command";
}

TEST(UpdateConfigAndFirmwareFf04Test, FirmwareOnlyReadsTheDevicesHeadInOneCommand) {
    DfFlashWorld world(DfWorldOptions::Chip(11));
    world.setOld(126, kQz);
    const Bytes firmware = FirmwareBytes(k64K, 9);
    ASSERT_EQ(UpdateFf04(world, 0, 1, firmware), 1);
    const auto log = world.world().log();
    const auto first = std::find_if(log.begin(), log.end(), [](const sim::CommandRecord& r) {
        return r.cdb[0] == 0xFF && r.cdb[2] == kSubSpiRead;
    });
    // ASSERT rather than EXPECT: without a match the next line would dereference end().
    ASSERT_NE(first, log.end());
    // Only the first read is pinned, the one that looks for the marker; it must not be split into
    // smaller commands.
    EXPECT_EQ(first->transferLength, 4096u);
    const Bytes expected = Joined({Slice(world.old(), 0, 128), Slice(firmware, 128, k64K - 128),
                                   Slice(world.old(), k64K, kDfFlashBytes - k64K)});
    EXPECT_TRUE(world.flash() == expected);
}

// ---- ProgramFlashFf04 ----

class ProgramFlashFf04Test : public ::testing::Test {
  protected:
    // Keeps the image in image_ for the later comparison. The default of 40960 bytes makes five
    // pieces of 8 KB, on which the read numbers and command counts of the tests below depend.
    int program(std::uint32_t length = 40960) {
        image_ = FirmwareBytes(length, 4);
        return bridge::ProgramFlashFf04(world_.path(), image_.data(), length);
    }
    // Read number nth of FF 04 10 comes back with a byte not erased.
    void readsNotBlank(std::uint32_t nth) {
        world_.addFault(
            sim::FaultRule::On(0xFF).withByte(2, kSubSpiRead).nth(nth).corrupt({17}, 0x01));
    }

    DfFlashWorld world_{DfWorldOptions::Chip(13)};
    Bytes image_;
};

TEST_F(ProgramFlashFf04Test, ErasesBlocksChecksBlankProgramsPiecesAndCompares) {
    ASSERT_EQ(program(), 1);
    EXPECT_EQ(world_.countOf(kSubSpiBlockErase), 2u);  // 0 and 0x8000
    EXPECT_EQ(world_.countOf(kSubSpiChipErase), 0u);
    EXPECT_EQ(world_.countOf(kSubSpiWrite), 5u);
    // One pause on the normal path; the run with a chip erase counts two.
    EXPECT_EQ(world_.world().clock().sleepCount(500), 1u);
    EXPECT_TRUE(world_.flash() == ProgrammedOverBlock(world_, image_));
}

TEST_F(ProgramFlashFf04Test, TheLastPieceIsFilledWithErasedBytesNotZeros) {
    // 10000 bytes are one full piece of 8192 and a rest of 1808, so the second write carries 6384
    // bytes of filling. Zeros there would end up in the flash from 10000 to 16383, where 0xFF is
    // expected.
    ASSERT_EQ(program(10000), 1);
    EXPECT_EQ(world_.countOf(kSubSpiWrite), 2u);
    EXPECT_TRUE(world_.flash() == ProgrammedOverBlock(world_, image_));
}

TEST_F(ProgramFlashFf04Test, AFlashNotBlankAfterTheBlocksGetsTheWholeChipErase) {
    readsNotBlank(1);
    ASSERT_EQ(program(), 1);
    EXPECT_EQ(world_.countOf(kSubSpiChipErase), 1u);
    EXPECT_EQ(world_.world().clock().sleepCount(500), 2u);
    // The chip erase also clears what lies above 64 KB, so ProgrammedOverBlock, which keeps the
    // old bytes there, does not fit.
    const Bytes expected = Joined({image_, Filled(kDfFlashBytes - image_.size(), 0xFF)});
    EXPECT_TRUE(world_.flash() == expected);
}

TEST_F(ProgramFlashFf04Test, StillNotBlankAfterTheChipEraseProgramsNothing) {
    readsNotBlank(1);
    // The first blank test reads all five pieces although its first one already failed, so the
    // second test begins at read 6.
    readsNotBlank(6);  // the first piece of the second blank test
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(world_.countOf(kSubSpiWrite), 0u);
}

TEST_F(ProgramFlashFf04Test, ARefusedChipEraseLetsProgrammingGoOnUntested) {
    readsNotBlank(1);
    // Without nth the rule is not tied to one particular chip erase.
    world_.addFault(sim::FaultRule::On(0xFF).withByte(2, kSubSpiChipErase).checkCondition());
    ASSERT_EQ(program(), 1);
    // Five reads for the blank test and five for the read-back. A second blank test after the
    // refused erase would make it 15.
    EXPECT_EQ(world_.countOf(kSubSpiRead), 10u) << "one blank test, one read-back";
}

TEST_F(ProgramFlashFf04Test, ADifferingReadBackGivesZeroWithoutRetry) {
    readsNotBlank(6);  // the first piece of the read-back
    EXPECT_EQ(program(), 0);
    // Still the five writes of the first pass: a failed comparison does not start the programming
    // again.
    EXPECT_EQ(world_.countOf(kSubSpiWrite), 5u);
    EXPECT_EQ(world_.countOf(kSubSpiBlockErase), 2u);
}

TEST_F(ProgramFlashFf04Test, AFailedEraseOrWriteEndsIt) {
    world_.addFault(sim::FaultRule::On(0xFF).withByte(2, kSubSpiWrite).nth(2).checkCondition());
    EXPECT_EQ(program(), 0);
    // The refused second write is counted too; pieces three to five are never sent.
    EXPECT_EQ(world_.countOf(kSubSpiWrite), 2u);

    // A fresh world, because world_ has already been erased and partly programmed.
    DfFlashWorld other(DfWorldOptions::Chip(13));
    other.addFault(sim::FaultRule::On(0xFF).withByte(2, kSubSpiBlockErase).checkCondition());
    const Bytes image = FirmwareBytes(8192);
    EXPECT_EQ(bridge::ProgramFlashFf04(other.path(), image.data(), 8192), 0);
    // A refused block erase must stop the run before any write, so the old contents stay whole.
    EXPECT_TRUE(other.flash() == other.old());
    EXPECT_EQ(bridge::ProgramFlashFf04(other.path(), image.data(), 0), 0);
}

// ---- chip types 19 and 20 ----

// bytes sealed as the bridge checks them: the CRC-16 over 0-0xBFFB at 0xBFFE.
Bytes Sealed(Bytes bytes) {
    // The length 0xBFFC ends the sum before 0xBFFC, so neither the CRC's own bytes nor anything
    // from 0xC000 on enters it. bytes must hold at least 0xC000 bytes.
    const std::uint16_t crc = bridge::Crc16Words(bytes.data(), 0xBFFC, 0);
    // High byte first: a CRC of 0x1234 is stored as 0x12 at 0xBFFE and 0x34 at 0xBFFF.
    bytes[0xBFFE] = static_cast<std::uint8_t>(crc >> 8);
    bytes[0xBFFF] = static_cast<std::uint8_t>(crc);
    return bytes;
}

TEST(UpdateConfigAndFirmwareC000Test, BothSealTheImageWithTheBlockAtC000) {
    DfFlashWorld world(DfWorldOptions::Chip(19));
    const Bytes firmware = FirmwareBytes(k64K, 9);
    ASSERT_EQ(Update19(world, 1, 1, firmware), 1);
    Bytes head = firmware;
    // Replaces 0xC000-0xC0FF only; the image's bytes behind the block are programmed as they are.
    Put(head, 0xC000, AsBytes(Block()));
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, Sealed(head)));
    ExpectWithinTransferLimit(world);
}

TEST(UpdateConfigAndFirmwareC000Test, ConfigOnlyRecomputesTheCrcOverTheDevicesFirmware) {
    DfFlashWorld world(DfWorldOptions::Chip(19));
    ASSERT_EQ(Update19(world, 1, 0, {}), 1);
    Bytes head = Slice(world.old(), 0, k64K);
    Put(head, 0xC000, AsBytes(Block()));
    const Bytes expected = Sealed(head);
    // Makes sure the old flash did not already hold the right CRC; otherwise an update that merely
    // copied those two bytes back would pass.
    EXPECT_NE(Slice(expected, 0xBFFE, 2), Slice(world.old(), 0xBFFE, 2));
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, expected));
}

TEST(UpdateConfigAndFirmwareC000Test, FirmwareOnlyKeepsTheDevicesAreaFromC000) {
    DfFlashWorld world(DfWorldOptions::Chip(19));
    world.setOld(0xC0FE, kQz);
    const Bytes firmware = FirmwareBytes(k64K, 9);
    ASSERT_EQ(Update19(world, 0, 1, firmware), 1);
    // 0xD000 on, which the merge does not name, keeps the device's bytes too.
    Bytes head = Slice(world.old(), 0, k64K);
    // The file supplies 0-0xBFFF only. Sealed then computes the CRC over the new firmware, not the
    // device's.
    Put(head, 0, Slice(firmware, 0, 0xC000));
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, Sealed(head)));
    // The block area is read first, since the marker at 0xC0FE decides whether it is kept.
    EXPECT_EQ(world.reads().front(), (bridge_test::DfBlock{0xC000, 4096, 0x10}));
}

TEST(UpdateConfigAndFirmwareC000Test, FirmwareOnlyOverABlankBlockTakesTheWholeImage) {
    // An erased flash has no marker at 0xC0FE, so the image's own bytes from 0xC000 on are used.
    DfFlashWorld world(DfWorldOptions::Chip(19).erased());
    const Bytes firmware = FirmwareBytes(k64K, 9);
    ASSERT_EQ(Update19(world, 0, 1, firmware), 1);
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, Sealed(firmware)));
}

// An image of 0xC000 bytes: the working length is 0xC100, yet the device's
// 4096 bytes from 0xC000 are all programmed back, the block erase notwithstanding.
TEST(UpdateConfigAndFirmwareC000Test, AShortFirmwareOnlyUpdateKeepsTheWholeDeviceArea) {
    DfFlashWorld world(DfWorldOptions::Chip(19));
    world.setOld(0xC0FE, kQz);
    const Bytes firmware = FirmwareBytes(0xC000, 9);
    ASSERT_EQ(Update19(world, 0, 1, firmware), 1);
    // 0xC000 + 0x1000 gives a head of 0xD000 bytes; 0xD000-0xFFFF is expected erased, unlike with
    // a 64 KB image.
    const Bytes head = Joined({firmware, Slice(world.old(), 0xC000, 0x1000)});
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, Sealed(head)));
}

TEST(UpdateConfigAndFirmwareC000ExtTest, FirmwareOnlyAlsoTakesC100ToC2FFFromTheImage) {
    DfFlashWorld world(DfWorldOptions::Chip(20));
    world.setOld(0xC0FE, kQz);
    const Bytes firmware = FirmwareBytes(k64K, 9);
    ASSERT_EQ(Update20(world, 0, 1, firmware), 1);
    Bytes head = Slice(world.old(), 0, k64K);
    Put(head, 0, Slice(firmware, 0, 0xC000));
    // Chip type 20 takes 0xC100-0xC2FF from the image where type 19 keeps the device's bytes. The
    // block at 0xC000-0xC0FF and everything from 0xC300 on still come from the device.
    Put(head, 0xC100, Slice(firmware, 0xC100, 0x200));
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, Sealed(head)));
}

// An image shorter than chip type 20's 0xC200: the bytes it does not reach
// outside the block keep the device's.
TEST(UpdateConfigAndFirmwareC000ExtTest, AShortImageLeavesNoByteUnfilled) {
    DfFlashWorld world(DfWorldOptions::Chip(20));
    const Bytes firmware = FirmwareBytes(0xB000, 9);
    ASSERT_EQ(Update20(world, 1, 1, firmware), 1);
    // The layers are laid in order: the device's bytes up to 0xC1FF, the image over 0-0xAFFF, the
    // block over 0xC000-0xC0FF. The device thus still shows at 0xB000-0xBFFF and 0xC100-0xC1FF,
    // and the CRC covers its part below 0xBFFC.
    Bytes head = Slice(world.old(), 0, 0xC200);
    Put(head, 0, firmware);
    Put(head, 0xC000, AsBytes(Block()));
    EXPECT_TRUE(world.flash() == ProgrammedOverBlock(world, Sealed(head)));
}

}  // namespace
