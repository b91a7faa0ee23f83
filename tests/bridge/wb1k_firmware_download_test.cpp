// The firmware download of chip type 25 on a simulated bridge: the loader
// and 1 KiB pieces from the ROM state, the bounded download to a running
// bridge, the read-backs, and the verified update with its configuration
// area at flash 0xD000, written with the firmware or alone.
#include "bridge/wb1k_firmware_download.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/device_buffer_commands.h"
#include "bridge/mfg_loaders.h"
#include "bridge/taskfile_commands.h"
#include "tests/bridge/firmware_bytes.h"
#include "tests/bridge/wb_test_world.h"

namespace {

using wb_test::Bytes;
using wb_test::kReadBuffer10;
using wb_test::kTaskFile;
using wb_test::kWriteBuffer10;
using wb_test::Pieces;
using wb_test::WbWorld;

// Drives the download, the read-backs and the verified update against simulated bridges and judges
// them by three things: the return value, the commands the bridge logged and what its flash holds
// afterwards. The fixture owns one firmware file, one configuration block and one earlier flash
// area, and supplies a bridge in the ROM state, a running one, or a fresh one for each table row.
// Where one test makes several calls and counts commands, it forgets the log in between, so the
// counts belong to the later call.
constexpr std::uint8_t kChip949 = 25;
constexpr std::uint32_t kImage = 0xC400;
constexpr std::uint32_t kArea = 0xD000;
// Fills a destination before a read-back, so that a byte left alone (0x5C) can be told from one
// that was cleared to zero.
constexpr std::uint8_t kUntouched = 0x5C;

// A firmware file with its configuration area at 0xC400 and more behind it.
Bytes Firmware() {
    return bridge_test::FirmwareBytes(0x10000, 3);
}
Bytes Loader() {
    Bytes loader(bridge::kQzr947LoaderBytes);
    EXPECT_EQ(bridge::LoadMfgImageQZR947(loader, 0, 0), bridge::kQzr947LoaderBytes);
    return loader;
}
bridge::ConfigBlock256 Block() {
    bridge::ConfigBlock256 block{};
    const Bytes bytes = bridge_test::FirmwareBytes(block.size(), 5);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}
Bytes Part(const Bytes& bytes, std::size_t at, std::size_t length) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// Members are built in the order they are declared, so firmware_, block_ and keptArea_ exist
// before worlds_, whose setup lambda reads keptArea_ through this. Keep worlds_ last.
class Wb1KDownload : public ::testing::Test {
  protected:
    WbWorld& rom() { return worlds_.rom(); }
    WbWorld& running() { return worlds_.running(); }
    WbWorld& fresh(bool romState) { return worlds_.fresh(romState); }
    // config and firmware are switches for the two parts: 1,1 writes both, 0,1 the firmware alone
    // and 1,0 the configuration area alone.
    int update(WbWorld& world, int romFlag, int config, int firmware, const Bytes& file) {
        return bridge::UpdateFirmwareWb1KVerified(world.path(), 0, kImage, romFlag, block_, config,
                                                  firmware, file);
    }
    // The area as the flash held it before, under the port's block.
    Bytes areaOver(const Bytes& area) {
        // The block replaces the front of the area and the bytes behind it stay as passed in. The
        // caller picks whose bytes those are: the file's when the firmware is written too, the old
        // flash's when it is not.
        Bytes expected = area;
        std::copy(block_.begin(), block_.end(), expected.begin());
        return expected;
    }

    Bytes firmware_ = Firmware();
    bridge::ConfigBlock256 block_ = Block();
    Bytes keptArea_ = bridge_test::FirmwareBytes(bridge::kWb1KConfigAreaBytes, 11);

