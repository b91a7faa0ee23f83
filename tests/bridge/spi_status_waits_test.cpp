// The status waits on the virtual clock, and the chunked SPI read.
#include "bridge/spi_status_waits.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "bridge/flash_channel_commands.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using Bytes = std::vector<std::uint8_t>;

// Measures the status waits and the chunked flash read by their cost in commands and in sleeps on
// a virtual clock. A wait reads the status once, then sleeps 10 ms and reads again until its
// condition holds or its rereads run out. The chunked read builds on the ready wait: it waits once
// at the start and once before each piece. The helpers change the simulated flash directly, so
// what they do adds no commands to the log that the tests count.
constexpr std::uint8_t kSubStatus = 0x12;
constexpr std::uint8_t kSubRead = 0x10;

// Counts commands as sent, including those that were refused, which lets the tests count failed
// attempts too.
std::size_t CountSub(const std::vector<sim::CommandRecord>& log, std::uint8_t sub) {
    std::size_t count = 0;
    for (const auto& record : log) {
        count += record.cdb[0] == 0xFF && record.cdb[2] == sub ? 1 : 0;
    }
    return count;
}

void SetStatus(BridgeWorld& world, std::uint8_t status) {
    world.bridge().inspect([&](sim::BridgeState& state) { state.flash.setStatus(status); });
}

// Starts an erase of sector 0 at the current virtual time, so the flash is busy until ms have
// passed on that clock. The sleeps of a wait move the clock forward.
void KeepBusyFor(BridgeWorld& world, std::uint32_t ms) {
    world.bridge().inspect(
        [&](sim::BridgeState& state) { state.flash.eraseSector(0, world.clock().nowMs(), ms); });
}

struct WaitCase {
    const char* name;
    std::function<int(const char*)> wait;
    // Rereads after the first read, each preceded by a 10 ms sleep: 500 allow 5 seconds of virtual
    // time, 300 allow 3.
    int rereads;
};

const WaitCase kWaits[] = {
    {"WaitSpiFlashReady", [](const char* p) { return bridge::WaitSpiFlashReady(p); }, 500},
    {"WaitSpiStatusSet", [](const char* p) { return bridge::WaitSpiStatusSet(p, 0x02); }, 300},
    {"WaitSpiUnprotected", [](const char* p) { return bridge::WaitSpiUnprotected(p); }, 300},
};

TEST(SpiStatusWaitsTest, AFailingStatusReadIsNotYetForEveryWait) {
    for (const auto& wait : kWaits) {
        SCOPED_TRACE(wait.name);
        BridgeWorld world(BridgeWorld::Bridge(13));
        // The ready and unprotect waits look for cleared bits, so a failed read taken as status 0
        // would let them pass. It has to count as not yet.
        world.bridge().faults().add(
            sim::FaultRule::On(0xFF).withByte(2, kSubStatus).always().checkCondition());
        EXPECT_EQ(wait.wait(world.path()), 0);
        EXPECT_EQ(CountSub(world.log(), kSubStatus), static_cast<std::size_t>(wait.rereads) + 1);
        // The total and the count of 10 ms sleeps agree, so no sleep of another length took place.
        EXPECT_EQ(world.clock().sleepCount(), static_cast<std::size_t>(wait.rereads));
        EXPECT_EQ(world.clock().sleepCount(10), static_cast<std::size_t>(wait.rereads));
    }
}

TEST(SpiStatusWaitsTest, AVanishedBridgePassesNoWait) {
    for (const auto& wait : kWaits) {
        SCOPED_TRACE(wait.name);
        BridgeWorld world(BridgeWorld::Bridge(13));
        world.bridge().vanish();
        EXPECT_EQ(wait.wait(world.path()), 0);
        EXPECT_EQ(world.clock().sleepCount(10), static_cast<std::size_t>(wait.rereads));
    }
}

TEST(SpiStatusWaitsTest, ConditionAtTheFirstReadCostsNoSleep) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    EXPECT_EQ(bridge::WaitSpiFlashReady(world.path()), 1);
    EXPECT_EQ(bridge::WaitSpiUnprotected(world.path()), 1);
    // Set just before the one wait that needs it; the two waits above pass on the initial status.
    SetStatus(world, 0x02);
    EXPECT_EQ(bridge::WaitSpiStatusSet(world.path(), 0x02), 1);
    EXPECT_EQ(CountSub(world.log(), kSubStatus), 3u);
    EXPECT_EQ(world.clock().sleepCount(), 0u);
}

TEST(SpiStatusWaitsTest, ReadyWaitPollsEveryTenMillisecondsUntilTheEraseEnds) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    KeepBusyFor(world, 400);
    EXPECT_EQ(bridge::WaitSpiFlashReady(world.path()), 1);
    // 400 ms of erase at 10 ms a step is 40 sleeps. The first read comes before any sleep, which
    // makes 41 reads.
    EXPECT_EQ(world.clock().sleepCount(10), 40u);
    EXPECT_EQ(CountSub(world.log(), kSubStatus), 41u);
}

TEST(SpiStatusWaitsTest, ReadyWaitGivesUpAfterFiveHundredRereads) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    KeepBusyFor(world, 5010);  // ready only at the 501st re-read
    EXPECT_EQ(bridge::WaitSpiFlashReady(world.path()), 0);
    EXPECT_EQ(world.clock().sleepCount(10), 500u);

    BridgeWorld justInTime(BridgeWorld::Bridge(13));
    // At the last reread exactly 5000 ms have passed, and an erase that ends at that moment counts
    // as finished.
    KeepBusyFor(justInTime, 5000);  // ready at the 500th re-read
    EXPECT_EQ(bridge::WaitSpiFlashReady(justInTime.path()), 1);
    EXPECT_EQ(justInTime.clock().sleepCount(10), 500u);
}

