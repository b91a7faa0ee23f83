#pragma once
// The outcomes, handle checks and disk size query shared by the files of
// LinuxDeviceIo.
#include <linux/fs.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/device_io.h"
#include "platform/host/system_calls.h"
#include "platform/linux/errno_mapping.h"

namespace linuxbackend::outcomes {

inline constexpr platform::CallOutcome kSuccess{true, platform::kErrorNone};

inline platform::CallOutcome Failure(platform::ErrorCode error) {
    return {false, error};
}

inline platform::CallOutcome FailureFromErrno(int errnoValue) {
    return Failure(ErrorFromErrno(errnoValue));
}

// The descriptor of a plausible handle, else -1.
inline int FdOf(platform::DeviceHandle handle) {
    return handle >= 0 && handle <= INT_MAX ? static_cast<int>(handle) : -1;
}

// Runs body with the descriptor of a plausible handle; others fail at once.
template <typename Body>
platform::CallOutcome WithFd(platform::DeviceHandle handle, Body body) {
    const int fd = FdOf(handle);
    return fd < 0 ? Failure(platform::kErrorInvalidHandle) : body(fd);
}

struct DiskSize {
    std::uint32_t sectorBytes = 0;  // the logical sector
    std::uint64_t bytes = 0;
};

// BLKSSZGET and BLKGETSIZE64 of a block node; a node without them (a
// generic SCSI node answers ENOTTY) fails with the mapped errno.
inline platform::CallOutcome ReadDiskSize(const host::SystemCalls& calls, int fd, DiskSize& size) {
    int sectorBytes = 0;
    if (calls.ioctl(fd, BLKGETSIZE64, &size.bytes) < 0 ||
        calls.ioctl(fd, BLKSSZGET, &sectorBytes) < 0) {
        return FailureFromErrno(errno);
    }
    if (sectorBytes <= 0) {
        return Failure(platform::kErrorGenFailure);
    }
    size.sectorBytes = static_cast<std::uint32_t>(sectorBytes);
    return kSuccess;
}

}  // namespace linuxbackend::outcomes
