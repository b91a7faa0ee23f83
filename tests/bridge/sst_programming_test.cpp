// SST auto-address-increment programming against the emulated SST flash.
#include "bridge/sst_programming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bridge/flash_channel_commands.h"
#include "platform/sim/flash_makers.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using Bytes = std::vector<std::uint8_t>;

// Programs an emulated SST flash with auto-address-increment writes and checks both the commands
// sent and the bytes that arrive. A unit starts with an open command whose data phase carries the
// first word; each further word then travels inside a command of its own. ProgramSstAai splits its
// data into such units, and ProgramSstRange feeds it pieces of 8192 bytes and finishes with a
// write disable. The fault rules count commands by their opcode in byte 5, so their numbers depend
// on this exact sequence.
sim::BridgeSpec SstBridge() {
    auto spec = BridgeWorld::Bridge(4);
    spec.flash = sim::FlashOfMaker("SST");
    spec.flashChannel.status = 0x1C;  // SST parts power up protected
    return spec;
}

Bytes Pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The i >> 8 part makes bytes 256 apart differ, so data written to a wrong page is
        // noticed: byte 0 is 1, byte 256 is 2.
        bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8) + 1);
    }
    return bytes;
}

// Builds the 12-byte command around a raw SPI transfer: the parameters start at byte 3 and zeros
// fill the rest. The first parameter is the number of SPI bytes in the command. The second is 1 in
// those commands that a data phase follows.
Bytes Raw(std::initializer_list<std::uint8_t> parameters) {
    Bytes cdb = {0xFF, 0x04, 0x20};
    cdb.insert(cdb.end(), parameters);
    cdb.resize(12, 0);
    return cdb;
}

const Bytes kEwsr = Raw({0x01, 0x00, 0x50});
// Its data phase carries 00 00, which clears the protection bits the bridge starts with.
const Bytes kWrsrOpen = Raw({0x01, 0x01, 0x01});
const Bytes kWren = Raw({0x01, 0x00, 0x06});
const Bytes kWrdi = Raw({0x01, 0x00, 0x04});
// Byte 8 gives the length of the data, two bytes.
const Bytes kDataPhase2 = {0xFF, 0x04, 0x22, 0, 0, 0, 0, 0, 0x02, 0, 0, 0};

std::size_t Count(const std::vector<sim::CommandRecord>& log,
                  bool (*match)(const sim::CommandRecord&)) {
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), match));
}

// Three SPI bytes are the opcode and one data word, which tells these apart from the opens with
// four bytes or one.
bool IsAaiWord(const sim::CommandRecord& r) {
    return r.cdb[2] == 0x20 && r.cdb[3] == 3;
}
// Four SPI bytes: the opcode and a three-byte address. The first word follows in the data phase.
bool IsAddressedOpen(const sim::CommandRecord& r) {
    return r.cdb[2] == 0x20 && r.cdb[3] == 4 && r.cdb[5] == 0xAD;
}
// Opens a unit without an address, so the flash goes on from where its own counter stands.
bool IsPlainOpen(const sim::CommandRecord& r) {
    return r.cdb[2] == 0x20 && r.cdb[3] == 1 && r.cdb[4] == 1 && r.cdb[5] == 0xAD;
}
bool IsWriteDisable(const sim::CommandRecord& r) {
    return r.cdbBytes() == kWrdi;
}

