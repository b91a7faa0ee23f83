#include "platform/linux/errno_mapping.h"

#include <cerrno>

namespace linuxbackend {
namespace {

struct ErrnoMapping {
    int errnoValue;
    platform::ErrorCode error;
};

// A node that is gone reads as "not found"; a node whose device went away
// under it (ENXIO, ENODEV) as "not connected".
constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT, platform::kErrorFileNotFound},      {ENOTDIR, platform::kErrorFileNotFound},
    {EACCES, platform::kErrorAccessDenied},      {EPERM, platform::kErrorAccessDenied},
    {EROFS, platform::kErrorAccessDenied},       {EBADF, platform::kErrorInvalidHandle},
    {ENOMEM, platform::kErrorNotEnoughMemory},   {ENOMEDIUM, platform::kErrorNotReady},
    {EINVAL, platform::kErrorInvalidParameter},  {EFAULT, platform::kErrorInvalidParameter},
    {ENOTTY, platform::kErrorNotSupported},      {EOPNOTSUPP, platform::kErrorNotSupported},
    {ETIMEDOUT, platform::kErrorSemTimeout},     {EBUSY, platform::kErrorBusy},
    {EWOULDBLOCK, platform::kErrorBusy},         {EIO, platform::kErrorIoDevice},
    {ENXIO, platform::kErrorDeviceNotConnected}, {ENODEV, platform::kErrorDeviceNotConnected},
};

}  // namespace

platform::ErrorCode ErrorFromErrno(int errnoValue) {
    for (const auto& entry : kErrnoTable) {
        if (entry.errnoValue == errnoValue) {
            return entry.error;
        }
    }
    return platform::kErrorGenFailure;
}

}  // namespace linuxbackend
