// The portable transport over the Linux backend, on a fake kernel: the rules
// the transport promises must hold with SG_IO underneath.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridge/scsi_transport.h"
#include "fake_kernel.h"
#include "platform/linux/linux_platform.h"

namespace {

// The kernel is declared before the machine and so outlives it, which matters because the
// machine's system calls go to that fake.
class TransportOnLinux : public ::testing::Test {
  protected:
    linuxtest::FakeKernel kernel;
    std::unique_ptr<linuxbackend::LinuxPlatform> machine;

    void SetUp() override {
        linuxbackend::LinuxPlatformOptions options;
        // A folder that does not exist keeps the real machine's devices out of the test.
        options.sysfsRoot = "/nonexistent-sysfs";
        options.calls = kernel.Calls();
        options.mapPath = linuxbackend::DevPathPassThrough("/dev");  // the node itself
        machine = std::make_unique<linuxbackend::LinuxPlatform>(std::move(options));
        platform::install(machine.get());
    }
    // Runs before the members are destroyed, so the installed pointer never refers to a platform
    // that is gone.
    void TearDown() override { platform::install(nullptr); }

    // The device answers data-in with bytes 1, 2, 3 ... and the given words.
    void Answer(std::uint8_t status, std::uint16_t host = 0, std::uint16_t driver = 0) {
        // Captured by value, because the lambda runs after Answer has returned. A later Answer
        // replaces the earlier one.
        kernel.answerSgIo = [=](sg_io_hdr& reply) {
            if (reply.dxfer_direction == SG_DXFER_FROM_DEV) {
                auto* bytes = static_cast<std::uint8_t*>(reply.dxferp);
                for (unsigned i = 0; i < reply.dxfer_len; ++i) {
                    // The cast wraps after 255, so in a 512-byte read byte 255 is 0 and byte 256
                    // is 1 again.
                    bytes[i] = static_cast<std::uint8_t>(i + 1);
                }
            }
            reply.status = status;
            reply.host_status = host;
            reply.driver_status = driver;
            // The ioctl itself succeeds whatever the status words say; a failed command shows only
            // in the header.
            return 0;
        };
    }
};

// An INQUIRY whose fifth byte asks for 36 bytes; the bytes not listed are zero.
constexpr std::uint8_t kInquiry[12] = {0x12, 0, 0, 0, 36};

TEST_F(TransportOnLinux, DataInCommandOpensTheNodeRunsSgIoAndCloses) {
    Answer(0);
    // The filler 0xEE (238) lies outside the expected 1 to 36, so bytes that were never written
    // would show.
    std::vector<std::uint8_t> buffer(36, 0xEE);
    std::uint32_t moved = 0;
    EXPECT_EQ(bridge::SendScsiCommandIn("/dev/sg2", kInquiry, 12, buffer.data(), 36, &moved), 1);
    EXPECT_EQ(moved, 36u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[35], 36);

    ASSERT_EQ(kernel.opens.size(), 1u);
    EXPECT_EQ(kernel.opens[0].path, "/dev/sg2");
    // The mask drops flags such as O_CLOEXEC and leaves the access mode, which is read-write even
    // for a command that only reads.
    EXPECT_EQ(kernel.opens[0].flags & O_ACCMODE, O_RDWR);
    ASSERT_EQ(kernel.sgIoCalls.size(), 1u);
    const auto& sent = kernel.sgIoCalls[0];
    EXPECT_EQ(sent.header.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(sent.header.cmd_len, 12);
    // SG_IO counts its timeout in milliseconds, so this is ten seconds.
    EXPECT_EQ(sent.header.timeout, 10000u);
    EXPECT_EQ(kernel.closes.size(), 1u);
}

TEST_F(TransportOnLinux, OneByteWriteLeavesAsTwoAndAChipEraseGetsAHundredSeconds) {
    Answer(0);
    const std::uint8_t eraseCdb[12] = {0xFF, 0x04, 0x13};
    const std::uint8_t byte = 0x5A;
    EXPECT_EQ(bridge::SendScsiCommandOut("/dev/sdb", eraseCdb, 12, &byte, 1), 1);
    ASSERT_EQ(kernel.sgIoCalls.size(), 1u);
    EXPECT_EQ(kernel.sgIoCalls[0].header.dxfer_direction, SG_DXFER_TO_DEV);
    // The odd length is rounded up with a zero byte, not with whatever lies after the caller's
    // single byte.
    EXPECT_EQ(kernel.sgIoCalls[0].dataOut, (std::vector<std::uint8_t>{0x5A, 0x00}));
    EXPECT_EQ(kernel.sgIoCalls[0].header.timeout, 100000u);
}

TEST_F(TransportOnLinux, CheckConditionFailsAndLeavesZeros) {
    kernel.answerSgIo = [](sg_io_hdr& reply) {
        reply.status = 0x02;
        reply.driver_status = 0x08;
        // A residual equal to the full length says that no data was moved.
        reply.resid = static_cast<int>(reply.dxfer_len);
        return 0;
    };
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(bridge::SendScsiCommandIn("/dev/sdb", kInquiry, 12, buffer, 4), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4), std::vector<std::uint8_t>(4, 0));
}

// The handle senders look only at the call and the status byte: a host
// time-out with status 0 must still fail them.
TEST_F(TransportOnLinux, HostTimeOutFailsTheHandleSenders) {
    // The call returns 0 and the status byte is 0; only the host word, 0x03 for a time-out, tells
    // of the failure.
    Answer(0, 0x03);
    const std::uint8_t read10[10] = {0x28};
    std::vector<std::uint8_t> buffer(512);
    EXPECT_EQ(bridge::SendScsiCommandInByHandle(40, read10, 10, buffer.data(), 512), 0);
    // The same for the driver word, where 0x06 is the driver's time-out.
    Answer(0, 0, 0x06);
    const std::uint8_t write10[10] = {0x2A};
    EXPECT_EQ(bridge::SendScsiCommandOutByHandle(40, write10, 10, buffer.data(), 512), 0);
    // The counter-check: the same write passes once all three words are zero, so the failure above
    // came from the driver word.
    Answer(0);
    EXPECT_EQ(bridge::SendScsiCommandOutByHandle(40, write10, 10, buffer.data(), 512), 1);
}

TEST_F(TransportOnLinux, AWindowsShapedPathIsNotOpenedYet) {
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    // The path fails before any open, and unlike a check condition this leaves the caller's bytes
    // as they were.
    EXPECT_EQ(bridge::SendScsiCommandIn("\\\\.\\E:", kInquiry, 12, buffer, 4), 0);
    EXPECT_TRUE(kernel.opens.empty());
    EXPECT_EQ(buffer[0], 9);  // nothing sent, the buffer untouched
}

}  // namespace
