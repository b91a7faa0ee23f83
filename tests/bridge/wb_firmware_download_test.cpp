// The firmware download of chip types 21-24 on a simulated bridge: the
// buffer commands' CDBs, the download from the ROM state (loader, erase,
// pieces, three tries) and to a running bridge, the read-backs and the
// verified update, each with the bridge's answers failing where it matters.
#include "bridge/wb_firmware_download.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/device_buffer_commands.h"
#include "bridge/mfg_loaders.h"
#include "tests/bridge/firmware_bytes.h"
#include "tests/bridge/wb_test_world.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

using wb_test::Bytes;
using wb_test::kReadBuffer10;
using wb_test::kWriteBuffer10;
using wb_test::Pieces;
using wb_test::WbWorld;

// Works from the bottom up: the CDB bytes of the buffer commands, the two download paths, the
// read-backs, the verified update, and then helpers that need no bridge. A download first reads
// the buffer descriptor and compares the bridge's state with the caller's ROM flag. From the ROM
// state it sends a loader and then makes up to three tries of erase, descriptor read and pieces,
// while a running bridge gets the pieces of the image. Faults are placed by counting matching
// commands, so a change in the number or order of commands moves the point where they strike.
constexpr std::uint8_t kChip921 = 21;
constexpr std::uint32_t kImageBytes = 0x40000;
constexpr std::uint32_t kBank = 0x20000;
constexpr std::uint8_t kUntouched = 0x5C;

Bytes Image() {
    return fwmaker::MakeImage256K("921", false);
}
Bytes ConfigBlock() {
    return bridge_test::FirmwareBytes(bridge::kDownloadConfigBlockBytes, 9);
}

// The XOR that turns one byte of an answer into another.
std::uint8_t Turning(std::uint8_t from, std::uint8_t to) {
    // 0x04 ^ 0x03 is 0x07, the mask that makes an answer read 0x03 where the bridge says 0x04.
    // from must be the byte the bridge really sends, or the altered answer will not be to.
    return static_cast<std::uint8_t>(from ^ to);
}

// Descriptor reads (3C 03) of buffer 0 from the nth on, answered with byte
// at offset turned from one value into another.
sim::FaultRule DescriptorAnswer(std::uint32_t nth, std::uint32_t offset, std::uint8_t from,
                                std::uint8_t to) {
    auto rule =
        sim::FaultRule::On(kReadBuffer10).withByte(1, bridge::kReadBufferDescriptor).nth(nth);
    rule.always().corrupt({offset}, Turning(from, to));
    return rule;
}

class WbDownload : public ::testing::Test {
  protected:
    // Selector 0 takes the last argument as the image to send. The empty argument before config_
    // is the work image, which selector 1 names instead.
    int downloadFromRom() {
        return bridge::DownloadFirmwareWb(rom().path(), 0, kImageBytes, 1, 0, {}, config_, image_);
    }
    int downloadRunning() {
        return bridge::DownloadFirmwareWb(running().path(), 0, kImageBytes, 0, 0, {}, config_,
                                          image_);
    }
    // The two info bytes choose the loader: variant 1 with 'a' gives QZR921_ROM1_MFG and variant 0
    // with 'b' gives QZR922_ROM0_MFG, while pairs such as 0 with 'c' or 2 with 'a' have none. Set
    // them before a download from the ROM state.
    void setLoaderInfo(WbWorld& world, std::uint8_t variant, std::uint8_t letter) {
        world.setFirmwareInfo(records::kFirmwareInfoRomVariant, variant);
        world.setFirmwareInfo(records::kFirmwareInfoModelLetter, letter);
    }

    WbWorld& rom() { return worlds_.rom(); }
    WbWorld& running() { return worlds_.running(); }
    WbWorld& fresh(bool romState) { return worlds_.fresh(romState); }

    Bytes image_ = Image();
    Bytes config_ = ConfigBlock();

    wb_test::WbWorlds worlds_{kChip921};
};

