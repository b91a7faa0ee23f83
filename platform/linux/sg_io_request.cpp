/*
 * Translates one pass-through request into the header SG_IO takes, and the reply back into the
 * request. A caller checks IsWellFormed, builds the header, runs the ioctl and passes the filled
 * header to ApplySgIoReply with the same request. Transport codes go through two small tables, the
 * host adapter's before the driver's. No state is kept here.
 */
#include "platform/linux/sg_io_request.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace linuxbackend {
namespace {

using platform::ErrorCode;

// Host adapter codes (the kernel's DID_* values) that say more than "failed".
constexpr std::uint16_t kHostOk = 0x00;
constexpr std::uint16_t kHostNoConnect = 0x01;
constexpr std::uint16_t kHostBusBusy = 0x02;
constexpr std::uint16_t kHostTimeOut = 0x03;
constexpr std::uint16_t kHostBadTarget = 0x04;

// driver_status: the driver code in the low three bits, the sense-valid bit
// above it; the high nibble holds the retry suggestions of old kernels, which
// never stand for an error on their own.
constexpr std::uint16_t kDriverCodeMask = 0x07;
constexpr std::uint16_t kDriverOk = 0x00;
constexpr std::uint16_t kDriverBusy = 0x01;
constexpr std::uint16_t kDriverTimeOut = 0x06;

struct StatusMapping {
    std::uint16_t code;
    ErrorCode error;
};

constexpr StatusMapping kHostTable[] = {
    {kHostNoConnect, platform::kErrorDeviceNotConnected},
    {kHostBadTarget, platform::kErrorDeviceNotConnected},
    {kHostBusBusy, platform::kErrorBusy},
    {kHostTimeOut, platform::kErrorSemTimeout},
};

constexpr StatusMapping kDriverTable[] = {
    {kDriverBusy, platform::kErrorBusy},
    {kDriverTimeOut, platform::kErrorSemTimeout},
};

// A code missing from the table becomes kErrorIoDevice, so an unlisted failure still fails the
// call.
template <std::size_t N>
ErrorCode Lookup(const StatusMapping (&table)[N], std::uint16_t code) {
    for (const auto& entry : table) {
        if (entry.code == code) {
            return entry.error;
        }
    }
    return platform::kErrorIoDevice;
}

int DirectionOf(const platform::ScsiPassThroughRequest& request) {
    // With no data the request's direction is ignored.
    if (request.dataTransferLength == 0) {
        return SG_DXFER_NONE;
    }
    return request.direction == platform::DataDirection::In ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
}

std::uint32_t BytesMoved(const sg_io_hdr& reply) {
    // Widened to 64 bits so that a negative resid compares as negative. For dxfer_len 512, a resid
    // of 100 gives 412 bytes, -4 gives 512 and 600 gives 0.
    const auto resid = static_cast<std::int64_t>(reply.resid);
    const auto clamped = std::clamp<std::int64_t>(resid, 0, reply.dxfer_len);
    return reply.dxfer_len - static_cast<std::uint32_t>(clamped);
}

}  // namespace

std::uint32_t TimeOutMilliseconds(std::uint32_t seconds) {
    constexpr std::uint64_t kLongest = std::numeric_limits<unsigned int>::max() - 1;
    // The ULL factor keeps the product from wrapping: 4294968 seconds would become 704 ms in 32
    // bits, but here stops at 4294967294.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds * 1000ULL, kLongest));
}

bool IsWellFormed(const platform::ScsiPassThroughRequest& request) {
    if (request.cdbLength == 0 ||
        request.cdbLength > platform::ScsiPassThroughRequest::kMaxCdbLength) {
        return false;
    }
    return request.dataTransferLength == 0 || request.dataBuffer != nullptr;
}

sg_io_hdr BuildSgIoHeader(platform::ScsiPassThroughRequest& request) {
    sg_io_hdr header;
    // Fields not set below stay zero, among them the sense buffer's pointer and length.
    std::memset(&header, 0, sizeof header);
    header.interface_id = 'S';
    header.dxfer_direction = DirectionOf(request);
    header.cmd_len = request.cdbLength;
    header.cmdp = request.cdb.data();
    header.dxfer_len = request.dataTransferLength;
    header.dxferp = request.dataTransferLength != 0 ? request.dataBuffer : nullptr;
    header.timeout = TimeOutMilliseconds(request.timeOutSeconds);
    return header;
}

ErrorCode ErrorFromTransportStatus(std::uint16_t hostStatus, std::uint16_t driverStatus) {
    // A host adapter error wins; the driver's code is then not looked at.
    if (hostStatus != kHostOk) {
        return Lookup(kHostTable, hostStatus);
    }
    // 0x08, the sense-valid bit alone, masks to 0 and is no error; 0x0E masks to 6, a time-out.
    const std::uint16_t driverCode = driverStatus & kDriverCodeMask;
    if (driverCode != kDriverOk) {
        return Lookup(kDriverTable, driverCode);
    }
    return platform::kErrorNone;
}

platform::CallOutcome ApplySgIoReply(const sg_io_hdr& reply,
                                     platform::ScsiPassThroughRequest& request) {
    request.scsiStatus = reply.status;
    // Overwrites the length asked for with the length moved, so a request sent again needs its
    // length set anew.
    request.dataTransferLength = BytesMoved(reply);
    const ErrorCode error = ErrorFromTransportStatus(reply.host_status, reply.driver_status);
    // A bad SCSI status does not fail the outcome; the caller must look at scsiStatus as well.
    return {error == platform::kErrorNone, error};
}

}  // namespace linuxbackend
