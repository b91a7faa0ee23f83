// The transport's promises, seen from the simulated bridge: what goes out on
// the wire, what comes back into the caller's buffer, and when the result is 1.
#include "bridge/scsi_transport.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim_device_io.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using platform::DataDirection;
using sim::FaultRule;
using Bytes = std::vector<std::uint8_t>;

// Sends commands to a simulated bridge through the four senders, data-in and data-out, each by
// path or by open handle, and compares the bridge's log, the caller's buffer and the result. The
// path senders open and close the device themselves; the handle senders work on a handle that the
// test opens first and closes afterwards. Plain tests cover single promises, while the
// parameterised suites run tables of lengths, time-outs and outcomes through the same fixture. Log
// entries are read by position, so the order in which a test sends its commands matters.
constexpr std::uint8_t kReadMemory4[12] = {0xDF, 0x10, 0, 0, 4, 0, 0x50, 0x00, 0, 0, 0, 0xFD};
constexpr std::uint8_t kWriteMemory[12] = {0xDF, 0x00, 0, 0, 1, 0, 0x50, 0x00, 0, 0, 0, 0xFE};

// Adds drive letter E to the bridge's disk, so that the device can also be reached as a volume in
// the device number test.
sim::BridgeSpec BridgeWithVolume() {
    auto spec = BridgeWorld::Bridge(4);
    spec.master->volumes = "E";
    return spec;
}

class TransportTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so faults, memory and log entries do not carry
    // over from one test to the next.
    BridgeWorld world_{BridgeWithVolume()};

    sim::SimDeviceIo& io() { return world_.platform().simDeviceIo(); }
    // The caller owns the handle and closes it through io().
    platform::DeviceHandle openDisk() {
        return io().open(world_.path(), platform::DeviceAccess::ReadWrite, nullptr);
    }
    std::vector<std::string> debugLines() { return world_.platform().simSystem().debugLines(); }
};

TEST_F(TransportTest, APathCommandOpensAndClosesTheDeviceOnce) {
    Bytes buffer(4);
    // Taken before the call so that only the opens made by the command itself are counted.
    const auto opens = io().opensSoFar();
    EXPECT_EQ(bridge::SendScsiCommandIn(world_.path(), kReadMemory4, 12, buffer.data(), 4), 1);
    EXPECT_EQ(io().opensSoFar(), opens + 1);
    EXPECT_EQ(io().openHandleCount(), 0u);
}

// The 0xAA fill tells a cleared buffer from one left alone, and the memory holds 1 to 4 so that
// data slipping through would show as well. The fault has to last, since a path command and a
// handle command both run into it.
TEST_F(TransportTest, AFailedDataInCommandLeavesZerosWhateverTheBufferHeld) {
    world_.bridge().setMemory(0x5000, Bytes{1, 2, 3, 4});
    world_.bridge().faults().add(FaultRule::On(0xDF).checkCondition().always());
    Bytes buffer(4, 0xAA);
    EXPECT_EQ(bridge::SendScsiCommandIn(world_.path(), kReadMemory4, 12, buffer.data(), 4), 0);
    EXPECT_EQ(buffer, Bytes(4, 0));

    const auto handle = openDisk();
    // Filled again because the path command has just zeroed it; otherwise the handle sender would
    // pass without clearing anything.
    buffer.assign(4, 0xAA);
    EXPECT_EQ(bridge::SendScsiCommandInByHandle(handle, kReadMemory4, 12, buffer.data(), 4), 0);
    EXPECT_EQ(buffer, Bytes(4, 0));
    io().close(handle);
}

// A short transfer still counts as success. Of the four bytes asked for, two arrive, the count
// reports 2, and the other two become 0 instead of keeping 0xAA.
TEST_F(TransportTest, BytesTheDeviceDidNotSendReadAsZero) {
    world_.bridge().setMemory(0x5000, Bytes{1, 2, 3, 4});
    world_.bridge().faults().add(FaultRule::On(0xDF).shortTransfer(2).always());
    Bytes buffer(4, 0xAA);
    std::uint32_t transferred = 0;
    EXPECT_EQ(
        bridge::SendScsiCommandIn(world_.path(), kReadMemory4, 12, buffer.data(), 4, &transferred),
        1);
    EXPECT_EQ(buffer, (Bytes{1, 2, 0, 0}));
    EXPECT_EQ(transferred, 2u);
}