    // Each world's configuration area holds keptArea_ before the test acts.
    wb_test::WbWorlds worlds_{kChip949,
                              [this](WbWorld& world) { world.setFlash(kArea, keptArea_); }};
};

TEST_F(Wb1KDownload, FromTheRomStateSendsItsLoaderThenKiBPieces) {
    ASSERT_EQ(bridge::DownloadFirmwareWb1K(rom().path(), 0, kImage, 1, firmware_), 1);
    EXPECT_TRUE(rom().commands(wb_test::kFirmwareInfo).empty()) << "one loader, no choice";
    const auto loaders = rom().commands(kWriteBuffer10, bridge::kWriteBufferLoader);
    ASSERT_EQ(loaders.size(), 1u);
    // Bytes 6 to 8 hold the length, high byte first: 00 C4 00 is 0xC400, the size of the loader.
    EXPECT_EQ(bridge_test::Cdb(loaders[0]), (Bytes{0x3B, 6, 0, 0, 0, 0, 0, 0xC4, 0, 0}));
    EXPECT_EQ(loaders[0].dataOut, Loader());
    EXPECT_EQ(rom().erases(), 1u);
    EXPECT_EQ(rom().world().clock().sleepCount(2000), 1u);
    EXPECT_EQ(rom().world().clock().sleepCount(500), 1u);
    // 0xC400 / 0x400 gives 49 pieces. The file is 0x10000 bytes long, so the image length argument
    // and not the file's size ends the download.
    EXPECT_EQ(rom().pieces(kWriteBuffer10, 14), Pieces(14, 0, kImage, 0x400));
    EXPECT_EQ(rom().flash(0, kImage), Part(firmware_, 0, kImage));
}

TEST_F(Wb1KDownload, ARunningBridgeTakesAtMostTheImage) {
    running().setFirmwareInfo(6, 2);  // level 2.0 makes no difference here
    running().setFirmwareInfo(7, 0);
    // Capacity 00 C4 00 read as 01 C4 00.
    auto larger = sim::FaultRule::On(kReadBuffer10).withByte(1, bridge::kReadBufferDescriptor);
    // The mask flips bit 0 of answer byte 1, the high byte of the capacity: 0x00C400 becomes
    // 0x01C400, more than the image, and the download must still stop at 0xC400.
    running().faults().add(larger.always().corrupt({1}, 0x01));
    ASSERT_EQ(bridge::DownloadFirmwareWb1K(running().path(), 0, kImage, 0, firmware_), 1);
    EXPECT_EQ(running().erases(), 0u);
    EXPECT_TRUE(running().commands(wb_test::kFirmwareInfo).empty());
    EXPECT_EQ(running().pieces(kWriteBuffer10, 14), Pieces(14, 0, kImage, 0x400));
    EXPECT_EQ(running().flash(0, kImage), Part(firmware_, 0, kImage));
}

TEST_F(Wb1KDownload, TheRomFlagOrTheLoaderFailingSendsNothing) {
    // The flag claims the ROM state but the bridge is running. The first command's answer shows
    // the mismatch, so the log holds that one command and nothing after it.
    EXPECT_EQ(bridge::DownloadFirmwareWb1K(running().path(), 0, kImage, 1, firmware_), 0);
    EXPECT_EQ(running().log().size(), 1u);
    EXPECT_EQ(bridge::DownloadFirmwareWb1K(rom().path(), 0, kImage, 0, firmware_), 0);
    EXPECT_EQ(rom().log().size(), 1u);
    for (Bytes loader : {Bytes{}, Bytes(kImage + 1, 1), Bytes(0x10000, 1)}) {
        rom().giveResource("QZR947_ROM0_MFG", loader);
        rom().world().forget();
        EXPECT_EQ(bridge::DownloadFirmwareWb1K(rom().path(), 0, kImage, 1, firmware_), 0);
        EXPECT_TRUE(rom().onlyReads()) << loader.size();
    }
    EXPECT_EQ(bridge::DownloadFirmwareWb1K(rom().path(), 0, kImage, 1, {}), 0);
}

TEST_F(Wb1KDownload, ReadBacksTakeTheSmallerOfLengthAndCapacity) {
    ASSERT_EQ(bridge::DownloadFirmwareWb1K(running().path(), 0, kImage, 0, firmware_), 1);
    running().world().forget();
    Bytes back(0x10000, kUntouched);
    ASSERT_EQ(bridge::ReadBackFirmwareWb1K(running().path(), 0, back.data(), 0x10000), 1);
    EXPECT_EQ(running().pieces(kReadBuffer10, 1), Pieces(1, 0, kImage, 0x400));
    EXPECT_EQ(Part(back, 0, kImage), Part(firmware_, 0, kImage));
    // The destination is cleared beyond the last piece as well: its final 0x3C00 bytes turn from
    // 0x5C to 0.
    EXPECT_EQ(Part(back, kImage, 0x10000 - kImage), Bytes(0x10000 - kImage, 0));

    running().world().forget();
    // 0x600 is no multiple of the piece size, so the expected reads are 0x400 and then 0x200
    // bytes, both from buffer 1.
    ASSERT_EQ(bridge::ReadBackBank1_1K(running().path(), 0, back.data(), 0x600), 1);
    EXPECT_EQ(running().pieces(kReadBuffer10, 1), Pieces(1, 1, 0x600, 0x400));

    Bytes kept(0x400, kUntouched);
    EXPECT_EQ(bridge::ReadBackFirmwareWb1K(rom().path(), 0, kept.data(), 0x400), 0);
    EXPECT_EQ(bridge::ReadBackBank1_1K(rom().path(), 0, kept.data(), 0x400), 0);
    EXPECT_EQ(kept, Bytes(0x400, kUntouched));
}

TEST_F(Wb1KDownload, FirmwareWithConfigurationWritesTheFilesAreaUnderTheBlock) {
    ASSERT_EQ(update(rom(), 1, 1, 1, firmware_), 1);
    EXPECT_EQ(rom().flash(0, kImage), Part(firmware_, 0, kImage));
    EXPECT_EQ(rom().flash(kArea, 0x200), areaOver(Part(firmware_, 0xC400, 0x200)));
    const auto writes = rom().commands(kTaskFile, bridge::kEraseSector);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].cdb[11], wb_test::kFlashWrite);
    EXPECT_EQ(writes[0].dataOut.size(), 0x200u);
}