TEST_F(WbDownload, BufferCommandsCarryTheirByteMaps) {
    bridge::BufferDescriptor descriptor;
    ASSERT_EQ(bridge::ReadBufferDescriptor(running().path(), 0, descriptor), 1);
    EXPECT_EQ(descriptor.offsetBoundary, 0x0C);
    EXPECT_EQ(descriptor.capacity, 0x046000u) << "capacity bytes 04 60 00";
    Bytes bytes(0x800);
    std::uint32_t moved = 0;
    ASSERT_EQ(bridge::ReadDeviceBuffer(running().path(), 1, 1, 0x1000, bytes.data(), 0x800, &moved),
              1);
    EXPECT_EQ(moved, 0x800u);
    // Mode 15 is called with a nonzero buffer, offset and length, so the zeros expected in its CDB
    // show that the function drops them.
    EXPECT_EQ(bridge::WriteDeviceBuffer(running().path(), 7, 15, bytes.data(), 0x1234, 0x800), 1);

    const auto log = running().log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(bridge_test::Cdb(log[0]), (Bytes{0x3C, 3, 0, 0, 0, 0, 0, 0, 4, 0}));
    // Offset and length take three bytes each, high byte first: 0x1000 becomes 00 10 00 in bytes 3
    // to 5, and 0x800 becomes 00 08 00 in bytes 6 to 8.
    EXPECT_EQ(bridge_test::Cdb(log[1]), (Bytes{0x3C, 1, 1, 0, 0x10, 0, 0, 0x08, 0, 0}));
    EXPECT_EQ(bridge_test::Cdb(log[2]), (Bytes{0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "activation carries no buffer, offset or length";
    EXPECT_TRUE(log[2].dataOut.empty());
}

TEST_F(WbDownload, FieldsBeyond24BitsAreRefusedUnsent) {
    Bytes bytes(16);
    // 0x1000000 is one more than three bytes can hold. Cut to 24 bits it would turn into offset 0
    // and reach the wrong place, so both calls return 0 instead.
    EXPECT_EQ(
        bridge::ReadDeviceBuffer(running().path(), 1, 0, 0x1000000, bytes.data(), 16, nullptr), 0);
    EXPECT_EQ(bridge::WriteDeviceBuffer(running().path(), 0, 14, bytes.data(), 0x1000000, 16), 0);
    EXPECT_TRUE(running().log().empty());
}

TEST_F(WbDownload, FromTheRomStateSendsLoaderThenImageAndConfigBlock) {
    setLoaderInfo(rom(), 1, 'a');
    ASSERT_EQ(downloadFromRom(), 1);

    const auto loaders = rom().commands(kWriteBuffer10, bridge::kWriteBufferLoader);
    ASSERT_EQ(loaders.size(), 1u);
    EXPECT_EQ(bridge_test::Cdb(loaders[0]), (Bytes{0x3B, 6, 0, 0, 0, 0, 0x01, 0, 0, 0}));
    EXPECT_EQ(loaders[0].dataOut, fwmaker::MakeMfgLoader(bridge::kMfgLoaders[2]))
        << "QZR921_ROM1_MFG";
    EXPECT_EQ(rom().erases(), 1u);
    // More is sent than the image: 0x40000 bytes of image, zeros up to 0x45000, then the
    // 0x1000-byte block, which ends at 0x46000. That makes 70 pieces.
    EXPECT_EQ(rom().pieces(kWriteBuffer10, bridge::kWriteBufferDeferred),
              Pieces(14, 0, 0x46000, 0x1000));
    EXPECT_EQ(rom().flash(0, kImageBytes), image_);
    EXPECT_EQ(rom().flash(0x40000, 0x5000), Bytes(0x5000, 0)) << "zeros between image and block";
    EXPECT_EQ(rom().flash(0x45000, 0x1000), config_);
    EXPECT_EQ(rom().world().clock().sleepCount(100), 1u) << "the loader settles";
}

TEST_F(WbDownload, TheRomFlagMustMatchTheDescriptorBeforeAnythingIsSent) {
    EXPECT_EQ(
        bridge::DownloadFirmwareWb(running().path(), 0, kImageBytes, 1, 0, {}, config_, image_), 0);
    EXPECT_EQ(running().log().size(), 1u) << "only the descriptor was read";
    EXPECT_EQ(bridge::DownloadFirmwareWb(rom().path(), 0, kImageBytes, 0, 0, {}, config_, image_),
              0);
    EXPECT_EQ(rom().log().size(), 1u);
}

TEST_F(WbDownload, NoLoaderForTheFirmwareInfoSendsNothing) {
    struct Case {
        std::uint8_t variant;
        std::uint8_t letter;
    };
    for (const Case c : {Case{0, 'c'}, Case{2, 'a'}, Case{1, 'd'}}) {
        setLoaderInfo(rom(), c.variant, c.letter);
        rom().world().forget();
        EXPECT_EQ(downloadFromRom(), 0) << int{c.variant} << c.letter;
        EXPECT_TRUE(rom().onlyReads());
    }
}

TEST_F(WbDownload, AMissingOrMisSizedLoaderSendsNothing) {
    setLoaderInfo(rom(), 0, 'b');
    // The loader for these chips is 0x10000 bytes. An empty one, one that is a byte too long, and
    // one of 0xC400 bytes, the size chip type 25 takes, are refused before the bridge is written
    // to.
    for (Bytes loader : {Bytes{}, Bytes(0x10001, 1), Bytes(0xC400, 1)}) {
        rom().giveResource("QZR922_ROM0_MFG", loader);
        rom().world().forget();
        EXPECT_EQ(downloadFromRom(), 0) << loader.size();
        EXPECT_TRUE(rom().onlyReads());
    }
}

TEST_F(WbDownload, AFailedPieceStartsTheNextTryFromTheErase) {
    setLoaderInfo(rom(), 0, 'a');
    rom().faults().add(sim::FaultRule::On(kWriteBuffer10).withByte(1, 14).nth(5));
    ASSERT_EQ(downloadFromRom(), 1);
    EXPECT_EQ(rom().erases(), 2u);
    EXPECT_EQ(rom().commands(kReadBuffer10, 3).size(), 3u) << "ROM state, then once per try";
    auto pieces = rom().pieces(kWriteBuffer10, 14);
    // Five pieces come from the broken try and 70 from the full one. The five are then removed, so
    // that the rest can be compared as one complete sequence.
    ASSERT_EQ(pieces.size(), 5u + 70u);
    pieces.erase(pieces.begin(), pieces.begin() + 5);
    EXPECT_EQ(pieces, Pieces(14, 0, 0x46000, 0x1000)) << "the whole buffer again from 0";
    EXPECT_EQ(rom().flash(0, kImageBytes), image_);
}

TEST_F(WbDownload, TheRomPathGivesUpAsItsBridgeFails) {
    struct Case {
        const char* what;
        sim::FaultRule rule;
        std::size_t erases;
        std::size_t pieces;
    };
    auto piecesFail = sim::FaultRule::On(kWriteBuffer10).withByte(1, 14);
    piecesFail.always();
    auto neverAnswers = sim::FaultRule::On(kWriteBuffer10).withByte(1, 14);
    neverAnswers.always().slow(200000);
    // The first descriptor read must stay true, or the ROM flag check would end the call, so the
    // descriptor faults start at the second, which follows the erase. A bridge still in the ROM
    // state, a capacity of 0x36000 (below 0x46000) or a refused erase ends the download at once.
    // Refused or unanswered pieces use up all three tries, each ending at its first piece. The
    // loader goes out before the erase, hence 0 erases when it is refused.
    const Case cases[] = {
        {"stays in the ROM state", DescriptorAnswer(2, 0, 0x0C, 0xFF), 1, 0},
        {"capacity below the configuration block's end", DescriptorAnswer(2, 1, 0x04, 0x03), 1, 0},
        {"erase refused", sim::FaultRule::On(wb_test::kTaskFile).withByte(1, 3), 1, 0},
        {"loader refused", sim::FaultRule::On(kWriteBuffer10).withByte(1, 6), 0, 0},
        {"every piece refused", piecesFail, 3, 3},
        {"pieces never answered", neverAnswers, 3, 3},
    };
    for (const Case& c : cases) {
        WbWorld& world = fresh(true);
        setLoaderInfo(world, 1, 'e');
        world.faults().add(c.rule);
        EXPECT_EQ(
            bridge::DownloadFirmwareWb(world.path(), 0, kImageBytes, 1, 0, {}, config_, image_), 0)
            << c.what;
        EXPECT_EQ(world.erases(), c.erases) << c.what;
        EXPECT_EQ(world.pieces(kWriteBuffer10, 14).size(), c.pieces) << c.what;
    }
}

TEST_F(WbDownload, BadInputIsRefusedBeforeAnyCommand) {
    const Bytes shortBlock(100, 1);
    // The work image is filled here, so the refusal shows that selector 0 does not fall back to
    // it.
    EXPECT_EQ(bridge::DownloadFirmwareWb(rom().path(), 0, kImageBytes, 1, 0, image_, config_, {}),
              0)
        << "selector 0 names the firmware image, which is empty";
    EXPECT_EQ(bridge::DownloadFirmwareWb(rom().path(), 0, 0, 1, 0, {}, config_, image_), 0);
    EXPECT_EQ(
        bridge::DownloadFirmwareWb(rom().path(), 0, kImageBytes, 1, 0, {}, shortBlock, image_), 0);
    EXPECT_TRUE(rom().log().empty());
}

TEST_F(WbDownload, ToARunningBridgeSendsTheImageOnly) {
    ASSERT_EQ(downloadRunning(), 1);
    EXPECT_EQ(running().erases(), 0u);
    // 0x40000 / 0x1000 is 64 pieces. The configuration block is passed in but not sent, although
    // the capacity would have room for it.
    EXPECT_EQ(running().pieces(kWriteBuffer10, 14), Pieces(14, 0, kImageBytes, 0x1000))
        << "capacity 0x46000, at most the image";
    EXPECT_EQ(running().flash(0, kImageBytes), image_);
}

TEST_F(WbDownload, LevelTwoFirmwareIsErasedFirst) {
    // Info bytes 6 and 7 give the level, here 2.0. At that level a running bridge is erased before
    // the pieces, unlike in the test above.
    running().setFirmwareInfo(6, 2);
    running().setFirmwareInfo(7, 0);
    ASSERT_EQ(downloadRunning(), 1);
    EXPECT_EQ(running().erases(), 1u);
    EXPECT_EQ(running().flash(0, kImageBytes), image_);
}

TEST_F(WbDownload, ACapacityOffThePieceSizeEndsWithAShortPiece) {
    // 04 60 00 read as 03 67 00: 0x36700 rounds up to 0x36800.
    auto rule = sim::FaultRule::On(kReadBuffer10).withByte(1, bridge::kReadBufferDescriptor);
    running().faults().add(rule.always().corrupt({1, 2}, 0x07));
    ASSERT_EQ(downloadRunning(), 1);
    EXPECT_EQ(running().pieces(kWriteBuffer10, 14), Pieces(14, 0, 0x36800, 0x1000));
}

TEST_F(WbDownload, ReadBackTakesTheSmallerOfLengthAndCapacity) {
    ASSERT_EQ(downloadRunning(), 1);
    running().setFirmwareInfo(6, 2);  // level 2.0 reads no more than asked either
    running().setFirmwareInfo(7, 0);
    for (const std::uint32_t length : {kImageBytes, 0x1800u, 0x1000u}) {
        running().world().forget();
        Bytes back(length, kUntouched);
        ASSERT_EQ(bridge::ReadBackFirmwareWb(running().path(), 0, back.data(), length), 1);
        EXPECT_EQ(back, Bytes(image_.begin(), image_.begin() + length));
        EXPECT_EQ(running().pieces(kReadBuffer10, 1), Pieces(1, 0, length, 0x1000)) << length;
    }
}

TEST_F(WbDownload, ReadBackOfABridgeInTheRomStateLeavesTheDestination) {
    Bytes back(0x1000, kUntouched);
    EXPECT_EQ(bridge::ReadBackFirmwareWb(rom().path(), 0, back.data(), 0x1000), 0);
    EXPECT_EQ(bridge::ReadBackBank1(rom().path(), 0, back.data(), 0x1000), 0);
    EXPECT_EQ(bridge::ReadBackDualBank(rom().path(), 0, back.data(), 0x1000, 0), 0);
    EXPECT_EQ(back, Bytes(0x1000, kUntouched));
}

TEST_F(WbDownload, ReadBackBank1ReadsBufferOneUpToItsCapacity) {
    Bytes back(kImageBytes, kUntouched);
    ASSERT_EQ(bridge::ReadBackBank1(running().path(), 0, back.data(), kImageBytes), 1);
    EXPECT_EQ(running().pieces(kReadBuffer10, 1), Pieces(1, 1, kBank, 0x1000));
    EXPECT_EQ(Bytes(back.begin() + kBank, back.end()), Bytes(kBank, 0)) << "nothing read there";
}

TEST_F(WbDownload, ReadBackDualBankOrdersTheBuffersByTheCloneMark) {
    for (const int clone : {1, 0}) {
        running().world().forget();
        Bytes back(kImageBytes, kUntouched);
        ASSERT_EQ(bridge::ReadBackDualBank(running().path(), 0, back.data(), kImageBytes, clone),
                  1);
        // With the mark set, buffer 0 is read before buffer 1; without it, buffer 1 comes before
        // buffer 0.
        const std::uint8_t first = clone ? 0 : 1;
        auto expected = Pieces(1, first, kBank, 0x1000);
        const auto second = Pieces(1, static_cast<std::uint8_t>(1 - first), kBank, 0x1000);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(running().pieces(kReadBuffer10, 1), expected) << clone;
        const auto descriptors = running().commands(kReadBuffer10, 3);
        ASSERT_EQ(descriptors.size(), 2u);
        EXPECT_EQ(descriptors[0].cdb[2], first);
    }
}

TEST_F(WbDownload, ReadBackDualBankStopsAfterAFailedFirstBank) {
    // The third piece fails, so at most 0x2000 bytes have arrived. The rest of the destination
    // must read zero and not 0x5C: it is cleared even though the call fails.
    running().faults().add(sim::FaultRule::On(kReadBuffer10).withByte(1, 1).nth(3));
    Bytes back(kImageBytes, kUntouched);
    EXPECT_EQ(bridge::ReadBackDualBank(running().path(), 0, back.data(), kImageBytes, 0), 0);
    EXPECT_EQ(running().commands(kReadBuffer10, 3).size(), 1u) << "the second buffer not asked";
    EXPECT_EQ(Bytes(back.begin() + 0x2000, back.end()), Bytes(kImageBytes - 0x2000, 0));
}

// Read-back pieces (3C 01) from the nth on, answered with their byte at
// offset within the piece flipped.
sim::FaultRule ReadBackFlip(std::uint32_t nth, std::uint32_t times, std::uint32_t offset) {
    auto rule = sim::FaultRule::On(kReadBuffer10).withByte(1, 1).nth(nth);
    rule.forTimes(times).corrupt({offset}, 0x01);
    return rule;
}

TEST_F(WbDownload, VerifiedUpdateComparesWhatTheFlagSays) {
    struct Case {
        const char* what;
        int romFlag;
        std::uint32_t piece;   // the read-back piece flipped, counted from 1
        std::uint32_t offset;  // in the piece
        std::uint32_t times;
        int result;
        std::size_t downloads;  // tries that sent pieces
    };
    // 32 pieces make a bank, so piece 33 starts at 0x20000: its offset 0x10 is byte 0x20010, and
    // 0x300 lies in bank 2's header. On a running bridge a single difference in bank 1 is made
    // good by a second try. With the ROM flag, a single difference in bank 2 ends the update with
    // 0 after one download, although the fault strikes just once.
    const Case cases[] = {
        {"a difference in bank 1 fails once", 0, 2, 0x10, 1, 1, 2},
        {"bank 2 is not compared without the ROM flag", 0, 33, 0x10, 0, 1, 1},
        {"a bank 1 header is never compared", 0, 1, 0x300, 1, 1, 1},
        {"every try differs", 0, 1, 0x10, 0, 0, 3},
        {"with the ROM flag bank 2 is compared", 1, 33, 0x10, 1, 0, 1},
        {"a bank 2 header is never compared", 1, 33, 0x300, 1, 1, 1},
    };
    for (const Case& c : cases) {
        WbWorld& world = fresh(c.romFlag == 1);
        setLoaderInfo(world, 1, 'b');
        auto flip = ReadBackFlip(c.piece, c.times, c.offset);
        if (c.times == 0) {
            // In the table 0 stands for a fault that does not wear off, so always() takes the
            // place of the forTimes(0) set in ReadBackFlip.
            flip.always();
        }
        world.faults().add(flip);
        EXPECT_EQ(bridge::UpdateFirmwareWbVerified(world.path(), 0, kImageBytes, c.romFlag, 0, {},
                                                   config_, image_),
                  c.result)
            << c.what;
        const std::size_t perTry = c.romFlag ? 0x46000 / 0x1000 : kImageBytes / 0x1000;
        EXPECT_EQ(world.pieces(kWriteBuffer10, 14).size(), c.downloads * perTry) << c.what;
    }
}

TEST_F(WbDownload, VerifiedUpdateSendsTheWorkImageForSelectorOne) {
    Bytes work = image_;
    bridge::MirrorBank1(bridge::Image256K(work.data(), kImageBytes));
    // The overwrite comes after the mirroring and touches bank 1 alone, so mirroring the work
    // image once more on its way to the bridge would show in the flash.
    std::fill(work.begin() + 0x1000, work.begin() + 0x2000, 0x77);
    ASSERT_EQ(bridge::UpdateFirmwareWbVerified(running().path(), 0, kImageBytes, 0, 1, work,
                                               config_, image_),
              1);
    EXPECT_EQ(running().flash(0, kImageBytes), work);
}

TEST(MirrorBank1, CopiesBankOneOverBankTwo) {
    Bytes image = bridge_test::FirmwareBytes(kImageBytes, 3);
    Bytes expected = image;
    std::copy_n(image.begin(), kBank, expected.begin() + kBank);
    bridge::MirrorBank1(bridge::Image256K(image.data(), kImageBytes));
    EXPECT_EQ(image, expected);
}

TEST(MatchesOutsideBankHeaders, LeavesOutExactlyTheHeaders) {
    const Bytes image = bridge_test::FirmwareBytes(kImageBytes, 4);
    struct Case {
        std::size_t at;
        bool matches;
    };
    // Each bank's header runs from 0x200 to 0x3FF within the bank, which puts the second at
    // 0x20200 to 0x203FF. The rows take the bytes on both sides of each edge, one inside each
    // header, and the last byte of the image.
    const Case cases[] = {{0x1FF, false},  {0x200, true},    {0x300, true},   {0x3FF, true},
                          {0x400, false},  {0x201FF, false}, {0x20200, true}, {0x20300, true},
                          {0x203FF, true}, {0x20400, false}, {0x3FFFF, false}};
    for (const Case& c : cases) {
        Bytes back = image;
        back[c.at] ^= 0x80;
        EXPECT_EQ(bridge::MatchesOutsideBankHeaders(image, back, kImageBytes), c.matches) << c.at;
    }
    // The 0x100 bytes given agree with the image, but a read-back shorter than the length asked
    // for does not count as a match.
    EXPECT_FALSE(bridge::MatchesOutsideBankHeaders(image, {image.data(), 0x100}, 0x200));
}

TEST(DownloadCount, RoundsUpTo512AndStopsAtTheLimit) {
    EXPECT_EQ(bridge::DownloadCount(0x46000, 0x40000), 0x40000u);
    // 0x36701 is a little over 435.5 units of 512, so it goes up to 436 units, 0x36800.
    EXPECT_EQ(bridge::DownloadCount(0x36701, 0x40000), 0x36800u);
    EXPECT_EQ(bridge::DownloadCount(0x200, 0x40000), 0x200u);
    EXPECT_EQ(bridge::DownloadCount(0, 0x40000), 0u);
    // Rounding 0xFFFFFF up gives 0x1000000, which needs more than 24 bits, and the limit then
    // brings it down to 0xC400.
    EXPECT_EQ(bridge::DownloadCount(0xFFFFFF, 0xC400), 0xC400u);
}

}  // namespace
