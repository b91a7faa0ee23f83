// READ/WRITE(10), READ CAPACITY and the ATA pass-through commands: their
// bytes, and a round trip over the simulated drive's disk.
#include "bridge/standard_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using platform::DataDirection;
using Bytes = std::vector<std::uint8_t>;

// A handle on the bridge's disk for the by-handle commands, closed at the end.
class OpenHandle {
  public:
    // Starts from `kInvalidDevice` and takes whatever `open` returns. The error code is not looked
    // at here, so the tests notice a bad handle through the results and the log of the commands
    // sent on it.
    explicit OpenHandle(const char* path) {
        platform::ErrorCode error = platform::kErrorNone;
        handle_ =
            platform::current().deviceIo().open(path, platform::DeviceAccess::ReadWrite, &error);
    }
    // Locals are destroyed in reverse order, so a handle declared after its BridgeWorld is closed
    // while that world still exists. Keep that order in new tests.
    ~OpenHandle() { platform::current().deviceIo().close(handle_); }
    platform::DeviceHandle get() const { return handle_; }

  private:
    platform::DeviceHandle handle_ = platform::kInvalidDevice;
};

// 512 * 13 is 6656, a multiple of 256, so `i * 13` alone would give every 512-byte block the same
// content. The `i >> 9` term adds one per block: with seed 3, byte 0 is 3 and byte 512 is 4. The
// tests that read one block further on depend on that difference.
Bytes Pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 9));
    }
    return bytes;
}

// Addresses travel high byte first in bytes 2-5 and the block count in bytes 7-8: 4096 / 512 = 8
// gives 00 08, and 1000 / 512 = 1 gives 00 01. The results are dropped because only the bytes sent
// matter here.
TEST(StandardCommandsTest, Read10AndWrite10SendTheirGoldenBytes) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    OpenHandle handle(world.path());
    Bytes buffer(4096);
    (void)bridge::Read10ByHandle(handle.get(), buffer.data(), 0x10203, 4096, 512);
    (void)bridge::Write10ByHandle(handle.get(), buffer.data(), 0xA1B2C3D4, 1000, 512);
    const auto log = world.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].cdbBytes(),
              (Bytes{0x28, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0x08, 0x00}));
    EXPECT_EQ(log[0].direction, DataDirection::In);
    EXPECT_EQ(log[0].transferLength, 4096u);
    // The block count drops the remainder; the bytes go as given.
    EXPECT_EQ(log[1].cdbBytes(),
              (Bytes{0x2A, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(log[1].direction, DataDirection::Out);
    EXPECT_EQ(log[1].transferLength, 1000u);
    EXPECT_EQ(log[1].timeOutSeconds, 10u);
}

// The 48-bit address is not stored in one run. For 0x00123456789A, bytes 7, 9 and 11 hold the
// upper half as 34, 12, 00, and bytes 8, 10 and 12 hold the lower half as 9A, 78, 56. The count in
// byte 6 is length over block size: 65536 / 512 = 0x80, and 8192 / 4096 = 2.
TEST(StandardCommandsTest, DmaTransfersSendTheirGoldenBytes) {
    BridgeWorld world(BridgeWorld::Bridge(21));
    Bytes buffer(65536);
    (void)bridge::ReadSectorsDmaExt(world.path(), buffer.data(), 0x00123456789AULL, 65536, 512);
    (void)bridge::WriteSectorsDmaExt(world.path(), buffer.data(), 0x0000FEDCBA98ULL, 8192, 4096);
    const auto log = world.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].cdbBytes(), (Bytes{0x85, 0x15, 0x0B, 0x00, 0x00, 0x00, 0x80, 0x34, 0x9A, 0x12,
                                        0x78, 0x00, 0x56, 0x60, 0x25, 0x00}));
    EXPECT_EQ(log[0].direction, DataDirection::In);
    EXPECT_EQ(log[0].transferLength, 65536u);
    EXPECT_EQ(log[1].cdbBytes(), (Bytes{0x85, 0x17, 0x03, 0x00, 0x00, 0x00, 0x02, 0xFE, 0x98, 0x00,
                                        0xBA, 0x00, 0xDC, 0x60, 0x35, 0x00}));
    EXPECT_EQ(log[1].direction, DataDirection::Out);
    // The pass-through write is given 50 seconds, where WRITE(10) in the test before gets 10.
    EXPECT_EQ(log[1].timeOutSeconds, 50u);
}