TEST_F(Wb1KDownload, FirmwareAloneLeavesTheArea) {
    ASSERT_EQ(update(running(), 0, 0, 1, firmware_), 1);
    EXPECT_EQ(running().flash(kArea, 0x200), keptArea_);
    EXPECT_TRUE(running().commands(kTaskFile).empty());
}

TEST_F(Wb1KDownload, AFileWithoutItsWholeAreaIsRefusedWithTheConfiguration) {
    // The area ends at 0xC400 + 0x200 = 0xC600 in the file, so this cut lacks its last byte.
    const Bytes cut = Part(firmware_, 0, 0xC5FF);
    EXPECT_EQ(update(running(), 0, 1, 1, cut), 0);
    EXPECT_TRUE(running().log().empty());
    EXPECT_EQ(update(running(), 0, 0, 1, cut), 1) << "the firmware alone needs no area";
    EXPECT_EQ(update(running(), 0, 0, 1, Part(firmware_, 0, kImage - 1)), 0);
}

TEST_F(Wb1KDownload, TheCompareRetriesAndLeavesTheHeaderOut) {
    struct Case {
        const char* what;
        std::uint32_t piece;   // the flipped read-back piece, counted from 1
        std::uint32_t offset;  // in the piece
        std::uint32_t times;   // 0: always
        int result;
        std::size_t tries;
    };
    // Piece 2 at offset 0x10 is image byte 0x410, which is compared, while piece 1 at 0x300 lies
    // in the header and is not. A single flip costs one try and the second succeeds; a lasting one
    // uses up three tries and the update returns 0.
    const Case cases[] = {
        {"a difference fails one try", 2, 0x10, 1, 1, 2},
        {"the header is not compared", 1, 0x300, 1, 1, 1},
        {"three differing tries", 2, 0x10, 0, 0, 3},
    };
    for (const Case& c : cases) {
        WbWorld& world = fresh(false);
        auto flip = sim::FaultRule::On(kReadBuffer10).withByte(1, 1).nth(c.piece);
        flip.corrupt({c.offset}, 0x01);
        c.times == 0 ? flip.always() : flip.forTimes(c.times);
        world.faults().add(flip);
        EXPECT_EQ(update(world, 0, 0, 1, firmware_), c.result) << c.what;
        // Each try sends the whole image again, 49 pieces, so two tries make 98 and three make
        // 147.
        EXPECT_EQ(world.pieces(kWriteBuffer10, 14).size(), c.tries * (kImage / 0x400)) << c.what;
    }
}

TEST_F(Wb1KDownload, ConfigurationOnlyKeepsTheFlashsSecondHalf) {
    ASSERT_EQ(update(running(), 0, 1, 0, firmware_), 1);
    EXPECT_EQ(running().flash(kArea, 0x200), areaOver(keptArea_));
    EXPECT_TRUE(running().commands(kWriteBuffer10).empty());
}

TEST_F(Wb1KDownload, ConfigurationOnlyFailsWithoutWritingWhereItMust) {
    EXPECT_EQ(update(rom(), 1, 1, 0, firmware_), 0) << "the ROM flag set";
    EXPECT_TRUE(rom().log().empty());

    struct Case {
        const char* what;
        sim::FaultRule rule;
        // False where the write has already gone out, since the check then comes too late to keep
        // the old area.
        bool areaKept;
    };
    auto readFails = sim::FaultRule::On(kTaskFile).withByte(11, wb_test::kFlashRead);
    auto writeFails = sim::FaultRule::On(kTaskFile).withByte(11, wb_test::kFlashWrite);
    // The first flash read fetches the area before the write and the second checks it afterwards,
    // so nth(2) spoils the check alone.
    auto checkDiffers = sim::FaultRule::On(kTaskFile).withByte(11, wb_test::kFlashRead).nth(2);
    // 0x180 lies behind the block, in the half taken over from the flash, so the check has to
    // cover more than the block to notice it.
    checkDiffers.corrupt({0x180}, 0x01);
    const Case cases[] = {
        {"the area cannot be read", readFails, true},
        {"the flash write fails", writeFails, true},
        {"the area reads back different", checkDiffers, false},
    };
    for (const Case& c : cases) {
        WbWorld& world = fresh(false);
        world.setFlash(kArea, keptArea_);
        world.faults().add(c.rule);
        EXPECT_EQ(update(world, 0, 1, 0, firmware_), 0) << c.what;
        if (c.areaKept) {
            EXPECT_EQ(world.flash(kArea, 0x200), keptArea_) << c.what;
        }
        EXPECT_TRUE(world.commands(kWriteBuffer10).empty()) << c.what;
    }
}

}  // namespace