TEST(SstProgrammingTest, OneUnitAtA16KBoundaryIsOpenedWithItsAddress) {
    BridgeWorld world(SstBridge());
    const Bytes data = Pattern(512);
    ASSERT_EQ(bridge::ProgramSstAai(world.path(), 0x4000, data.data(), 512, 512), 1);
    const auto log = world.log();
    // Four commands of preparation, two for the open and its data phase, then 255 words: 512 bytes
    // are 256 words, and the open has already carried the first.
    ASSERT_EQ(log.size(), 4u + 2u + 255u);
    EXPECT_EQ(log[0].cdbBytes(), kEwsr);
    EXPECT_EQ(log[1].cdbBytes(), kWrsrOpen);
    EXPECT_EQ(log[2].cdbBytes(), kDataPhase2);
    EXPECT_EQ(log[2].dataOut, (Bytes{0x00, 0x00}));
    EXPECT_EQ(log[3].cdbBytes(), kWren);
    EXPECT_EQ(log[4].cdbBytes(), Raw({0x04, 0x01, 0xAD, 0x00, 0x40, 0x00}));
    EXPECT_EQ(log[5].cdbBytes(), kDataPhase2);
    EXPECT_EQ(log[5].dataOut, (Bytes{data[0], data[1]}));
    EXPECT_EQ(log[6].cdbBytes(), Raw({0x03, 0x00, 0xAD, data[2], data[3]}));
    EXPECT_EQ(log.back().cdbBytes(), Raw({0x03, 0x00, 0xAD, data[510], data[511]}));
    EXPECT_EQ(Count(log, IsAaiWord), 255u);
    EXPECT_EQ(world.bridge().flash(0x4000, 512), data);
    EXPECT_EQ(world.clock().sleepCount(10), 2u);
}

TEST(SstProgrammingTest, AUnitElsewhereContinuesWithoutAddress) {
    BridgeWorld world(SstBridge());
    const Bytes data = Pattern(1024);
    ASSERT_EQ(bridge::ProgramSstAai(world.path(), 0x4000, data.data(), 1024, 512), 1);
    const auto log = world.log();
    // The first unit starts at 0x4000, a 16K boundary, and sends its address. The second starts at
    // 0x4200 and does not.
    EXPECT_EQ(Count(log, IsAddressedOpen), 1u);
    EXPECT_EQ(Count(log, IsPlainOpen), 1u);
    EXPECT_EQ(world.bridge().flash(0x4000, 1024), data);
}

TEST(SstProgrammingTest, AFailingCommandInTheMiddleFailsTheUnitAndStops) {
    BridgeWorld world(SstBridge());
    // The 100th command with AD in byte 5: the open is the first, so a word.
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(5, 0xAD).nth(100));
    const Bytes data = Pattern(1024);
    EXPECT_EQ(bridge::ProgramSstAai(world.path(), 0, data.data(), 1024, 512), 0);
    const auto log = world.log();
    EXPECT_EQ(log.back().scsiStatus, sim::kStatusCheckCondition);
    // The open and 99 words make up the 100 commands; the refused word is logged and counted too.
    // The second unit is never opened.
    EXPECT_EQ(Count(log, IsAaiWord), 99u);
    EXPECT_EQ(Count(log, IsPlainOpen), 0u);
}

TEST(SstProgrammingTest, ARefusedWriteEnableFailsTheUnit) {
    BridgeWorld world(SstBridge());
    // Byte 5 holds 06 only in the write enable, which comes before the open, so no open may appear
    // in the log.
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(5, 0x06));
    const Bytes data = Pattern(512);
    EXPECT_EQ(bridge::ProgramSstAai(world.path(), 0, data.data(), 512, 512), 0);
    EXPECT_EQ(Count(world.log(), IsAddressedOpen), 0u);
}

TEST(SstProgrammingTest, ATailShorterThanAUnitIsProgrammed) {
    BridgeWorld world(SstBridge());
    const Bytes data = Pattern(700);
    ASSERT_EQ(bridge::ProgramSstAai(world.path(), 0, data.data(), 700, 512), 1);
    EXPECT_EQ(world.bridge().flash(0, 700), data);
    // The tail unit: an open and its first word, then (188 - 2) / 2 words.
    EXPECT_EQ(Count(world.log(), IsAaiWord), 255u + 93u);

    BridgeWorld small(SstBridge());
    // Two bytes fit into the open alone, with no further word. The third byte stays erased.
    EXPECT_EQ(bridge::ProgramSstAai(small.path(), 0, data.data(), 2, 512), 1);
    EXPECT_EQ(small.bridge().flash(0, 3), (Bytes{data[0], data[1], 0xFF}));
    EXPECT_EQ(bridge::ProgramSstAai(small.path(), 0, data.data(), 0, 512), 0);
}