// Sets the length the caller passes against the length the bridge sees, which differ when the
// caller asks for 1.
struct LengthCase {
    const char* name;
    bool byHandle;
    DataDirection direction;
    std::uint32_t length;
    std::uint32_t onTheWire;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

class TransferLengths : public TransportTest, public ::testing::WithParamInterface<LengthCase> {};

// Length 0 moves no data in either direction; length 1 travels as 2.
TEST_P(TransferLengths, GoOutAsTheRulesSay) {
    const auto& c = GetParam();
    // Two known bytes are needed because a read of length 1 fetches both: 0x5A must reach the
    // caller, while 0x6B must be dropped.
    world_.bridge().setMemory(0x5000, Bytes{0x5A, 0x6B});
    const bool in = c.direction == DataDirection::In;
    const auto* cdb = in ? kReadMemory4 : kWriteMemory;
    Bytes buffer = {0x77, 0xEE};  // byte 1 is a guard: never the caller's
    const auto handle = openDisk();
    // Exactly one of the four conditions holds for a case, so one command is logged. The result is
    // ignored because this test judges the log and the buffer.
    if (c.byHandle && in)
        (void)bridge::SendScsiCommandInByHandle(handle, cdb, 12, buffer.data(), c.length);
    if (c.byHandle && !in)
        (void)bridge::SendScsiCommandOutByHandle(handle, cdb, 12, buffer.data(), c.length);
    if (!c.byHandle && in)
        (void)bridge::SendScsiCommandIn(world_.path(), cdb, 12, buffer.data(), c.length);
    if (!c.byHandle && !in)
        (void)bridge::SendScsiCommandOut(world_.path(), cdb, 12, buffer.data(), c.length);
    io().close(handle);

    const auto log = world_.log();
    ASSERT_EQ(log.size(), 1u);
    // A command without data still carries the direction of its sender, but has length 0 and no
    // data buffer.
    EXPECT_EQ(log[0].direction, c.direction);
    EXPECT_EQ(log[0].transferLength, c.onTheWire);
    EXPECT_EQ(log[0].hasDataBuffer, c.onTheWire != 0);
    if (c.length == 1 && in) {
        EXPECT_EQ(buffer, (Bytes{0x5A, 0xEE})) << "only the first byte reaches the caller";
    }
    if (c.length == 1 && !in) {
        EXPECT_EQ(log[0].dataOut, (Bytes{0x77, 0x00})) << "the byte and a 0";
    }
    if (c.length == 0) {
        EXPECT_EQ(buffer, (Bytes{0x77, 0xEE}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferLengths,
                         ::testing::Values(LengthCase{"PathIn0", false, DataDirection::In, 0, 0},
                                           LengthCase{"PathOut0", false, DataDirection::Out, 0, 0},
                                           LengthCase{"PathIn1", false, DataDirection::In, 1, 2},
                                           LengthCase{"PathOut1", false, DataDirection::Out, 1, 2},
                                           LengthCase{"HandleIn1", true, DataDirection::In, 1, 2},
                                           LengthCase{"HandleOut1", true, DataDirection::Out, 1, 2},
                                           LengthCase{"HandleOut0", true, DataDirection::Out, 0,
                                                      0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The time-out is given for the path data-out sender alone, as the other three do not depend on
// the CDB.
struct TimeOutCase {
    const char* name;
    Bytes cdb;
    std::uint32_t pathOut;  // the time-out SendScsiCommandOut gives it
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const TimeOutCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeOuts : public TransportTest, public ::testing::WithParamInterface<TimeOutCase> {};

// Data-in is always 10 s and by-handle always 10 s; data-out by path is
// 50 s but 100 s for the two chip erases.
TEST_P(TimeOuts, FollowTheTable) {
    const auto& c = GetParam();
    // The four commands go out as path out, path in, handle out, handle in, and the log is checked
    // by that order. A null buffer is accepted here because the length is 0.
    const auto handle = openDisk();
    (void)bridge::SendScsiCommandOut(world_.path(), c.cdb.data(), 12, nullptr, 0);
    (void)bridge::SendScsiCommandIn(world_.path(), c.cdb.data(), 12, nullptr, 0);
    (void)bridge::SendScsiCommandOutByHandle(handle, c.cdb.data(), 12, nullptr, 0);
    (void)bridge::SendScsiCommandInByHandle(handle, c.cdb.data(), 12, nullptr, 0);
    io().close(handle);
    const auto log = world_.log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].timeOutSeconds, c.pathOut);
    EXPECT_EQ(log[1].timeOutSeconds, 10u);
    EXPECT_EQ(log[2].timeOutSeconds, 10u);
    EXPECT_EQ(log[3].timeOutSeconds, 10u);
    // The function that picks the time-out must agree with what was actually sent.
    EXPECT_EQ(bridge::DataOutTimeOut(c.cdb.data(), 12), c.pathOut);
}

// Two patterns earn 100 s. One is 0x13 in byte 2, whatever the opcode, as the 0x3B row shows. The
// other is 0xDF with 0xFB in byte 11 and 3 as the mode in byte 1, where 0x83 counts like 0x03.
// Changing one part of the second pattern, as with 0x01, 0x10 or a final 0xFE, gives 50 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeOuts,
    ::testing::Values(
        TimeOutCase{"FlashChannelChipErase", {0xFF, 0x04, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 100},
        TimeOutCase{"ByteTwo13OfAnyOpcode", {0x3B, 0x00, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 100},
        TimeOutCase{"TaskFileChipErase", {0xDF, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFB}, 100},
        TimeOutCase{
            "ChipEraseWithFirstWriteMark", {0xDF, 0x83, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFB}, 100},
        TimeOutCase{"FbWithDataInDirection", {0xDF, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFB}, 50},
        TimeOutCase{"SectorEraseWrite", {0xDF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFB}, 50},
        TimeOutCase{
            "ModeThreeOnAnotherOperation", {0xDF, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE}, 50},
        TimeOutCase{"PlainWrite", {0xDF, 0x00, 0, 0, 0, 0, 0x50, 0, 0, 0, 0, 0xFE}, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty fault stands for an undisturbed command. The results are kept apart by path and by
// handle because the two kinds of sender judge success differently.
struct OutcomeCase {
    const char* name;
    std::optional<FaultRule> fault;
    int byPath;
    int byHandle;  // the handle senders do not look at the error left
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class SuccessRule : public TransportTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SuccessRule, OneOnlyForACompletedGoodCommand) {
    const auto& c = GetParam();
    // The parameter is const, so the rule is copied before it is made lasting. It has to last
    // because four commands follow, and both CDBs start with the 0xDF it matches.
    if (c.fault)
        world_.bridge().faults().add(FaultRule(*c.fault).always());
    Bytes buffer(4);
    const auto handle = openDisk();
    EXPECT_EQ(bridge::SendScsiCommandIn(world_.path(), kReadMemory4, 12, buffer.data(), 4),
              c.byPath);
    EXPECT_EQ(bridge::SendScsiCommandOut(world_.path(), kWriteMemory, 12, buffer.data(), 1),
              c.byPath);
    EXPECT_EQ(bridge::SendScsiCommandInByHandle(handle, kReadMemory4, 12, buffer.data(), 4),
              c.byHandle);
    EXPECT_EQ(bridge::SendScsiCommandOutByHandle(handle, kWriteMemory, 12, buffer.data(), 1),
              c.byHandle);
    io().close(handle);
}

// The error-left row is the one that separates the senders: the command completes with good
// status, so by handle it gives 1, but by path the remaining error turns it into 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuccessRule,
    ::testing::Values(OutcomeCase{"CallFails", FaultRule::On(0xDF).callFails(), 0, 0},
                      OutcomeCase{"ErrorLeft", FaultRule::On(0xDF).errorLeft(), 0, 1},
                      OutcomeCase{"StatusNotGood", FaultRule::On(0xDF).checkCondition(), 0, 0},
                      OutcomeCase{"AllGood", std::nullopt, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Contrast this with a command that fails on an open device, which zeroes the buffer. Here nothing
// could be opened, so the 0xAA bytes must survive. Q is a letter this bridge does not have.
TEST_F(TransportTest, APathThatDoesNotExistSendsNothingAndLeavesTheBuffer) {
    Bytes buffer(4, 0xAA);
    EXPECT_EQ(bridge::SendScsiCommandIn(
                  "\\\\?\\usbstor#disk&ven_none#0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
                  kReadMemory4, 12, buffer.data(), 4),
              0);
    EXPECT_EQ(bridge::SendScsiCommandIn("\\\\.\\Q:", kReadMemory4, 12, buffer.data(), 4), 0);
    EXPECT_EQ(buffer, Bytes(4, 0xAA));
    EXPECT_TRUE(world_.log().empty());
}

TEST_F(TransportTest, RefusedRequestsSendNothingAndLeaveADebugLine) {
    const Bytes longCdb(17, 0);
    Bytes buffer(8192);
    // Lowers the limit so that the 8192-byte buffer is large enough to exceed it.
    io().setMaxTransferLength(4096);
    const auto handle = openDisk();
    // The requests run while this array is being initialised, in the order written, so the handle
    // must stay open until after it.
    struct {
        const char* what;
        int result;
    } const refused[] = {
        {"CDB of 17",
         bridge::SendScsiCommandIn(world_.path(), longCdb.data(), 17, buffer.data(), 4)},
        {"null buffer", bridge::SendScsiCommandOut(world_.path(), kWriteMemory, 12, nullptr, 4)},
        {"above the limit",
         bridge::SendScsiCommandIn(world_.path(), kReadMemory4, 12, buffer.data(), 8192)},
        {"above the limit by handle",
         bridge::SendScsiCommandInByHandle(handle, kReadMemory4, 12, buffer.data(), 8192)},
        {"null buffer by handle",
         bridge::SendScsiCommandInByHandle(handle, kReadMemory4, 12, nullptr, 4)},
    };
    io().close(handle);
    for (const auto& request : refused) {
        EXPECT_EQ(request.result, 0) << request.what;
    }
    EXPECT_TRUE(world_.log().empty());
    // One line per refusal, which also means that opening the disk and lowering the limit wrote
    // none.
    EXPECT_EQ(debugLines().size(), std::size(refused));
    // The CDB still asks for four bytes; the limit is applied to the length argument.
    EXPECT_EQ(bridge::SendScsiCommandIn(world_.path(), kReadMemory4, 12, buffer.data(), 4096), 1)
        << "the limit itself is allowed";
}

// The shared device number is what ties a drive letter to its disk. A missing letter gives 0, and
// so does a disk path that worked before once the bridge has vanished.
TEST_F(TransportTest, StorageDeviceNumbersOfADiskAndItsVolumeMatch) {
    platform::StorageDeviceNumber disk;
    platform::StorageDeviceNumber volume;
    ASSERT_EQ(bridge::GetStorageDeviceNumber(world_.path(), &disk), 1);
    ASSERT_EQ(bridge::GetStorageDeviceNumber("\\\\.\\E:", &volume), 1);
    EXPECT_EQ(disk.deviceType, platform::kFileDeviceDisk);
    EXPECT_EQ(volume.deviceNumber, disk.deviceNumber);
    EXPECT_EQ(bridge::GetStorageDeviceNumber("\\\\.\\Q:", &volume), 0);
    world_.bridge().vanish();
    EXPECT_EQ(bridge::GetStorageDeviceNumber(world_.path(), &disk), 0);
}

}  // namespace
