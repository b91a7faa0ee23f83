// SG_IO as the backend sends it and reads it back, against a fake kernel.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "device_io_fixture.h"
#include "fake_sysfs.h"
#include "platform/linux/raw_io_right.h"
#include "platform/linux/sg_io_request.h"

namespace {

using platform::DataDirection;
using platform::ScsiPassThroughRequest;

// Drives SCSI requests through the backend's passThrough into a fake kernel that records each
// SG_IO header and replies through answerSgIo. Request describes a command over the shared data
// buffer, RunWithReply sets the reply before sending it, and the call writes the SCSI status and
// the byte count back into the same request. Further tests cover the time-out conversion, the
// reading of the raw I/O capability, and the transfer limit drawn from a fake sysfs tree and the
// sg reserved buffer.
class PassThrough : public linuxtest::DeviceIoOnFakeKernel {
  protected:
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(4096, 0xAA);

    // The request points into data without owning it, so data must not be resized while the
    // request is in use, and length must not exceed its size. A zero length gets a null buffer.
    // The CDB counts up 0xD0, 0xD1 and so on, so that a shifted or shortened copy shows.
    ScsiPassThroughRequest Request(DataDirection direction, std::uint32_t length,
                                   std::uint8_t cdbLength) {
        ScsiPassThroughRequest request;
        request.direction = direction;
        request.dataTransferLength = length;
        request.dataBuffer = length != 0 ? data.data() : nullptr;
        request.cdbLength = cdbLength;
        request.timeOutSeconds = 10;
        for (std::uint8_t i = 0; i < cdbLength; ++i) {
            request.cdb[i] = static_cast<std::uint8_t>(0xD0 + i);
        }
        return request;
    }

