// A simulated command slower than its request's time-out fails the way the
// Linux backend reports a time-out; the transport's table of time-outs
// decides which commands may take longer.
#include <gtest/gtest.h>

#include "bridge/scsi_transport.h"
#include "bridge/taskfile_commands.h"
#include "sim_world_fixture.h"

namespace {

using sim::FaultRule;
using sim_test::FlashCdb;
using sim_test::ReadMemoryCdb;
using Bytes = std::vector<std::uint8_t>;

class CommandTimeOutTest : public sim_test::SimWorldTest {};

// The kinds of command tried, each with a different time-out in the transport.
enum class Road { StatusRead, MemoryWrite, ChipErase };

struct TimeOutCase {
    const char* name;
    Road road;
    std::uint32_t delayMs;
    bool completes;
    // For a command that completes this is its delay, plus the flash's busy time after an erase.
    // For one that times out it is the time-out itself: a read delayed 10,001 ms costs 10,000 ms.
    std::uint64_t clockMs;  // clock time the command takes on the station's side
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const TimeOutCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from a Test class, so the parameter comes in through
// WithParamInterface rather than TestWithParam.
class TimeOutCases : public CommandTimeOutTest, public ::testing::WithParamInterface<TimeOutCase> {
  protected:
    // Sends the road's command through the transport; 1 when it completed.
    int sendOn(Road road) {
        const auto disk = diskPath("disk");
        if (road == Road::StatusRead) {
            std::uint8_t status[2] = {0xEE, 0xEE};
            return bridge::ReadBridgeStatusWord(disk.c_str(), status);
        }
        if (road == Road::MemoryWrite) {
            const std::uint8_t bytes[2] = {0xAB, 0xCD};
            return bridge::WriteBridgeMemory(disk.c_str(), bytes, 0x5000, 2);
        }
        const auto cdb = FlashCdb(0x03, 0, 0, 0xFB);
        return bridge::SendScsiCommandOut(diskPath("flash").c_str(), cdb.data(), 12, nullptr, 0);
    }
};

TEST_P(TimeOutCases, ASlowCommandCompletesOnlyWithinItsTimeOut) {
    const auto& c = GetParam();
    const auto* name = c.road == Road::ChipErase ? "flash" : "disk";
    // The rule goes on the bridge that sendOn will address: the erase is sent to "flash", the
    // other two roads to "disk".
    bridge(name).faults().add(FaultRule::On(0xDF).slow(c.delayMs));
    const auto before = clock().elapsedMs();

    EXPECT_EQ(sendOn(c.road), c.completes ? 1 : 0);

    EXPECT_EQ(clock().elapsedMs() - before, c.clockMs);
    const auto log = bridge(name).commandLog();
    // A command that timed out is logged once with a failed call, so the transport does not send
    // it again.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].callOk, c.completes);
}

// Data-in by path waits 10 s, data-out 50 s, a chip erase 100 s; the erase
// itself then keeps the flash busy for its 4 s.
INSTANTIATE_TEST_SUITE_P(
    Roads, TimeOutCases,
    ::testing::Values(TimeOutCase{"readWellWithin", Road::StatusRead, 9'000, true, 9'000},
                      TimeOutCase{"readJustOnTime", Road::StatusRead, 10'000, true, 10'000},
                      TimeOutCase{"readOneMsLate", Road::StatusRead, 10'001, false, 10'000},
                      TimeOutCase{"read200s", Road::StatusRead, 200'000, false, 10'000},
                      TimeOutCase{"write40s", Road::MemoryWrite, 40'000, true, 40'000},
                      TimeOutCase{"write60s", Road::MemoryWrite, 60'000, false, 50'000},
                      TimeOutCase{"erase60s", Road::ChipErase, 60'000, true, 60'000 + 4'000},
                      TimeOutCase{"erase200s", Road::ChipErase, 200'000, false, 100'000}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the device layer directly, without the transport, so the time-out is the request's own: 10
// s against a delay of 11 s.
TEST_F(CommandTimeOutTest, ATimedOutCallFailsWithTheTimeOutErrorAndDoesNothing) {
    auto& io = platform_->deviceIo();
    const auto path = diskPath("disk");
    const auto handle = io.open(path.c_str(), platform::DeviceAccess::ReadWrite, nullptr);
    ASSERT_NE(handle, platform::kInvalidDevice);
    // Differs from the AB CD the request carries, so a write that took effect despite the time-out
    // would show in the memory.
    bridge("disk").setMemory(0x5000, Bytes{0x11, 0x22});
    bridge("disk").faults().add(FaultRule::On(0xDF).slow(11'000));
    const auto cdb = Bytes{0xDF, 0x00, 0, 0, 2, 0, 0x50, 0x00, 0, 0, 0, 0xFE};
    Bytes data = {0xAB, 0xCD};
    platform::ScsiPassThroughRequest request;
    request.cdbLength = 12;
    std::copy(cdb.begin(), cdb.end(), request.cdb.begin());
    request.dataTransferLength = 2;
    request.dataBuffer = data.data();
    request.timeOutSeconds = 10;

    const auto call = io.passThrough(handle, request);
    io.close(handle);

    EXPECT_FALSE(call.ok);
    EXPECT_EQ(call.error, platform::kErrorSemTimeout);
    // The length went in as 2 and comes back as 0: a timed-out call reports no bytes moved.
    EXPECT_EQ(request.dataTransferLength, 0u);
    EXPECT_EQ(bridge("disk").memory(0x5000, 2), (Bytes{0x11, 0x22})) << "aborted before it acted";
}

// The default is 60 s, end included: the first command takes 60,000 ms and completes, while the
// second falls under the nth(2) rule with 60,001 ms and times out.
TEST_F(CommandTimeOutTest, ARequestWithoutATimeOutWaitsTheSystemDefault) {
    bridge("disk").faults().add(FaultRule::On(0xDF).slow(60'000));
    bridge("disk").faults().add(FaultRule::On(0xDF).nth(2).slow(60'001));
    EXPECT_TRUE(in(diskPath("disk"), ReadMemoryCdb(0x5000, 2), 2).call.ok);
    const auto late = in(diskPath("disk"), ReadMemoryCdb(0x5000, 2), 2);
    EXPECT_FALSE(late.call.ok);
    EXPECT_EQ(late.call.error, platform::kErrorSemTimeout);
}

}  // namespace
