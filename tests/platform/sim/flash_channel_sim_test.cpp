// The emulator's flash channel, standard SCSI commands and register knobs,
// driven with raw CDBs: the behaviour the station's commands rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/sim/bridge_registers.h"
#include "platform/sim/flash_makers.h"
#include "platform/sim/parallel_flash.h"
#include "platform/sim/world_loader.h"
#include "sim_world_fixture.h"
#include "tests/support/temporary_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::DataDirection;

// The text ends inside the section of b1, so keys appended by WorldWith belong to that bridge.
constexpr const char* kOneBridge =
    "[root r1]\nKind=root_hub30\nPorts=2\n"
    "[bridge b1]\nAttach=r1:1\n";

// An ATA master unless the keys name another drive.
std::string WorldWith(const std::string& keys) {
    // A plain text search: the default drive is left out as soon as MasterType occurs anywhere in
    // the keys.
    const bool drive = keys.find("MasterType") != std::string::npos;
    return std::string(kOneBridge) + (drive ? "" : "MasterType=ATA\n") + keys;
}

// A parse error is recorded and a default bridge returned, so the caller's own checks still run
// and the missing spec is never dereferenced.
sim::BridgeSpec LoadBridge(const std::string& keys) {
    const auto result = sim::ParseWorld(WorldWith(keys));
    EXPECT_TRUE(result.ok()) << result.error;
    return result.ok() ? result.spec->bridges.at(0) : sim::BridgeSpec{};
}

std::string LoadError(const std::string& keys) {
    return sim::ParseWorld(WorldWith(keys)).error;
}

// Puts FF 04 in front and pads with zeros to 12 bytes: {0x12} becomes FF 04 12 and nine zeros.
// There is room for ten bytes, and resize would silently cut off more.
Bytes FlashChannel(std::initializer_list<std::uint8_t> bytes) {
    Bytes cdb = {0xFF, 0x04};
    cdb.insert(cdb.end(), bytes);
    cdb.resize(12, 0);
    return cdb;
}

TEST(FlashMakersTest, TheTableIsConsistent) {
    std::set<std::string> names;
    std::set<std::uint8_t> jedecMakers;
    for (const auto& maker : sim::FlashMakers()) {
        SCOPED_TRACE(std::string(maker.name));
        EXPECT_TRUE(names.insert(std::string(maker.name)).second) << "names are unique";
        // Subtracting one flips the lowest set bit and the bits below it, so the AND is zero when
        // a single bit is set: 0x80000 & 0x7FFFF = 0. A size of 0 would pass too; the lower bound
        // on the next line rules that out.
        EXPECT_EQ(maker.size & (maker.size - 1), 0u) << "sizes are powers of two";
        EXPECT_GE(maker.size, sim::NorFlash::kSectorBytes);
        EXPECT_LE(maker.firmwareCode, 12) << "flash types 2 to 14 as the firmware counts";
        // 0x7F is the JEDEC continuation code, which several makers share as their first byte, so
        // it can't identify one.
        if (maker.answersJedec && maker.jedecId[0] != 0x7F) {
            EXPECT_TRUE(jedecMakers.insert(maker.jedecId[0]).second)
                << "a JEDEC maker byte names one maker";
        }
        // Compares addresses: a lookup by name has to give the table's own entry, not another that
        // answers to the same name.
        EXPECT_EQ(sim::FindFlashMaker(maker.name), &maker);
    }
    EXPECT_EQ(sim::FindFlashMaker("winbond"), sim::FindFlashMaker("WINBOND"));
    EXPECT_EQ(sim::FindFlashMaker("Foo"), nullptr);
}