TEST(SstProgrammingTest, AnOddTailIsPaddedWithErasedBytes) {
    BridgeWorld world(SstBridge());
    const Bytes data = Pattern(1001);
    ASSERT_EQ(bridge::ProgramSstRange(world.path(), 0, data.data(), 1001), 1);
    Bytes expected = data;
    // 1001 bytes need 501 words. The last word is filled up with 0xFF, which clears no bits in the
    // flash.
    expected.push_back(0xFF);
    EXPECT_EQ(world.bridge().flash(0, 1002), expected);
}

TEST(SstProgrammingTest, RangeProgramsEveryByteInPiecesThenDisablesWrites) {
    BridgeWorld world(SstBridge());
    const Bytes data = Pattern(20000);
    ASSERT_EQ(bridge::ProgramSstRange(world.path(), 0, data.data(), 20000), 1);
    EXPECT_EQ(world.bridge().flash(0, 20000), data);
    EXPECT_EQ(world.bridge().flash(20000, 16), Bytes(16, 0xFF));
    const auto log = world.log();
    // 8192, 8192, 3616: 39 whole units and a tail of 32; AAI restarts at 0 and 0x4000.
    EXPECT_EQ(Count(log, IsAddressedOpen), 2u);
    // The pieces hold 16, 16 and 7 whole units plus the tail, 40 opens in all. The second piece
    // starts at 8192, not a 16K boundary, so it goes on without an address; the third starts at
    // 16384 and sends one.
    EXPECT_EQ(Count(log, IsPlainOpen), 38u);
    EXPECT_EQ(Count(log, IsWriteDisable), 1u);
    EXPECT_EQ(log.back().cdbBytes(), kWrdi);
}

TEST(SstProgrammingTest, AFailedLastPieceFailsTheRangeThoughWritesAreDisabled) {
    BridgeWorld world(SstBridge());
    // The first piece holds 16 units of 256 AD commands each.
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(5, 0xAD).nth(16 * 256 + 1));
    const Bytes data = Pattern(10000);
    EXPECT_EQ(bridge::ProgramSstRange(world.path(), 0, data.data(), 10000), 0);
    const auto log = world.log();
    EXPECT_EQ(Count(log, IsWriteDisable), 1u);
    // Writes are disabled even after the last piece has failed. That command succeeds, and its
    // good status must not hide the earlier failure.
    EXPECT_EQ(log.back().cdbBytes(), kWrdi);
    EXPECT_EQ(log.back().scsiStatus, sim::kStatusGood);
}

TEST(SstProgrammingTest, AFailedEarlierPieceEndsTheRangeWithoutWriteDisable) {
    BridgeWorld world(SstBridge());
    // The tenth such command falls in the first of two pieces. Unlike a failure in the last piece,
    // this returns at once.
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(5, 0xAD).nth(10));
    const Bytes data = Pattern(10000);
    EXPECT_EQ(bridge::ProgramSstRange(world.path(), 0, data.data(), 10000), 0);
    EXPECT_EQ(Count(world.log(), IsWriteDisable), 0u);
}

TEST(SstProgrammingTest, AFailedWriteDisableFailsTheRange) {
    BridgeWorld world(SstBridge());
    // Byte 5 holds 04 in the write disable. All data has been written by then, yet the range still
    // reports failure.
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(5, 0x04));
    const Bytes data = Pattern(600);
    EXPECT_EQ(bridge::ProgramSstRange(world.path(), 0, data.data(), 600), 0);
    EXPECT_EQ(world.bridge().flash(0, 600), data);
    EXPECT_EQ(bridge::ProgramSstRange(world.path(), 0, data.data(), 0), 0);
}

TEST(SstProgrammingTest, WriteDisableEndsTheSequence) {
    BridgeWorld world(SstBridge());
    const Bytes data = Pattern(512);
    ASSERT_EQ(bridge::ProgramSstRange(world.path(), 0x8000, data.data(), 512), 1);
    // After write disable, a further word of the old sequence programs nothing.
    const std::uint8_t word[2] = {0x00, 0x00};
    ASSERT_EQ(bridge::SendSpiRawCommand(world.path(), {3, 0, 0xAD, word[0], word[1]}), 1);
    EXPECT_EQ(world.bridge().flash(0x8200, 2), Bytes(2, 0xFF));
}

}  // namespace