    // Runs one request with a reply of the given kernel status words.
    platform::CallOutcome RunWithReply(ScsiPassThroughRequest& request, std::uint8_t status,
                                       std::uint16_t host, std::uint16_t driver, int resid = 0) {
        // Captured by value, because the reply stays installed in the kernel after this method and
        // its parameters are gone.
        kernel.answerSgIo = [=](sg_io_hdr& reply) {
            reply.status = status;
            // The older sg form of the status, shifted right by one: 0x02 becomes 0x01 and 0x18
            // becomes 0x0C. Filling it makes a backend that reads the wrong field give a wrong
            // status.
            reply.masked_status = static_cast<unsigned char>((status >> 1) & 0x1F);
            reply.host_status = host;
            reply.driver_status = driver;
            reply.resid = resid;
            // The ioctl itself succeeds; whatever went wrong is told in the status words alone.
            return 0;
        };
        return io.passThrough(kHandle, request);
    }
};

TEST_F(PassThrough, BuildsTheHeaderForEveryShapeOfCommand) {
    struct Case {
        const char* what;
        DataDirection direction;
        std::uint32_t length;
        std::uint8_t cdbLength;
        int sgDirection;
    };
    // The length outranks the direction: with 0 bytes both In and Out must be sent as
    // SG_DXFER_NONE. Otherwise the direction is named from the host's side, so In is a transfer
    // from the device.
    const Case cases[] = {
        {"data-in", DataDirection::In, 512, 12, SG_DXFER_FROM_DEV},
        {"data-out", DataDirection::Out, 4096, 12, SG_DXFER_TO_DEV},
        {"no data, sent as data-out", DataDirection::Out, 0, 12, SG_DXFER_NONE},
        {"no data, sent as data-in", DataDirection::In, 0, 12, SG_DXFER_NONE},
        {"one byte, already made two", DataDirection::In, 2, 12, SG_DXFER_FROM_DEV},
        {"16-byte CDB", DataDirection::In, 512, 16, SG_DXFER_FROM_DEV},
        {"10-byte CDB", DataDirection::Out, 512, 10, SG_DXFER_TO_DEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Dropping the earlier rows' calls lets the size check and index 0 below speak of this row
        // alone.
        kernel.sgIoCalls.clear();
        auto request = Request(c.direction, c.length, c.cdbLength);
        ASSERT_TRUE(io.passThrough(kHandle, request).ok);
        ASSERT_EQ(kernel.sgIoCalls.size(), 1u);
        const auto& sent = kernel.sgIoCalls[0];
        EXPECT_EQ(sent.header.interface_id, 'S');
        EXPECT_EQ(sent.header.dxfer_direction, c.sgDirection);
        EXPECT_EQ(sent.header.dxfer_len, c.length);
        EXPECT_EQ(sent.header.dxferp, c.length != 0 ? data.data() : nullptr);
        EXPECT_EQ(sent.header.cmd_len, c.cdbLength);
        EXPECT_EQ(sent.cdb, std::vector<std::uint8_t>(request.cdb.begin(),
                                                      request.cdb.begin() + c.cdbLength));
        // No sense buffer is offered, so a check condition reaches the caller as a status byte
        // without sense data.
        EXPECT_EQ(sent.header.mx_sb_len, 0);
        EXPECT_EQ(sent.header.sbp, nullptr);
        EXPECT_EQ(sent.header.iovec_count, 0);
        // The 10 seconds set by Request, in the milliseconds SG_IO expects.
        EXPECT_EQ(sent.header.timeout, 10000u);
    }
}

TEST_F(PassThrough, DataOutBytesReachTheKernelUnchanged) {
    data[0] = 0x5A;
    data[1] = 0x00;  // the transport's pad byte of a 1-byte write
    auto request = Request(DataDirection::Out, 2, 12);
    ASSERT_TRUE(io.passThrough(kHandle, request).ok);
    // Two bytes arrive although the buffer holds 4096: the request's length bounds the transfer.
    EXPECT_EQ(kernel.sgIoCalls.at(0).dataOut, (std::vector<std::uint8_t>{0x5A, 0x00}));
}

TEST(PassThroughTimeOut, ConvertsSecondsToMillisecondsShortOfNever) {
    EXPECT_EQ(linuxbackend::TimeOutMilliseconds(0), 0u);
    EXPECT_EQ(linuxbackend::TimeOutMilliseconds(10), 10000u);
    EXPECT_EQ(linuxbackend::TimeOutMilliseconds(50), 50000u);
    EXPECT_EQ(linuxbackend::TimeOutMilliseconds(100), 100000u);
    // UINT_MAX would tell the kernel never to time out.
    EXPECT_EQ(linuxbackend::TimeOutMilliseconds(4294967), 4294967000u);
    // 4294968 * 1000 no longer fits in 32 bits and would wrap to a very short time-out. It is held
    // at UINT_MAX - 1, the longest wait that still ends, while 4294967 seconds, one less, convert
    // exactly.
    EXPECT_EQ(linuxbackend::TimeOutMilliseconds(4294968), UINT_MAX - 1u);
    EXPECT_EQ(linuxbackend::TimeOutMilliseconds(UINT32_MAX), UINT_MAX - 1u);
}

TEST_F(PassThrough, MapsStatusHostAndDriverWords) {
    struct Case {
        const char* what;
        std::uint8_t status;
        std::uint16_t host;
        std::uint16_t driver;
        bool ok;
        platform::ErrorCode error;
    };
    // A SCSI status alone does not fail the call: the command was delivered, and the caller judges
    // scsiStatus. A host word other than 0 fails it, ahead of the driver word. In the driver word
    // the low four bits count, so 0x18 is taken like 0x08, which merely says that sense exists,
    // while 0x0C is an error.
    const Case cases[] = {
        {"good", 0x00, 0, 0, true, platform::kErrorNone},
        {"check condition with sense", 0x02, 0, 0x08, true, platform::kErrorNone},
        {"check condition, no sense", 0x02, 0, 0, true, platform::kErrorNone},
        {"good with informational sense", 0x00, 0, 0x08, true, platform::kErrorNone},
        {"sense and an old retry suggestion", 0x02, 0, 0x18, true, platform::kErrorNone},
        {"busy status", 0x08, 0, 0, true, platform::kErrorNone},
        {"reservation conflict", 0x18, 0, 0, true, platform::kErrorNone},
        {"host: no connect", 0x00, 0x01, 0, false, platform::kErrorDeviceNotConnected},
        {"host: bus busy", 0x00, 0x02, 0, false, platform::kErrorBusy},
        {"host: time-out", 0x00, 0x03, 0, false, platform::kErrorSemTimeout},
        {"host: bad target", 0x00, 0x04, 0, false, platform::kErrorDeviceNotConnected},
        {"host: error", 0x00, 0x07, 0, false, platform::kErrorIoDevice},
        {"host: reset", 0x00, 0x08, 0, false, platform::kErrorIoDevice},
        {"host error wins over driver", 0x00, 0x07, 0x06, false, platform::kErrorIoDevice},
        {"driver: busy", 0x00, 0, 0x01, false, platform::kErrorBusy},
        {"driver: time-out", 0x00, 0, 0x06, false, platform::kErrorSemTimeout},
        {"driver: error with sense", 0x02, 0, 0x0C, false, platform::kErrorIoDevice},
        {"driver: hard", 0x00, 0, 0x07, false, platform::kErrorIoDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = Request(DataDirection::In, 512, 12);
        const auto outcome = RunWithReply(request, c.status, c.host, c.driver);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.error, c.error);
        // The whole status byte, not the kernel's shifted masked_status.
        EXPECT_EQ(request.scsiStatus, c.status);
    }
}

TEST_F(PassThrough, ReportsBytesMovedFromTheResidue) {
    struct Case {
        std::uint32_t length;
        int resid;
        std::uint32_t moved;
    };
    // Bytes moved are length minus residue, kept between 0 and length: 512 - 12 gives 500, 512 + 4
    // is cut to 512, and 512 - 600 becomes 0 instead of wrapping to a huge unsigned count.
    const Case cases[] = {
        {512, 0, 512}, {512, 12, 500}, {512, 512, 0},
        {2, 1, 1},     {512, -4, 512},  // a driver's nonsense residue is clamped
        {512, 600, 0}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, resid " << c.resid);
        // dataTransferLength is both input and output, so each row needs a fresh request.
        auto request = Request(DataDirection::In, c.length, 12);
        RunWithReply(request, 0, 0, 0, c.resid);
        EXPECT_EQ(request.dataTransferLength, c.moved);
    }
}

TEST_F(PassThrough, AFailedIoctlFailsTheCallWithItsErrno) {
    kernel.answerSgIo = [](sg_io_hdr&) {
        errno = EPERM;  // a vendor command without CAP_SYS_RAWIO
        return -1;
    };
    auto request = Request(DataDirection::In, 512, 12);
    const auto outcome = io.passThrough(kHandle, request);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, platform::kErrorAccessDenied);
    // The 512 asked for must not remain here, or the caller would take the untouched buffer for
    // data read.
    EXPECT_EQ(request.dataTransferLength, 0u);
    EXPECT_EQ(request.scsiStatus, 0);
}

TEST_F(PassThrough, ARefusedVendorCommandTellsHowToGrantTheRightOnce) {
    kernel.answerSgIo = [](sg_io_hdr&) {
        errno = EPERM;
        return -1;
    };
    // Each refusal returns its error, but the advice is logged for the first one only, so repeated
    // commands do not flood the log.
    for (int i = 0; i < 3; ++i) {
        auto request = Request(DataDirection::In, 512, 12);
        EXPECT_EQ(io.passThrough(kHandle, request).error, platform::kErrorAccessDenied);
    }
    ASSERT_EQ(recorder.debugLines.size(), 1u);
    const std::string& line = recorder.debugLines[0];
    EXPECT_NE(line.find("CAP_SYS_RAWIO"), std::string::npos) << line;
    EXPECT_NE(line.find("setcap cap_sys_rawio,cap_sys_admin,cap_dac_override+ep "),
              std::string::npos)
        << line;
    // The message names the running program, so the expected text is built from the same path.
    EXPECT_EQ(line, linuxbackend::RawIoRightMessage(linuxbackend::ThisProgram()));
}

TEST(RawIoRight, ReadsBit17OfTheEffectiveSet) {
    struct Case {
        const char* status;
        std::optional<bool> right;
    };
    // Bit 17 is 0x20000. Only the CapEff line counts: the first two rows carry a different value
    // in CapInh or CapPrm to catch a reader that takes the wrong line. In a01dffff the digit d is
    // 1101 in binary, with bit 17 as its 0. Missing or unreadable digits give no answer, which is
    // not the same as false.
    const Case cases[] = {
        {"Name:\tqz\nCapInh:\t0000000000020000\nCapEff:\t000001ffffffffff\n", true},
        {"CapPrm:\t0000000000020000\nCapEff:\t0000000000000000\n", false},
        {"CapEff:\t00000000a01dffff", false},  // bit 17 cleared, no line end
        {"CapEff:\t0000000000020000\n", true},
        {"CapEff:\tnot hex\n", std::nullopt},
        {"CapEff:\t\n", std::nullopt},
        {"Name:\tqz\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linuxbackend::RawIoRightFromStatus(c.status), c.right) << c.status;
    }
    // A status file that cannot be read counts as not having the right.
    EXPECT_FALSE(linuxbackend::MayUseRawIo("/nonexistent/status"));
}

// The transfer limit on a fake sysfs: the disk's queue allows 120 KiB.
class PassThroughLimits : public PassThrough {
  protected:
    linuxtest::FakeSysfs sysfs;
    // Declared after sysfs, whose root it takes. SetUp adds the disk later still, so the queue
    // limit has to be read after construction.
    linuxbackend::LinuxDeviceIo limited{
        calls, sysfs.root(), linuxbackend::DevPathPassThrough("/fake/dev"), recorder.Options()};

    void SetUp() override {
        sysfs.AddDisk("sdb", 8, 16, "120");
        sysfs.AddScsiGeneric("sdb", 2);
        // Room for a request one byte over the 120 KiB limit. The resize may move the buffer, so
        // it comes before a test calls Request.
        data.resize(256 * 1024);
    }
};

TEST_F(PassThroughLimits, ARequestOverTheLimitIsRefusedAndNeverSent) {
    const std::uint32_t limit = limited.maxTransferLength(kHandle);
    ASSERT_EQ(limit, 120u * 1024);
    // 122881 bytes, one more than the queue takes; the request at exactly 122880 further down must
    // pass.
    auto over = Request(DataDirection::Out, limit + 1, 12);
    const auto outcome = limited.passThrough(kHandle, over);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, platform::kErrorInvalidParameter);
    EXPECT_EQ(over.dataTransferLength, 0u);
    EXPECT_TRUE(kernel.sgIoCalls.empty());
    ASSERT_EQ(recorder.debugLines.size(), 1u);
    // The log line must name the refused length.
    EXPECT_NE(recorder.debugLines[0].find(std::to_string(limit + 1)), std::string::npos);

    auto at = Request(DataDirection::Out, limit, 12);
    EXPECT_TRUE(limited.passThrough(kHandle, at).ok);
    ASSERT_EQ(kernel.sgIoCalls.size(), 1u);
    EXPECT_EQ(kernel.sgIoCalls[0].header.dxfer_len, limit);
}

TEST_F(PassThroughLimits, AGenericNodeTakesTheSmallerOfQueueAndReservedBuffer) {
    struct Case {
        const char* what;
        mode_t kind;
        dev_t device;
        int reserved;
        std::uint32_t limit;
    };
    // For the generic node the smaller value wins: 32768 against 122880 gives 32768, and 1048576
    // against 122880 gives 122880. The block node ignores its 32768, as the reserved buffer
    // belongs to the sg driver.
    const Case cases[] = {
        {"generic node, smaller buffer", S_IFCHR, makedev(21, 2), 32768, 32768},
        {"generic node, larger buffer", S_IFCHR, makedev(21, 2), 1 << 20, 120 * 1024},
        {"block node: no sg buffer", S_IFBLK, makedev(8, 16), 32768, 120 * 1024},
    };
    for (const auto& c : cases) {
        // The file type bits tell a character node from a block node; 0660 adds ordinary
        // permissions.
        kernel.nodeMode = c.kind | 0660;
        kernel.nodeDevice = c.device;
        kernel.ioctls[SG_GET_RESERVED_SIZE] = [&](void* argument) {
            *static_cast<int*>(argument) = c.reserved;
            return 0;
        };
        // The same handle must give a new answer once the node changes, so a limit remembered from
        // the first row would fail the second.
        EXPECT_EQ(limited.maxTransferLength(kHandle), c.limit) << c.what;
    }
}

TEST_F(PassThrough, RefusesMalformedRequestsWithoutAskingTheKernel) {
    auto noCdb = Request(DataDirection::In, 512, 0);
    auto longCdb = Request(DataDirection::In, 512, 12);
    // Raised only after Request has filled 12 bytes, so its loop does not write a seventeenth CDB
    // byte.
    longCdb.cdbLength = 17;
    auto noBuffer = Request(DataDirection::Out, 512, 12);
    noBuffer.dataBuffer = nullptr;
    for (auto* request : {&noCdb, &longCdb, &noBuffer}) {
        const auto outcome = io.passThrough(kHandle, *request);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, platform::kErrorInvalidParameter);
    }
    // Well formed, so the handle alone is at fault and must give its own error code.
    auto good = Request(DataDirection::In, 512, 12);
    EXPECT_EQ(io.passThrough(platform::kInvalidDevice, good).error, platform::kErrorInvalidHandle);
    // Covers the bad handle as well as the three malformed requests.
    EXPECT_TRUE(kernel.sgIoCalls.empty());
}

}  // namespace