TEST(FlashMakersTest, OlderPartsLeaveTheJedecQueryToTheIdleBus) {
    const auto* res = sim::FindFlashMaker("ST-RES");
    ASSERT_NE(res, nullptr);
    const std::array<std::uint8_t, 3> jedec = {0x20, 0x20, 0x13};
    // The part is in the table as one that does not answer 0x9F, so the bus idles at FF even
    // though a JEDEC number is passed in.
    EXPECT_EQ(sim::IdentificationByte(res, jedec, 0x9F, 0), 0xFF);
    EXPECT_EQ(sim::IdentificationByte(res, jedec, 0xAB, 2), 0xFF) << "still clocking dummies";
    // The last argument counts answer bytes from 0. For 0xAB, bytes 0 to 2 are dummies and the
    // signature starts at byte 3.
    EXPECT_EQ(sim::IdentificationByte(res, jedec, 0xAB, 3), 0x05);
    // A part the table does not know answers the JEDEC query the world gives it.
    EXPECT_EQ(sim::IdentificationByte(nullptr, jedec, 0x9F, 1), 0x20);
    // Without a table entry only the JEDEC query has an answer; 0x90 finds the idle bus.
    EXPECT_EQ(sim::IdentificationByte(nullptr, jedec, 0x90, 3), 0xFF);
}

TEST(ParallelFlashTest, ActsOnlyOnTheUnlockOfItsType) {
    sim::ParallelFlash type1(1);
    // Three addresses, low byte first, then the three data bytes written to them: AA to 0x0555, 55
    // to 0x02AA and A0 to 0x0555. The second sequence uses 0x5555, 0x2AAA and 0x5555 instead, and
    // a type 1 part ignores it.
    const Bytes unlock0555 = {0x55, 0x05, 0xAA, 0x02, 0x55, 0x05, 0xAA, 0x55, 0xA0};
    const Bytes unlock5555 = {0x55, 0x55, 0xAA, 0x2A, 0x55, 0x55, 0xAA, 0x55, 0xA0};
    const Bytes data = {0x0F, 0xF0, 0x00};
    EXPECT_FALSE(type1.program(unlock5555, data, 0));
    EXPECT_TRUE(type1.program(unlock0555, data, 0));
    EXPECT_TRUE(type1.program(unlock0555, Bytes{0x3C, 0x3C, 0xFF}, 0));
    Bytes back(4);
    type1.read(0, back);
    // Programming can only clear bits, so the second pass is ANDed with the first: 0F & 3C = 0C,
    // F0 & 3C = 30, and 00 stays 00 under FF. The fourth byte was never programmed and reads FF.
    EXPECT_EQ(back, (Bytes{0x0C, 0x30, 0x00, 0xFF}));

    // Programming takes 20 us a byte, a chip erase the time it is given.
    sim::ParallelFlash type2(2);
    // 1000 bytes at 20 us each take 20 ms, so the part is busy at 19 and ready at 20.
    EXPECT_TRUE(type2.program(unlock5555, Bytes(1000, 0x00), 0));
    EXPECT_TRUE(type2.busy(19));
    EXPECT_FALSE(type2.busy(20));
}

class FlashChannelSimTest : public sim_test::SimWorldTest {
  protected:
    // Empty so that no world starts by itself: each test calls StartWith first, some of them
    // several times.
    void SetUp() override {}
    // Files the keys name (FlashImage) are taken from files_.
    void StartWith(const std::string& keys) {
        const auto result = sim::ParseWorld(WorldWith(keys), "w", files_.path());
        ASSERT_TRUE(result.ok()) << result.error;
        Start(*result.spec);
        // Looked up again with each new world, since in() and out() send to this path.
        path_ = diskPath("b1");
    }
    // This and out() below hide the base class's versions, which take a path. A test that wants
    // those has to name SimWorldTest.
    sim_test::Sent in(Bytes cdb, std::uint32_t length) {
        return SimWorldTest::in(path_, std::move(cdb), length);
    }
    sim_test::Sent out(Bytes cdb, Bytes data = {}) {
        return SimWorldTest::out(path_, std::move(cdb), std::move(data));
    }
    // Goes stale when the bridge restarts, as it comes back as a new device; the path has to be
    // fetched again before the next command.
    std::string path_;
    support::TemporaryFolder files_{"qz-flash-images-"};
};

