#pragma once
// The SG_IO form of one pass-through request, and the mapping of its reply.
//
// Reply rules (the station's success rule sits above, in the transport):
// - the SCSI status byte is passed on whole (`status`, not `masked_status`);
// - a host adapter or driver error means the command did not complete: the
//   call fails with an error code (a time-out as kErrorSemTimeout), so that
//   the by-handle senders, which look at the call and the status only, fail
//   too;
// - the driver's "sense data valid" bit is no error by itself: with status
//   GOOD the sense data was only informational, and with CHECK CONDITION the
//   status byte already fails the command;
// - bytes moved = dxfer_len - resid, with resid clamped to [0, dxfer_len].
#include <scsi/sg.h>

#include <cstdint>

#include "platform/device_io.h"

namespace linuxbackend {

// SG_IO takes milliseconds; UINT_MAX would mean "never time out", so the
// conversion stops one short of it.
std::uint32_t TimeOutMilliseconds(std::uint32_t seconds);

// False for a request the kernel must not see: a CDB length of 0 or above 16,
// or a missing buffer for a non-zero length.
bool IsWellFormed(const platform::ScsiPassThroughRequest& request);

// The header for a well-formed request. It points into the request (CDB and
// data buffer), so the request must outlive the ioctl. No sense buffer is
// given: the station never reads sense data.
sg_io_hdr BuildSgIoHeader(platform::ScsiPassThroughRequest& request);

// The error a completed SG_IO reply leaves: kErrorNone when the host adapter
// and the driver report nothing but (at most) the sense-valid bit.
platform::ErrorCode ErrorFromTransportStatus(std::uint16_t hostStatus, std::uint16_t driverStatus);

// Writes status and bytes moved back into the request and returns the call's
// outcome, for a reply of an ioctl that returned success.
platform::CallOutcome ApplySgIoReply(const sg_io_hdr& reply,
                                     platform::ScsiPassThroughRequest& request);

}  // namespace linuxbackend