TEST(SpiStatusWaitsTest, OneFailedReadCostsOneSleep) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    // Without always() the rule fires once, so the second read succeeds and the wait passes.
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(2, kSubStatus).callFails());
    EXPECT_EQ(bridge::WaitSpiFlashReady(world.path()), 1);
    EXPECT_EQ(world.clock().sleepCount(10), 1u);
}

TEST(SpiStatusWaitsTest, ProtectionThatStaysFailsTheUnprotectWait) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    SetStatus(world, 0x04);  // BP0
    EXPECT_EQ(bridge::WaitSpiUnprotected(world.path()), 0);
    EXPECT_EQ(world.clock().sleepCount(10), 300u);
    // Bits above 2 are not the wait's business.
    SetStatus(world, 0x18);
    // Clears the log and the sleep count, so the 300 sleeps above don't count in the check below.
    world.forget();
    EXPECT_EQ(bridge::WaitSpiUnprotected(world.path()), 1);
    EXPECT_EQ(world.clock().sleepCount(), 0u);
}

TEST(SpiStatusWaitsTest, StatusSetWaitLooksOnlyAtItsMask) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    // 0x1C has bits 2, 3 and 4 set. Mask 0x02 shares none of them and times out. Mask 0x06 shares
    // only bit 2 and passes, so one set bit of the mask is enough.
    SetStatus(world, 0x1C);
    EXPECT_EQ(bridge::WaitSpiStatusSet(world.path(), 0x02), 0);
    EXPECT_EQ(world.clock().sleepCount(10), 300u);
    world.forget();
    EXPECT_EQ(bridge::WaitSpiStatusSet(world.path(), 0x06), 1);
    EXPECT_EQ(world.clock().sleepCount(), 0u);
}

Bytes Pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The i * 7 part repeats every 256 bytes; adding i >> 8 shifts each such page, so a piece
        // read from a wrong page shows up. Byte 0 is 0, byte 256 is 1.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    return bytes;
}

void LoadFlash(BridgeWorld& world, const Bytes& image) {
    world.bridge().inspect([&](sim::BridgeState& state) { state.flash.load(image); });
}

TEST(SpiStatusWaitsTest, ChunkedReadFillsABufferOfExactlyTheLength) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    const Bytes image = Pattern(0x10000);
    LoadFlash(world, image);
    // Exactly 12000 bytes: the last piece may not overrun (AddressSanitizer watches).
    Bytes buffer(12000);
    ASSERT_EQ(bridge::ReadSpiFlashChunked(world.path(), 0x1000, buffer.data(), 12000), 1);
    EXPECT_EQ(buffer, Bytes(image.begin() + 0x1000, image.begin() + 0x1000 + 12000));

    std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> reads;
    for (const auto& record : world.log()) {
        if (record.cdb[2] == kSubRead) {
            reads.push_back({record.cdbBytes(), record.transferLength});
        }
    }
    // 12000 bytes are split into 8192 and 3808. The second read starts at 0x1000 + 0x2000 =
    // 0x3000, which stands high byte first in bytes 3 to 5.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].first, (Bytes{0xFF, 0x04, 0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reads[0].second, 8192u);
    EXPECT_EQ(reads[1].first, (Bytes{0xFF, 0x04, 0x10, 0x00, 0x30, 0x00, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reads[1].second, 12000u - 8192u);
    // One wait before all, one before each piece.
    EXPECT_EQ(CountSub(world.log(), kSubStatus), 3u);
}

TEST(SpiStatusWaitsTest, ChunkedReadOfWholePiecesAndOfNothing) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    const Bytes image = Pattern(0x10000);
    LoadFlash(world, image);
    Bytes buffer(16384);
    ASSERT_EQ(bridge::ReadSpiFlashChunked(world.path(), 0, buffer.data(), 16384), 1);
    EXPECT_EQ(buffer, Bytes(image.begin(), image.begin() + 16384));
    // 16384 is exactly two pieces, so no third, empty read may follow.
    EXPECT_EQ(CountSub(world.log(), kSubRead), 2u);

    world.forget();
    // Length 0 is reported as a failure and sends nothing, not even the status read of the first
    // wait.
    EXPECT_EQ(bridge::ReadSpiFlashChunked(world.path(), 0, buffer.data(), 0), 0);
    EXPECT_TRUE(world.log().empty());
}

TEST(SpiStatusWaitsTest, ChunkedReadStopsAtTheFirstFailedPiece) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    world.bridge().faults().add(
        sim::FaultRule::On(0xFF).withByte(2, kSubRead).nth(2).checkCondition());
    // 30000 bytes would take four pieces. The second one fails, and it is neither repeated nor
    // followed by the third.
    Bytes buffer(30000);
    EXPECT_EQ(bridge::ReadSpiFlashChunked(world.path(), 0, buffer.data(), 30000), 0);
    EXPECT_EQ(CountSub(world.log(), kSubRead), 2u);
}

TEST(SpiStatusWaitsTest, ChunkedReadNeedsTheFlashReadyFirst) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    // Longer than the 5000 ms the ready wait allows, so the call gives up before its first read.
    KeepBusyFor(world, 6000);
    Bytes buffer(100);
    EXPECT_EQ(bridge::ReadSpiFlashChunked(world.path(), 0, buffer.data(), 100), 0);
    EXPECT_EQ(CountSub(world.log(), kSubRead), 0u);

    BridgeWorld gone(BridgeWorld::Bridge(13));
    gone.bridge().vanish();
    EXPECT_EQ(bridge::ReadSpiFlashChunked(gone.path(), 0, buffer.data(), 100), 0);
}

}  // namespace