TEST_F(FlashChannelSimTest, WorldKeysReachTheBridge) {
    StartWith("ChipType=13\nFlashMaker=GIGADEVICE\nFlashInfo=3\nFlashStatus=1C\n");
    EXPECT_EQ(in(FlashChannel({0x23, 0x04}), 4).data, (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(in(FlashChannel({0x12}), 2).data, (Bytes{0x1C, 0x00}));
    // Subcommand 0x20 carries a count of SPI bytes, a flag that data follows, and the bytes
    // themselves. With the flag set the transaction stays open, and 0x21 reads its data or 0x22
    // writes it, with the length in the last two bytes given. The answer C8 40 13 belongs to the
    // maker, as the world names no JEDEC number.
    out(FlashChannel({0x20, 0x01, 0x01, 0x9F}));
    EXPECT_EQ(in(FlashChannel({0x21, 0, 0, 0, 0, 0x00, 0x03}), 3).data, (Bytes{0xC8, 0x40, 0x13}));
}

TEST_F(FlashChannelSimTest, TheMakersCodeIsTheDefaultFlashInformation) {
    StartWith("ChipType=4\nFlashMaker=EON\n");
    // No FlashInfo key is given, so the first byte is the code the maker has in the table.
    EXPECT_EQ(in(FlashChannel({0x23, 0x04}), 4).data[0], 8);
}

TEST_F(FlashChannelSimTest, FirmwareCommandsRefuseTheWrongDirectionOrFamily) {
    StartWith("ChipType=13\n");
    // 0x12 returns data and 0x11 takes it, so each is sent here in the direction it does not
    // support.
    EXPECT_EQ(out(FlashChannel({0x12}), {0, 0}).scsiStatus, sim::kStatusCheckCondition);
    EXPECT_EQ(in(FlashChannel({0x11}), 4).scsiStatus, sim::kStatusCheckCondition);
    Bytes otherFamily = FlashChannel({0x23, 0x04});
    // The second CDB byte names the family; FlashChannel sets it to 04.
    otherFamily[1] = 0x05;
    EXPECT_EQ(SimWorldTest::in(path_, otherFamily, 4).scsiStatus, sim::kStatusCheckCondition);
    EXPECT_EQ(in(FlashChannel({0x20, 0x05, 0x00, 0x06}), 0).scsiStatus, sim::kStatusCheckCondition)
        << "at most four SPI bytes";
    // A restart needs the letters QZ behind 0x26. With others the command fails and the bridge
    // stays attached.
    EXPECT_EQ(out(FlashChannel({0x26, 'Q', 'X'})).scsiStatus, sim::kStatusCheckCondition);
    EXPECT_TRUE(bridge("b1").present());
}

TEST_F(FlashChannelSimTest, ANewTransactionDropsTheOpenOne) {
    StartWith("ChipType=13\nFlashMaker=WINBOND\n");
    out(FlashChannel({0x20, 0x01, 0x01, 0x9F}));
    // Write disable has no data phase, yet it still closes the 0x9F transaction before it, so the
    // read that follows finds nothing open.
    out(FlashChannel({0x20, 0x01, 0x00, 0x04}));
    EXPECT_EQ(in(FlashChannel({0x21, 0, 0, 0, 0, 0, 3}), 3).scsiStatus, sim::kStatusCheckCondition);
    // One data phase ends the transaction.
    out(FlashChannel({0x20, 0x01, 0x01, 0x05}));
    EXPECT_EQ(in(FlashChannel({0x21, 0, 0, 0, 0, 0, 2}), 2).scsiStatus, sim::kStatusGood);
    EXPECT_EQ(in(FlashChannel({0x21, 0, 0, 0, 0, 0, 2}), 2).scsiStatus, sim::kStatusCheckCondition);
}

TEST_F(FlashChannelSimTest, ProtectionStopsProgramAndEraseUntilTheStatusIsWritten) {
    StartWith("ChipType=4\nFlashMaker=MXIC\nFlashStatus=0C\n");
    // The command ends with good status although the chip ignores the erase. The SCSI status tells
    // only that the command was taken; whether it worked shows in the flash itself.
    EXPECT_EQ(out(FlashChannel({0x13})).scsiStatus, sim::kStatusGood);
    EXPECT_EQ(in(FlashChannel({0x12}), 2).data[0] & 0x01, 0) << "a protected chip does not erase";
    out(FlashChannel({0x11, 0, 0, 0}), {0x00});
    EXPECT_EQ(bridge("b1").flash(0, 1), Bytes{0xFF});

    // The status write takes effect only after a write enable, so the order of these two commands
    // matters.
    out(FlashChannel({0x20, 0x01, 0x00, 0x06}));
    out(FlashChannel({0x20, 0x02, 0x00, 0x01, 0x00}));
    EXPECT_EQ(in(FlashChannel({0x12}), 2).data[0], 0x00) << "status write clears BP and WEL";
    // No write enable is sent first and the status has just read 00, yet the byte is programmed:
    // subcommand 0x11 needs none from the caller.
    out(FlashChannel({0x11, 0, 0, 0}), {0x00});
    EXPECT_EQ(bridge("b1").flash(0, 1), Bytes{0x00});
}

TEST_F(FlashChannelSimTest, SstNeedsEwsrOrWriteEnableForItsStatusWrite) {
    StartWith("ChipType=4\nFlashMaker=SST\nFlashStatus=1C\n");
    // Nothing enabled the status write, so the part drops its data and the status keeps its
    // starting value.
    out(FlashChannel({0x20, 0x01, 0x01, 0x01}));
    out(FlashChannel({0x22, 0, 0, 0, 0, 0, 2}), {0x00, 0x00});
    EXPECT_EQ(in(FlashChannel({0x12}), 2).data[0], 0x1C);
    // 0x50 enables only a status write on this maker's parts. The same two commands as before now
    // clear the status.
    out(FlashChannel({0x20, 0x01, 0x00, 0x50}));
    out(FlashChannel({0x20, 0x01, 0x01, 0x01}));
    out(FlashChannel({0x22, 0, 0, 0, 0, 0, 2}), {0x00, 0x00});
    EXPECT_EQ(in(FlashChannel({0x12}), 2).data[0], 0x00);
}

TEST_F(FlashChannelSimTest, AaiProgramsOnlyOnSstAndOnlyFromAnAddress) {
    StartWith("ChipType=4\nFlashMaker=SST\n");
    // Without a running sequence the address-less form programs nothing.
    out(FlashChannel({0x20, 0x01, 0x00, 0x06}));
    // Opcode AD with two data bytes and no address. The latch is set, but no sequence has given
    // the part a place to write.
    out(FlashChannel({0x20, 0x03, 0x00, 0xAD, 0x12, 0x34}));
    EXPECT_EQ(bridge("b1").flash(0, 2), (Bytes{0xFF, 0xFF}));
    // The form with an address starts the sequence at 0x000100, and its data follows through 0x22.
    // Each later AD then goes on two bytes further, at 0x102 and 0x104.
    out(FlashChannel({0x20, 0x04, 0x01, 0xAD, 0x00, 0x01, 0x00}));
    out(FlashChannel({0x22, 0, 0, 0, 0, 0, 2}), {0x12, 0x34});
    out(FlashChannel({0x20, 0x03, 0x00, 0xAD, 0x56, 0x78}));
    EXPECT_EQ(bridge("b1").flash(0x100, 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
    // While the sequence runs, the part takes no other command.
    out(FlashChannel({0x20, 0x01, 0x00, 0x50}));
    out(FlashChannel({0x20, 0x03, 0x00, 0xAD, 0x9A, 0xBC}));
    EXPECT_EQ(bridge("b1").flash(0x104, 2), (Bytes{0x9A, 0xBC}));
    // 0x02 is the write enable latch. A sequence leaves it set between its steps, so the caller
    // has to end with a write disable (0x04).
    EXPECT_EQ(in(FlashChannel({0x12}), 2).data[0], 0x02) << "the latch stays until WRDI";
    out(FlashChannel({0x20, 0x01, 0x00, 0x04}));
    EXPECT_EQ(in(FlashChannel({0x12}), 2).data[0], 0x00);

    // The same steps on a maker without this kind of programming leave the flash erased.
    StartWith("ChipType=4\nFlashMaker=MXIC\n");
    out(FlashChannel({0x20, 0x01, 0x00, 0x06}));
    out(FlashChannel({0x20, 0x04, 0x01, 0xAD, 0x00, 0x01, 0x00}));
    out(FlashChannel({0x22, 0, 0, 0, 0, 0, 2}), {0x12, 0x34});
    EXPECT_EQ(bridge("b1").flash(0x100, 2), (Bytes{0xFF, 0xFF}));
}

TEST_F(FlashChannelSimTest, RestartComesBackAfterItsTimeWithItsStateForgotten) {
    StartWith("ChipType=13\nRestartMs=1500\nFlashStatus=1C\n");
    // Three kinds of state are left behind for the restart to undo: a status changed from 1C to
    // 00, the write enable used for it, and an open transaction.
    out(FlashChannel({0x20, 0x01, 0x00, 0x06}));
    out(FlashChannel({0x20, 0x02, 0x00, 0x01, 0x00}));
    out(FlashChannel({0x20, 0x01, 0x01, 0x9F}));
    EXPECT_EQ(in(FlashChannel({0x26, 'Q', 'Z'}), 0).scsiStatus, sim::kStatusGood);
    EXPECT_FALSE(bridge("b1").present());
    clock().advanceMs(1499);
    EXPECT_FALSE(bridge("b1").present());
    clock().advanceMs(1);
    EXPECT_TRUE(bridge("b1").present());
    path_ = diskPath("b1");  // back as a new device
    EXPECT_EQ(in(FlashChannel({0x21, 0, 0, 0, 0, 0, 3}), 3).scsiStatus, sim::kStatusCheckCondition)
        << "the open transaction is gone";
    EXPECT_EQ(in(FlashChannel({0x12}), 2).data[0], 0x1C) << "power-on status again";
    // The restart counter is not part of what the restart forgets.
    bridge("b1").inspect(
        [](sim::BridgeState& state) { EXPECT_EQ(state.flashChannel.restarts, 1u); });
}

TEST_F(FlashChannelSimTest, ParallelBridgesRefuseTheSpiCommandsAndTheOthersTheParallel) {
    // The chip type alone decides which flash commands are taken: 26 counts as parallel without
    // further keys, while 13 takes the SPI ones until ParallelFlash=1 is given.
    StartWith("ChipType=26\n");
    EXPECT_EQ(in(FlashChannel({0x12}), 2).scsiStatus, sim::kStatusCheckCondition);
    EXPECT_EQ(in(FlashChannel({0x00}), 2).scsiStatus, sim::kStatusGood);
    StartWith("ChipType=13\n");
    EXPECT_EQ(in(FlashChannel({0x00}), 2).scsiStatus, sim::kStatusCheckCondition);
    StartWith("ChipType=13\nParallelFlash=1\nParallelFlashType=1\n");
    EXPECT_EQ(in(FlashChannel({0x00}), 2).scsiStatus, sim::kStatusGood);
}

TEST_F(FlashChannelSimTest, ParallelProgrammingNeedsTheModeEntered) {
    StartWith("ChipType=31\n");
    // Subcommand 0x02 carries the whole unlock sequence in its CDB, here the one with 0x5555 and
    // 0x2AAA. Its ten bytes fill the CDB exactly.
    const Bytes program =
        FlashChannel({0x02, 0x55, 0x55, 0xAA, 0x2A, 0x55, 0x55, 0xAA, 0x55, 0xA0});
    // Sent before 0x05 has entered programming mode, so it changes nothing. The identical command
    // after 0x05 takes effect.
    out(program, {0x00, 0x11});
    EXPECT_EQ(in(FlashChannel({0x03, 0, 0, 0, 0}), 2).data, (Bytes{0xFF, 0xFF}));
    out(FlashChannel({0x05}));
    out(program, {0x00, 0x11});
    EXPECT_EQ(in(FlashChannel({0x03, 0, 0, 0, 0}), 2).data, (Bytes{0x00, 0x11}));
    // The address is sent low byte first, so 01 00 01 00 is 0x10001.
    EXPECT_EQ(in(FlashChannel({0x03, 0x01, 0x00, 0x01, 0x00}), 1).data, Bytes{0x11})
        << "0x10001 wraps to 1 in 64 KB";
    EXPECT_EQ(out(FlashChannel({0x04}), Bytes(17, 0)).scsiStatus, sim::kStatusCheckCondition);
}

// A bridge with a parallel flash takes its world's flash image there, cut to
// the 64 KB it holds; its SPI flash stays erased.
TEST_F(FlashChannelSimTest, AFlashImageFillsTheParallelFlash) {
    // Sixteen bytes more than the chip holds. If loading wrapped around, they would overwrite the
    // first ones.
    Bytes image(sim::ParallelFlash::kBytes + 16);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The upper address bits are mixed in so that the surplus differs from what it could
        // overwrite: byte 0 is 00, while byte 0x10000 is 5A.
        image[i] = static_cast<std::uint8_t>(i ^ (i >> 8) ^ (i >> 16) * 0x5A);
    }
    files_.write("whole.bin", std::string(image.begin(), image.end()));
    files_.write("short.bin", "\x12\x34\x56");
    // Sends only the low 16 bits of the address, low byte first, which is enough for 64 KB.
    const auto readAt = [&](std::uint32_t address, std::uint32_t length) {
        return in(FlashChannel({0x03, static_cast<std::uint8_t>(address),
                                static_cast<std::uint8_t>(address >> 8), 0, 0}),
                  length)
            .data;
    };

    StartWith("ChipType=26\nFlashImage=whole.bin\n");
    EXPECT_EQ(readAt(0, 4), Bytes(image.begin(), image.begin() + 4)) << "the tail does not wrap";
    EXPECT_EQ(readAt(0xFFFC, 4), Bytes(image.begin() + 0xFFFC, image.begin() + 0x10000));
    bridge("b1").inspect([](sim::BridgeState& state) {
        const auto spi = state.flash.contents();
        EXPECT_TRUE(std::all_of(spi.begin(), spi.end(), [](auto b) { return b == 0xFF; }));
    });

    // An image shorter than the chip fills its start, and the rest stays erased.
    StartWith("ChipType=31\nFlashImage=short.bin\n");
    EXPECT_EQ(readAt(0, 5), (Bytes{0x12, 0x34, 0x56, 0xFF, 0xFF}));
}

TEST_F(FlashChannelSimTest, RegisterDefaultsFollowTheChipType) {
    struct {
        const char* keys;
        // Both registers describe the same link in different forms: 08 in the first byte here goes
        // with 00 00 01 00 in the other, and 02 goes with 00 01 00 00. A bridge has to show a
        // matching pair, whether it comes from the chip type or the Usb3Link key.
        Bytes link5080;
        Bytes link505E;
        std::uint8_t level;
    } const cases[] = {
        {"ChipType=19\n", {0x08, 0, 0, 0}, {0x00, 0x00, 0x01, 0x00}, 180},
        {"ChipType=13\n", {0x08, 0, 0, 0}, {0x00, 0x00, 0x01, 0x00}, 180},
        {"ChipType=4\n", {0x02, 0, 0, 0}, {0x00, 0x01, 0x00, 0x00}, 0},
        {"ChipType=4\nUsb3Link=1\nFirmwareLevel=200\n",
         {0x08, 0, 0, 0},
         {0x00, 0x00, 0x01, 0x00},
         200},
        {"ChipType=21\nUsb3Link=0\nMemory=FDB0:00B3\n",
         {0x02, 0, 0, 0},
         {0x00, 0x01, 0x00, 0x00},
         0xB3},
    };
    for (const auto& registers : cases) {
        SCOPED_TRACE(registers.keys);
        StartWith(registers.keys);
        EXPECT_EQ(bridge("b1").memory(sim::kRegisterLinkNewer, 4), registers.link5080);
        EXPECT_EQ(bridge("b1").memory(sim::kRegisterLinkOlder, 4), registers.link505E);
        // The level is the second byte of its register pair. That is why the Memory key in the
        // last case writes 00B3 to get B3, or 179 in place of 180.
        EXPECT_EQ(bridge("b1").memory(sim::kRegisterFirmwareLevel + 1, 1), Bytes{registers.level});
    }
}

TEST_F(FlashChannelSimTest, Register506AInvertsBitZeroOnlyWhenAsked) {
    // Writes two bytes from 0x5069 on, so the second one lands on 0x506A. With the key set, the 00
    // written there reads back as 01.
    const Bytes write506A = {0xDF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x50, 0x69, 0, 0, 0, 0xFE};
    StartWith("ChipType=13\nProbe506A=1\n");
    out(write506A, {0x00, 0x00});
    EXPECT_EQ(bridge("b1").memory(0x5069, 2), (Bytes{0x00, 0x01}));
    StartWith("ChipType=13\n");
    out(write506A, {0x00, 0x00});
    EXPECT_EQ(bridge("b1").memory(0x5069, 2), (Bytes{0x00, 0x00}));
}

TEST_F(FlashChannelSimTest, BlockCommandsStayOnTheDisk) {
    StartWith("ChipType=13\nMasterSectors=100\nMasterSectorSize=4096\n");
    const auto capacity = in({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    // The reply holds the last block's number, not the count, so 100 sectors give 99. The block
    // size of 4096 follows as 0x1000, high byte first.
    EXPECT_EQ(capacity.data, (Bytes{0, 0, 0, 99, 0, 0, 0x10, 0}));
    EXPECT_EQ(out({0x2A, 0, 0, 0, 0, 99, 0, 0, 1, 0}, Bytes(4096, 0x5A)).scsiStatus,
              sim::kStatusGood);
    // Block 99 is the last, so two blocks from there would run past the end and the whole command
    // is refused.
    EXPECT_EQ(out({0x2A, 0, 0, 0, 0, 99, 0, 0, 2, 0}, Bytes(8192, 0x5A)).scsiStatus,
              sim::kStatusCheckCondition);
    EXPECT_EQ(in({0x28, 0, 0, 0, 0, 99, 0, 0, 1, 0}, 4096).data, Bytes(4096, 0x5A));
    EXPECT_EQ(in({0x28, 0, 0, 0, 0, 99, 0, 0, 1, 0}, 2048).scsiStatus, sim::kStatusCheckCondition)
        << "a buffer shorter than the blocks";
}

TEST_F(FlashChannelSimTest, CapacityOfADiskBeyond32BitLbas) {
    StartWith("ChipType=21\nMasterSectors=0x123456789\n");
    // The last block, 0x123456788, does not fit in 32 bits. The short command then answers
    // FFFFFFFF, which tells the host to ask with the 16-byte one.
    EXPECT_EQ(in({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).data,
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x02, 0}));
    Bytes capacity16(16, 0);
    capacity16[0] = 0x9E;
    capacity16[1] = 0x10;
    // Twelve bytes cover the 8-byte block number and the 4-byte block size. The rest of the
    // 16-byte buffer stays zero.
    capacity16[13] = 12;
    EXPECT_EQ(in(capacity16, 16).data,
              (Bytes{0, 0, 0, 0x01, 0x23, 0x45, 0x67, 0x88, 0, 0, 0x02, 0, 0, 0, 0, 0}))
        << "the allocation length bounds the reply";
}

TEST_F(FlashChannelSimTest, OpticalDrivesRefuseBlockCommands) {
    StartWith("ChipType=9\nMasterType=ATAPI\n");
    EXPECT_EQ(in({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).scsiStatus,
              sim::kStatusCheckCondition);
}

TEST_F(FlashChannelSimTest, DmaExtCountOfZeroMeans65536Sectors) {
    // From block 0, 65536 sectors fit on this disk. From 0x1180, which is 4480, they would need
    // 70016 sectors, 16 more than it has.
    StartWith("ChipType=21\nMasterSectors=70000\n");
    // An ATA pass-through of READ DMA EXT (0x25). Both sector count bytes, 5 and 6, are zero.
    Bytes read = {0x85, 0x15, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x60, 0x25, 0};
    EXPECT_EQ(in(read, 65536u * 512).scsiStatus, sim::kStatusGood);
    read[8] = 0x80;  // LBA 0x1180 .. 0x1117F lies beyond 70000 sectors
    read[10] = 0x11;
    EXPECT_EQ(in(read, 65536u * 512).scsiStatus, sim::kStatusCheckCondition);
}

TEST(FlashChannelKeysTest, MakerAndJedecKeepInStep) {
    const auto makerOnly = LoadBridge("FlashMaker=ATMEL-15\n");
    // The maker key sets the size and the JEDEC number too. This part does not answer the query,
    // so its number is all FF.
    EXPECT_EQ(makerOnly.flash.size, 64u * 1024);
    EXPECT_EQ(makerOnly.flash.jedecId, (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    const auto jedecOnly = LoadBridge("FlashJedec=1C 31 14\n");
    // The other way round, the first JEDEC byte finds the maker. One that is not in the table
    // leaves the name empty rather than failing the load.
    EXPECT_EQ(jedecOnly.flash.maker, "EON");
    const auto unknownJedec = LoadBridge("FlashJedec=42 31 14\n");
    EXPECT_EQ(unknownJedec.flash.maker, "");
    const auto both = LoadBridge("FlashMaker=MXIC\nFlashJedec=C2 22 11\n");
    // Keys given outright win over what the maker would supply, for the number here and for the
    // size below.
    EXPECT_EQ(both.flash.jedecId, (std::array<std::uint8_t, 3>{0xC2, 0x22, 0x11}));
    const auto sized = LoadBridge("FlashMaker=SST\nFlashSize=1048576\n");
    EXPECT_EQ(sized.flash.size, 1048576u);
}

TEST(FlashChannelKeysTest, BadValuesSayWhatIsWrong) {
    // Only the key's name is looked for in the message, so the wording around it may change.
    EXPECT_NE(LoadError("FlashMaker=Foo\n").find("FlashMaker"), std::string::npos);
    EXPECT_NE(LoadError("FlashStatus=1C 00\n").find("FlashStatus"), std::string::npos);
    EXPECT_NE(LoadError("ParallelFlashType=3\n").find("ParallelFlashType"), std::string::npos);
    EXPECT_NE(LoadError("Usb3Link=maybe\n").find("Usb3Link"), std::string::npos);
    // 256 is the first value that no longer fits in a byte.
    EXPECT_NE(LoadError("FirmwareLevel=256\n").find("FirmwareLevel"), std::string::npos);
    // Zero has to be kept as a value of its own, not read as a key left out, which FlashInfo=0 and
    // RestartMs=0 check.
    const auto knobs = LoadBridge(
        "FlashInfo=0\nFlashStatus=9C\nParallelFlash=1\nParallelFlashType=2\nRestartMs=0\n"
        "Usb3Link=1\nFirmwareLevel=7\nProbe506A=1\n");
    EXPECT_EQ(knobs.flashChannel.flashInfo, 0);
    EXPECT_EQ(knobs.flashChannel.status, 0x9C);
    EXPECT_EQ(knobs.flashChannel.parallelFlash, true);
    EXPECT_EQ(knobs.flashChannel.parallelType, 2);
    EXPECT_EQ(knobs.flashChannel.restartMs, 0u);
    EXPECT_EQ(knobs.registers.usb3Link, true);
    EXPECT_EQ(knobs.registers.firmwareLevel, 7);
    EXPECT_TRUE(knobs.registers.probe506AAnswers);
}

}  // namespace