TEST(StandardCommandsTest, CapacityAndFlushSendTheirGoldenBytes) {
    BridgeWorld world(BridgeWorld::Bridge(21));
    {
        // The inner block closes this handle before the two commands that take a path are sent.
        OpenHandle handle(world.path());
        bridge::ReadBlockLengthByHandle(handle.get());
    }
    bridge::GetLastLba64(world.path());
    (void)bridge::FlushCacheExt(world.path());
    const auto log = world.log();
    ASSERT_EQ(log.size(), 3u);
    // READ CAPACITY(10) goes out in a 12-byte block, its ten bytes padded with zeros, and asks for
    // the 8-byte reply.
    EXPECT_EQ(log[0].cdbBytes(), Bytes({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log[0].transferLength, 8u);
    EXPECT_EQ(log[1].cdbBytes(), Bytes({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}));
    EXPECT_EQ(log[1].transferLength, 16u);
    EXPECT_EQ(log[2].cdbBytes(),
              Bytes({0xA1, 0x06, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0xEA, 0x00, 0x00}));
    // The flush moves no data, yet its request is marked Out with a length of zero.
    EXPECT_EQ(log[2].direction, DataDirection::Out);
    EXPECT_EQ(log[2].transferLength, 0u);
}

// Reading back the same range would also succeed if both commands ignored the address. The later
// read at 101 rules that out, since it must return the second of the four blocks written from 100.
TEST(StandardCommandsTest, Write10ThenRead10RoundTripsOverTheDisk) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    OpenHandle handle(world.path());
    const Bytes written = Pattern(2048, 3);
    ASSERT_EQ(bridge::Write10ByHandle(handle.get(), written.data(), 100, 2048, 512), 1);
    Bytes back(2048);
    ASSERT_EQ(bridge::Read10ByHandle(handle.get(), back.data(), 100, 2048, 512), 1);
    EXPECT_EQ(back, written);
    // One block further on, the disk holds what came after the first block.
    Bytes shifted(512);
    ASSERT_EQ(bridge::Read10ByHandle(handle.get(), shifted.data(), 101, 512, 512), 1);
    EXPECT_EQ(shifted, Bytes(written.begin() + 512, written.begin() + 1024));
}

// The data goes in through the pass-through write and one block comes out through READ(10), so
// both families have to number the blocks alike. The address 0x20000 does not fit 16 bits, which
// exercises the higher address bytes too.
TEST(StandardCommandsTest, DmaWriteThenReadRoundTripsAndMeetsRead10) {
    BridgeWorld world(BridgeWorld::Bridge(21));
    const Bytes written = Pattern(8192, 9);
    ASSERT_EQ(bridge::WriteSectorsDmaExt(world.path(), written.data(), 0x20000, 8192, 512), 1);
    Bytes back(8192);
    ASSERT_EQ(bridge::ReadSectorsDmaExt(world.path(), back.data(), 0x20000, 8192, 512), 1);
    EXPECT_EQ(back, written);
    OpenHandle handle(world.path());
    Bytes viaRead10(512);
    ASSERT_EQ(bridge::Read10ByHandle(handle.get(), viaRead10.data(), 0x20001, 512, 512), 1);
    EXPECT_EQ(viaRead10, Bytes(written.begin() + 512, written.begin() + 1024));
}

TEST(StandardCommandsTest, ATransferBeyondTheDiskFails) {
    auto spec = BridgeWorld::Bridge(21);
    // The size is set in the spec first because the world is built from it.
    spec.master->sectors = 1000;
    BridgeWorld world(spec);
    Bytes buffer(1024);
    // With 1000 sectors the last address is 999. Two sectors from 999 would need 1000 as well and
    // fail, while two from 998 end exactly on the last one.
    EXPECT_EQ(bridge::ReadSectorsDmaExt(world.path(), buffer.data(), 999, 1024, 512), 0);
    EXPECT_EQ(bridge::ReadSectorsDmaExt(world.path(), buffer.data(), 998, 1024, 512), 1);
}

TEST(StandardCommandsTest, CapacityReportsTheDrivesGeometry) {
    auto spec = BridgeWorld::Bridge(21);
    spec.master->sectors = 0x1234567;
    spec.master->sectorSize = 4096;
    BridgeWorld world(spec);
    // The last address is one less than the sector count: 0x1234567 - 1 = 0x1234566.
    EXPECT_EQ(bridge::GetLastLba64(world.path()), 0x1234566u);
    OpenHandle handle(world.path());
    EXPECT_EQ(bridge::ReadBlockLengthByHandle(handle.get()), 4096u);

    std::uint8_t reply[32] = {};
    ASSERT_EQ(bridge::ReadCapacity16(world.path(), reply, 32), 1);
    // Bytes 8-11 of the long reply carry the block length, high byte first: 00 00 10 00 is 4096.
    EXPECT_EQ(Bytes(reply + 8, reply + 12), (Bytes{0x00, 0x00, 0x10, 0x00}));
}

TEST(StandardCommandsTest, FailedCapacityFallsBackAndFlushSucceeds) {
    BridgeWorld world(BridgeWorld::Bridge(21));
    // A rule matches on the command's first byte, so these two stop both capacity commands and
    // leave the flush, which starts with 0xA1, alone.
    world.bridge().faults().add(sim::FaultRule::On(0x9E).checkCondition());
    world.bridge().faults().add(sim::FaultRule::On(0x25).checkCondition());
    EXPECT_EQ(bridge::GetLastLba64(world.path()), 0u);
    OpenHandle handle(world.path());
    // A failed command yields the default of 512, unlike a reply with an unusable length, which
    // yields `kRefusedBlockLength`.
    EXPECT_EQ(bridge::ReadBlockLengthByHandle(handle.get()), 512u);
    EXPECT_EQ(bridge::FlushCacheExt(world.path()), 1);
}

// The reply's block length, bytes 4-7, 00 00 02 00 for 512, bent by XOR.
struct BentLength {
    // Index of the reply byte that is changed; 6 is the one holding 0x02.
    std::uint32_t offset;
    std::uint8_t xorMask;
    std::uint32_t expected;
};

// Traced for byte 6: 0x02 ^ 0x22 = 0x20 makes the length 0x2000 = 8192, and 0x02 ^ 0x12 = 0x10
// makes it 4096. The case at offset 4 keeps the low bytes of 512, so a check that looked only at
// those would let it through.
TEST(StandardCommandsTest, UnusableBlockLengthsAreRefused) {
    const BentLength cases[] = {
        {6, 0x02, bridge::kRefusedBlockLength},  // 0
        {7, 0x08, bridge::kRefusedBlockLength},  // 520
        {6, 0x22, bridge::kRefusedBlockLength},  // 8192
        {6, 0x03, bridge::kRefusedBlockLength},  // 256
        {4, 0x80, bridge::kRefusedBlockLength},  // 0x80000200
        {6, 0x06, 1024},
        {6, 0x0A, 2048},
        {6, 0x12, 4096},
    };
    for (const auto& bent : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << bent.offset << " xor " << +bent.xorMask);
        // A new world for each case keeps the rule of one case from bending the reply of the next.
        BridgeWorld world(BridgeWorld::Bridge(13));
        world.bridge().faults().add(sim::FaultRule::On(0x25).corrupt({bent.offset}, bent.xorMask));
        OpenHandle handle(world.path());
        EXPECT_EQ(bridge::ReadBlockLengthByHandle(handle.get()), bent.expected);
    }
}

TEST(StandardCommandsTest, TransfersWithAnUnusableBlockSizeSendNothing) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    OpenHandle handle(world.path());
    Bytes buffer(4096);
    // The block count is a division by this size, so zero has to be turned away before the count
    // is worked out.
    for (const std::uint32_t size : {0u, 1u, 520u, 8192u}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(bridge::Read10ByHandle(handle.get(), buffer.data(), 0, 4096, size), 0);
        EXPECT_EQ(bridge::Write10ByHandle(handle.get(), buffer.data(), 0, 4096, size), 0);
        EXPECT_EQ(bridge::ReadSectorsDmaExt(world.path(), buffer.data(), 0, 4096, size), 0);
        EXPECT_EQ(bridge::WriteSectorsDmaExt(world.path(), buffer.data(), 0, 4096, size), 0);
    }
    // One look after the loop covers all sixteen calls. Opening the handle leaves no entry in the
    // log.
    EXPECT_TRUE(world.log().empty());
}

}  // namespace
