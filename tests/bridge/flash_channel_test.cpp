// The flash-channel family: the bytes each command puts on the wire, and
// what the emulated bridge makes of them.
#include "bridge/flash_channel_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using platform::DataDirection;
using Bytes = std::vector<std::uint8_t>;

// One expected command. The defaults suit data-in commands, which carry no outgoing bytes and wait
// 10 seconds; the data-out rows spell out their longer time-outs.
struct Sent {
    Bytes cdb;
    DataDirection direction;
    std::uint32_t length;  // on the wire
    Bytes dataOut = {};
    std::uint32_t timeOut = 10;
};

// A call and the commands it must send, in order. The list has more than one entry where a
// function needs several commands, as QuerySpiFlash does with its opening query and the read after
// it.
struct GoldenCase {
    const char* name;
    std::function<int(const char*)> call;
    std::vector<Sent> sent;
};

// The bytes differ from each other, so swapped or repeated data would not pass.
const std::uint8_t kTwo[2] = {0xA5, 0x5A};
const std::uint8_t kFour[4] = {1, 2, 3, 4};

std::vector<GoldenCase> GoldenCases() {
    using namespace bridge;
    // Static because the lambdas in the returned table use it after this function has ended, and
    // without a capture. Its 512 bytes cover the largest read in the table, 300 bytes.
    static std::uint8_t in[512];
    // Address order differs between the two flash kinds: 0x12345 goes out as 45 23 01 00 for a
    // parallel read, low byte first, but as 01 23 45 for an SPI read. The length of
    // ReadSpiResponse is high byte first in bytes 7 and 8, so 300 becomes 01 2C. SetFlashOption
    // sends a quarter of its value, dropping the remainder: 32 goes out as 8, 1023 as 0xFF.
    return {
        {"IsParallelFlashBusy",
         [](const char* p) { return IsParallelFlashBusy(p); },
         {{{0xFF, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::In, 2}}},
        {"RunParallelFlashSequence",
         [](const char* p) { return RunParallelFlashSequence(p); },
         {{{0xFF, 0x04, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::Out, 0, {}, 50}}},
        {"ProgramParallelFlash mode 0",
         [](const char* p) { return ProgramParallelFlash(p, kFour, 4, 0); },
         {{{0xFF, 0x04, 0x02, 0x55, 0x55, 0xAA, 0x2A, 0x55, 0x55, 0xAA, 0x55, 0xA0},
           DataDirection::Out,
           4,
           {1, 2, 3, 4},
           50}}},
        {"ProgramParallelFlash mode 1",
         [](const char* p) { return ProgramParallelFlash(p, kFour, 4, 1); },
         {{{0xFF, 0x04, 0x02, 0x55, 0x05, 0xAA, 0x02, 0x55, 0x05, 0xAA, 0x55, 0xA0},
           DataDirection::Out,
           4,
           {1, 2, 3, 4},
           50}}},
        {"ProgramParallelFlash mode 2 is mode 0",
         [](const char* p) { return ProgramParallelFlash(p, kFour, 4, 2); },
         {{{0xFF, 0x04, 0x02, 0x55, 0x55, 0xAA, 0x2A, 0x55, 0x55, 0xAA, 0x55, 0xA0},
           DataDirection::Out,
           4,
           {1, 2, 3, 4},
           50}}},
        {"ProgramParallelFlash mode 3 has no unlock",
         [](const char* p) { return ProgramParallelFlash(p, kFour, 4, 3); },
         {{{0xFF, 0x04, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0},
           DataDirection::Out,
           4,
           {1, 2, 3, 4},
           50}}},
        {"ReadParallelFlash at 0x12345",
         [](const char* p) { return ReadParallelFlash(p, 0x12345, in, 16); },
         {{{0xFF, 0x04, 0x03, 0x45, 0x23, 0x01, 0x00, 0, 0, 0, 0, 0}, DataDirection::In, 16}}},
        {"LoadParallelFlashEraseSequence mode 0",
         [](const char* p) { return LoadParallelFlashEraseSequence(p, 0); },
         {{{0xFF, 0x04, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0},
           DataDirection::Out,
           18,
           {0x55, 0x55, 0xAA, 0x2A, 0x55, 0x55, 0x55, 0x55, 0xAA, 0x2A, 0x55, 0x55, 0xAA, 0x55,
            0x80, 0xAA, 0x55, 0x10},
           50}}},
        {"LoadParallelFlashEraseSequence mode 1",
         [](const char* p) { return LoadParallelFlashEraseSequence(p, 1); },
         {{{0xFF, 0x04, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0},
           DataDirection::Out,
           18,
           {0x55, 0x05, 0xAA, 0x02, 0x55, 0x05, 0x55, 0x05, 0xAA, 0x02, 0x55, 0x05, 0xAA, 0x55,
            0x80, 0xAA, 0x55, 0x10},
           50}}},
        {"LoadParallelFlashEraseSequence mode 7 sends zeros",
         [](const char* p) { return LoadParallelFlashEraseSequence(p, 7); },
         {{{0xFF, 0x04, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0},
           DataDirection::Out,
           18,
           Bytes(18, 0),
           50}}},
        {"EnterParallelFlashMode",
         [](const char* p) { return EnterParallelFlashMode(p); },
         {{{0xFF, 0x04, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::Out, 0, {}, 50}}},
        {"SendCmdFF040F C7 D8 02 20 and 32",
         [](const char* p) { return SendCmdFF040F(p, 0xC7, 0xD8, 0x02, 0x20, 32); },
         {{{0xFF, 0x04, 0x0F, 0xC7, 0xD8, 0x02, 0x20, 0x00, 0x20, 0, 0, 0},
           DataDirection::Out,
           0,
           {},
           50}}},
        {"ReadSpiFlash at 0x12345",
         [](const char* p) { return ReadSpiFlash(p, 0x12345, in, 32); },
         {{{0xFF, 0x04, 0x10, 0x01, 0x23, 0x45, 0, 0, 0, 0, 0, 0}, DataDirection::In, 32}}},
        {"WriteSpiFlash at 0xABCDEF",
         [](const char* p) { return WriteSpiFlash(p, 0xABCDEF, kFour, 4); },
         {{{0xFF, 0x04, 0x11, 0xAB, 0xCD, 0xEF, 0, 0, 0, 0, 0, 0},
           DataDirection::Out,
           4,
           {1, 2, 3, 4},
           50}}},
        {"ReadSpiFlashStatus",
         [](const char* p) { return ReadSpiFlashStatus(p, in); },
         {{{0xFF, 0x04, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::In, 2}}},
        {"EraseSpiFlashChip gets the long time-out",
         [](const char* p) { return EraseSpiFlashChip(p); },
         {{{0xFF, 0x04, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::Out, 0, {}, 100}}},
        {"EraseSpiFlashBlock at 0x010000",
         [](const char* p) { return EraseSpiFlashBlock(p, 0x010000); },
         {{{0xFF, 0x04, 0x14, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0}, DataDirection::Out, 0, {}, 50}}},
        {"ReadSpiIdWithDummy 0xAB with dummy bytes",
         [](const char* p) { return ReadSpiIdWithDummy(p, in, 0xAB, 1); },
         {{{0xFF, 0x04, 0x15, 0x03, 0xAB, 0x03, 0, 0, 0, 0, 0, 0}, DataDirection::In, 3}}},
        {"ReadSpiIdWithDummy 0x15 without",
         [](const char* p) { return ReadSpiIdWithDummy(p, in, 0x15, 0); },
         {{{0xFF, 0x04, 0x15, 0x03, 0x15, 0x00, 0, 0, 0, 0, 0, 0}, DataDirection::In, 3}}},
        {"ReadSpiResponse of 300 bytes",
         [](const char* p) { return ReadSpiResponse(p, in, 300); },
         {{{0xFF, 0x04, 0x21, 0, 0, 0, 0, 0x01, 0x2C, 0, 0, 0}, DataDirection::In, 300}}},
        {"WriteSpiData with 2 bytes",
         [](const char* p) { return WriteSpiData(p, kTwo, 2); },
         {{{0xFF, 0x04, 0x22, 0, 0, 0, 0, 0, 0x02, 0, 0, 0},
           DataDirection::Out,
           2,
           {0xA5, 0x5A},
           50}}},
        {"QuerySpiFlash 0x9F opens the query by data-in, then reads",
         [](const char* p) { return QuerySpiFlash(p, 0x9F, in, 4); },
         {{{0xFF, 0x04, 0x20, 0x01, 0x01, 0x9F, 0, 0, 0, 0, 0, 0}, DataDirection::In, 0},
          {{0xFF, 0x04, 0x21, 0, 0, 0, 0, 0x00, 0x04, 0, 0, 0}, DataDirection::In, 4}}},
        {"SendSpiWriteEnable",
         [](const char* p) { return SendSpiWriteEnable(p); },
         {{{0xFF, 0x04, 0x20, 0x01, 0x00, 0x06, 0, 0, 0, 0, 0, 0}, DataDirection::Out, 0, {}, 50}}},
        {"ClearSpiStatusRegister carries its two SPI bytes in the CDB",
         [](const char* p) { return ClearSpiStatusRegister(p); },
         {{{0xFF, 0x04, 0x20, 0x02, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0},
           DataDirection::Out,
           0,
           {},
           50}}},
        {"ReadFlashInfo",
         [](const char* p) { return ReadFlashInfo(p, in); },
         {{{0xFF, 0x04, 0x23, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::In, 4}}},
        {"SetFlashParameters",
         [](const char* p) {
             // Only flashType is set, and it appears in CDB byte 7. The 0xC7, 0xD8 and 0x02
             // expected in bytes 4 to 6 are the defaults of FlashParams, so changing those
             // defaults breaks this row.
             records::FlashParams params;
             params.flashType = 5;  // MXIC/KH as the firmware counts
             return SetFlashParameters(p, params);
         },
         {{{0xFF, 0x04, 0x24, 0x02, 0xC7, 0xD8, 0x02, 0x05, 0x01, 0, 0, 0}, DataDirection::In, 2}}},
        {"SetFlashOption with 32",
         [](const char* p) { return SetFlashOption(p, 32); },
         {{{0xFF, 0x04, 0x25, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0}, DataDirection::In, 2}}},
        {"SetFlashOption divides by four",
         [](const char* p) { return SetFlashOption(p, 1023); },
         {{{0xFF, 0x04, 0x25, 0x02, 0xFF, 0, 0, 0, 0, 0, 0, 0}, DataDirection::In, 2}}},
        {"SendCmdFF0425",
         [](const char* p) { return SendCmdFF0425(p); },
         {{{0xFF, 0x04, 0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::Out, 0, {}, 50}}},
        {"SendRestartCmd",
         [](const char* p) { return SendRestartCmd(p); },
         {{{0xFF, 0x04, 0x26, 'Q', 'Z', 0, 0, 0, 0, 0, 0, 0}, DataDirection::In, 0}}},
        {"SendCdromModeSwitch",
         [](const char* p) { return SendCdromModeSwitch(p); },
         {{{0xFF, 0x04, 'Q', 'Z', 'U', 0, 0, 0, 0, 0, 0, 0}, DataDirection::Out, 0, {}, 50}}},
        {"SendSpiRawCommand with a data phase of its own",
         [](const char* p) {
             // The nine values fill CDB bytes 3 to 11. The two data bytes travel with the command
             // itself, so no separate WriteSpiData follows and the log holds a single entry.
             return SendSpiRawCommand(p, {1, 0, 0x02, 0, 0, 0, 0, 0, 0}, kTwo, 2);
         },
         {{{0xFF, 0x04, 0x20, 0x01, 0x00, 0x02, 0, 0, 0, 0, 0, 0},
           DataDirection::Out,
           2,
           {0xA5, 0x5A},
           50}}},
    };
}

TEST(FlashChannelTest, EveryCommandSendsItsGoldenBytes) {
    for (const auto& golden : GoldenCases()) {
        SCOPED_TRACE(golden.name);
        // A fresh bridge for each row, so the log holds just this row's commands and no state is
        // left from the row before.
        BridgeWorld world(BridgeWorld::Bridge(13));
        // The result is ignored on purpose of the check: only the wire bytes count here.
        // ReadSpiResponse and WriteSpiData, for instance, are refused without an open transaction,
        // yet their commands are still logged.
        golden.call(world.path());
        const auto log = world.log();
        // Must come before the loop, which indexes golden.sent by the log's position. A mismatch
        // ends the whole test, so the rows after it are not run.
        ASSERT_EQ(log.size(), golden.sent.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            const auto& expected = golden.sent[i];
            EXPECT_EQ(log[i].cdbBytes(), expected.cdb);
            EXPECT_EQ(log[i].cdbLength, 12);
            EXPECT_EQ(log[i].direction, expected.direction);
            EXPECT_EQ(log[i].transferLength, expected.length);
            EXPECT_EQ(log[i].timeOutSeconds, expected.timeOut);
            // Rows for data-in leave dataOut at its empty default, so there is nothing to compare
            // for them.
            if (expected.direction == DataDirection::Out) {
                EXPECT_EQ(log[i].dataOut, expected.dataOut);
            }
        }
    }
}

TEST(FlashChannelTest, QuerySpiFlashStopsWhenTheQueryIsRefused) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    // Byte 2 = 0x20 matches the opening query but not the 0x21 read. The read would therefore
    // succeed in reaching the log if it were sent, and the log size of 1 shows that it was not.
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(2, 0x20).checkCondition());
    std::uint8_t reply[4] = {9, 9, 9, 9};
    EXPECT_EQ(bridge::QuerySpiFlash(world.path(), 0x9F, reply, 4), 0);
    EXPECT_EQ(world.log().size(), 1u);
}

TEST(FlashChannelTest, QuerySpiFlashReadsTheJedecIdOfTheFlash) {
    auto spec = BridgeWorld::Bridge(13);
    spec.flash.maker = "WINBOND";
    spec.flash.jedecId = {0xEF, 0x40, 0x14};
    BridgeWorld world(spec);
    std::uint8_t reply[4] = {};
    // Four bytes are requested though the ID has three; the fourth is left unchecked.
    ASSERT_EQ(bridge::QuerySpiFlash(world.path(), 0x9F, reply, 4), 1);
    EXPECT_EQ(reply[0], 0xEF);
    EXPECT_EQ(reply[1], 0x40);
    EXPECT_EQ(reply[2], 0x14);
}

TEST(FlashChannelTest, SpiFlashProgramsByAndAndErasesByBlock) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    const char* path = world.path();
    // Erasing first sets the block to 0xFF, which the expected values below rely on.
    ASSERT_EQ(bridge::EraseSpiFlashBlock(path, 0x10000), 1);
    const std::uint8_t first[4] = {0xF0, 0xFF, 0x0F, 0x55};
    const std::uint8_t second[4] = {0x3C, 0x00, 0xFF, 0xFF};
    ASSERT_EQ(bridge::WriteSpiFlash(path, 0x10000, first, 4), 1);
    // Programming can clear bits but not set them, so the second write is ANDed onto the first:
    // 0xF0 & 0x3C = 0x30, 0xFF & 0x00 = 0x00, and the 0xFF bytes leave 0x0F and 0x55 as they were.
    ASSERT_EQ(bridge::WriteSpiFlash(path, 0x10000, second, 4), 1);
    std::uint8_t back[6] = {};
    // Reads two bytes more than were written, to show that the neighbours stay erased.
    ASSERT_EQ(bridge::ReadSpiFlash(path, 0x10000, back, 6), 1);
    EXPECT_EQ(Bytes(back, back + 6), (Bytes{0x30, 0x00, 0x0F, 0x55, 0xFF, 0xFF}));

    ASSERT_EQ(bridge::EraseSpiFlashBlock(path, 0x10000), 1);
    ASSERT_EQ(bridge::ReadSpiFlash(path, 0x10000, back, 6), 1);
    EXPECT_EQ(Bytes(back, back + 6), Bytes(6, 0xFF));
}

TEST(FlashChannelTest, AnEraseKeepsTheFlashBusyForItsTime) {
    auto spec = BridgeWorld::Bridge(13);
    BridgeWorld world(spec);
    ASSERT_EQ(bridge::EraseSpiFlashChip(world.path()), 1);
    std::uint8_t status = 0;
    ASSERT_EQ(bridge::ReadSpiFlashStatus(world.path(), &status), 1);
    // Bit 0 of the status is the busy flag. The erase command itself returns 1 at once, so success
    // means that the erase was started, not that it is done.
    EXPECT_EQ(status & 0x01, 0x01);
    // Simulated time, so nothing really waits. Advancing by exactly the chip erase time also pins
    // the limit: the flash must be idle at that moment, not just after it.
    world.clock().advanceMs(sim::FlashTiming{}.chipEraseMs);
    ASSERT_EQ(bridge::ReadSpiFlashStatus(world.path(), &status), 1);
    EXPECT_EQ(status & 0x01, 0x00);
}

TEST(FlashChannelTest, WriteEnableSetsTheLatchAndClearingTheStatusDropsProtection) {
    auto spec = BridgeWorld::Bridge(13);
    spec.flashChannel.status = 0x1C;  // BP0-BP2: the whole chip protected
    BridgeWorld world(spec);
    const char* path = world.path();
    std::uint8_t status = 0;
    ASSERT_EQ(bridge::ReadSpiFlashStatus(path, &status), 1);
    EXPECT_EQ(status, 0x1C);

    // Protected: the firmware's erase and program leave the flash as it is.
    const std::uint8_t zeros[4] = {};
    // Returns 1 although nothing is programmed: the result covers the command, not its effect on
    // the flash. A caller has to read back to learn whether the data arrived, as the next lines
    // do.
    ASSERT_EQ(bridge::WriteSpiFlash(path, 0, zeros, 4), 1);
    std::uint8_t back[4] = {};
    ASSERT_EQ(bridge::ReadSpiFlash(path, 0, back, 4), 1);
    EXPECT_EQ(Bytes(back, back + 4), Bytes(4, 0xFF));

    // Without write enable the status register ignores the write.
    ASSERT_EQ(bridge::ClearSpiStatusRegister(path), 1);
    ASSERT_EQ(bridge::ReadSpiFlashStatus(path, &status), 1);
    // The clear command was accepted as well, but the protection bits are still set because the
    // write-enable latch was not.
    EXPECT_EQ(status, 0x1C);

    ASSERT_EQ(bridge::SendSpiWriteEnable(path), 1);
    ASSERT_EQ(bridge::ReadSpiFlashStatus(path, &status), 1);
    // 0x1C with the latch, bit 1, added: 0x1C | 0x02 = 0x1E.
    EXPECT_EQ(status, 0x1E);
    ASSERT_EQ(bridge::ClearSpiStatusRegister(path), 1);
    ASSERT_EQ(bridge::ReadSpiFlashStatus(path, &status), 1);
    // The write clears the protection bits and also uses up the latch, so another status write
    // would need SendSpiWriteEnable again.
    EXPECT_EQ(status, 0x00);

    // The same write that had no effect before now lands, which ties the earlier failure to the
    // protection bits. No write enable is sent first; the program command does without one from
    // the caller.
    ASSERT_EQ(bridge::WriteSpiFlash(path, 0, zeros, 4), 1);
    ASSERT_EQ(bridge::ReadSpiFlash(path, 0, back, 4), 1);
    EXPECT_EQ(Bytes(back, back + 4), Bytes(4, 0x00));
}

TEST(FlashChannelTest, DataPhaseWithoutAnOpenTransactionIsRefused) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    std::uint8_t reply[4] = {};
    // Both data-phase commands depend on an earlier 0x20 command that left its transaction open;
    // on a new bridge there is none, so each returns 0.
    EXPECT_EQ(bridge::ReadSpiResponse(world.path(), reply, 4), 0);
    EXPECT_EQ(bridge::WriteSpiData(world.path(), kTwo, 2), 0);
    // A closed transaction (byte 4 = 0) leaves nothing open either.
    ASSERT_EQ(bridge::SendSpiWriteEnable(world.path()), 1);
    // Order matters: had write enable left its transaction open, this read would be answered
    // instead of refused.
    EXPECT_EQ(bridge::ReadSpiResponse(world.path(), reply, 4), 0);
}

TEST(FlashChannelTest, FlashInfoAndParametersReachTheFirmware) {
    auto spec = BridgeWorld::Bridge(13);
    spec.flashChannel.flashInfo = 6;  // WINBOND as the firmware counts
    BridgeWorld world(spec);
    std::uint8_t info[4] = {};
    ASSERT_EQ(bridge::ReadFlashInfo(world.path(), info), 1);
    // ReadFlashInfo delivers four bytes; the configured flash number arrives in the first.
    EXPECT_EQ(info[0], 6);

    records::FlashParams params;
    // All four values differ from what the golden row for SetFlashParameters sends, so a function
    // that ignored its argument and sent the defaults would fail below.
    params.chipEraseOpcode = 0x60;
    params.blockEraseOpcode = 0x52;
    params.programOpcode = 0xAF;
    params.flashType = 2;
    ASSERT_EQ(bridge::SetFlashParameters(world.path(), params), 1);
    ASSERT_EQ(bridge::SetFlashOption(world.path(), 32), 1);
    world.bridge().inspect([](sim::BridgeState& state) {
        const auto& told = state.flashChannel.told;
        EXPECT_EQ(told.chipErase, 0x60);
        EXPECT_EQ(told.blockErase, 0x52);
        EXPECT_EQ(told.program, 0xAF);
        EXPECT_EQ(told.flashType, 2);
        // The option crosses the wire as 32 / 4 = 8, and the emulated firmware turns it back into
        // 32. Values that are not multiples of four lose their remainder on the way.
        EXPECT_EQ(told.option, 32);
    });
}

TEST(FlashChannelTest, RestartDropsTheBridgeOffTheBusForItsTime) {
    auto spec = BridgeWorld::Bridge(13);
    spec.flashChannel.restartMs = 2500;
    BridgeWorld world(spec);
    // The restart command succeeds even though the device is gone right after it, so a result of 1
    // doesn't mean that the bridge can be used.
    EXPECT_EQ(bridge::SendRestartCmd(world.path()), 1);
    EXPECT_FALSE(world.bridge().present());
    std::uint8_t info[4] = {};
    EXPECT_EQ(bridge::ReadFlashInfo(world.path(), info), 0);
    // The full restart time, after which the bridge is present again.
    world.clock().advanceMs(2500);
    EXPECT_TRUE(world.bridge().present());
    // The old path stays dead after the return. Code that restarts a bridge has to look up the
    // path anew, as the next step does by device name.
    EXPECT_EQ(bridge::ReadFlashInfo(world.path(), info), 0) << "back as a new device";
    // Kept in a named string so that the pointer from c_str() stays valid during the call.
    const std::string newPath =
        world.platform().world().interfacePathOf(BridgeWorld::kName, sim::InterfaceKind::Disk);
    EXPECT_EQ(bridge::ReadFlashInfo(newPath.c_str(), info), 1);
}

TEST(FlashChannelTest, ParallelFlashProgramsWithTheUnlockOfItsType) {
    auto spec = BridgeWorld::Bridge(26);
    spec.flashChannel.parallelFlash = true;
    // Type 1 has to agree with the mode passed to the erase and program calls; mode 1 is the one
    // that works in this test.
    spec.flashChannel.parallelType = 1;
    BridgeWorld world(spec);
    const char* path = world.path();
    Bytes image(256);
    // Each byte equals its own offset, so a read from a wrong address gives visibly wrong data.
    std::iota(image.begin(), image.end(), 0);

    ASSERT_EQ(bridge::EnterParallelFlashMode(path), 1);
    // Loading only hands over the erase sequence; RunParallelFlashSequence starts it. The order is
    // enter the mode, load, run, then wait until the flash is no longer busy.
    ASSERT_EQ(bridge::LoadParallelFlashEraseSequence(path, 1), 1);
    ASSERT_EQ(bridge::RunParallelFlashSequence(path), 1);
    EXPECT_EQ(bridge::IsParallelFlashBusy(path), 1);
    world.clock().advanceMs(sim::FlashTiming{}.chipEraseMs);
    EXPECT_EQ(bridge::IsParallelFlashBusy(path), 0);

    // The unlock of another type is not this flash's: nothing is programmed.
    ASSERT_EQ(bridge::ProgramParallelFlash(path, image.data(), 256, 0), 1);
    Bytes back(256);
    ASSERT_EQ(bridge::ReadParallelFlash(path, 0, back.data(), 256), 1);
    // The program call with mode 0 returned 1, yet the flash is still erased, so a wrong mode can
    // be noticed only by reading back.
    EXPECT_EQ(back, Bytes(256, 0xFF));

    ASSERT_EQ(bridge::ProgramParallelFlash(path, image.data(), 256, 1), 1);
    ASSERT_EQ(bridge::ReadParallelFlash(path, 0, back.data(), 256), 1);
    EXPECT_EQ(back, image);
    std::uint8_t tail[4] = {};
    // A read from a non-zero offset: the four bytes at 0xFC must be the last four of the image,
    // 0xFC to 0xFF.
    ASSERT_EQ(bridge::ReadParallelFlash(path, 0x00FC, tail, 4), 1);
    EXPECT_EQ(Bytes(tail, tail + 4), (Bytes{0xFC, 0xFD, 0xFE, 0xFF}));
}

TEST(FlashChannelTest, ParallelFlashBusyReadsAsBusyWhenTheCommandFails) {
    auto spec = BridgeWorld::Bridge(26);
    spec.flashChannel.parallelFlash = true;
    BridgeWorld world(spec);
    // Shows first that this bridge answers idle, so the 1 after the fault can come only from the
    // failed command.
    EXPECT_EQ(bridge::IsParallelFlashBusy(world.path()), 0);
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(2, 0x00).checkCondition());
    // Failure and busy look the same to the caller. A loop that waits for 0 doesn't end by itself
    // when the device stops answering, so it needs a limit of its own.
    EXPECT_EQ(bridge::IsParallelFlashBusy(world.path()), 1);
}

TEST(FlashChannelTest, CdromModeSwitchReachesTheBridge) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    // The result shows that the command was accepted; the bridge's counter then shows that it was
    // recognised as a mode switch and arrived exactly once.
    EXPECT_EQ(bridge::SendCdromModeSwitch(world.path()), 1);
    world.bridge().inspect(
        [](sim::BridgeState& state) { EXPECT_EQ(state.flashChannel.cdromModeSwitches, 1u); });
}

}  // namespace
