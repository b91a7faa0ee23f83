#include "platform/linux/linux_device_io.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/linux/errno_mapping.h"
#include "platform/linux/sg_io_request.h"

namespace linuxbackend {
namespace {

using platform::CallOutcome;
using platform::DeviceHandle;
using platform::ErrorCode;

constexpr std::uint32_t kTracksPerCylinder = 255;
constexpr std::uint32_t kSectorsPerTrack = 63;
constexpr std::uint32_t kFixedMedia = 12;
constexpr std::uint32_t kBlkSectGetUnit = 512;

constexpr CallOutcome kSuccess{true, platform::kErrorNone};

CallOutcome Failure(ErrorCode error) {
    return {false, error};
}
CallOutcome FailureFromErrno(int errnoValue) {
    return Failure(ErrorFromErrno(errnoValue));
}

int FdOf(DeviceHandle handle) {
    return handle >= 0 && handle <= INT_MAX ? static_cast<int>(handle) : -1;
}

// Runs body with the descriptor of a plausible handle; others fail at once.
template <typename Body>
CallOutcome WithFd(DeviceHandle handle, Body body) {
    const int fd = FdOf(handle);
    return fd < 0 ? Failure(platform::kErrorInvalidHandle) : body(fd);
}

void Report(ErrorCode* error, ErrorCode value) {
    if (error != nullptr) {
        *error = value;
    }
}

// Moves length bytes in steps (a step may move fewer), retrying an
// interrupted step; stops early at the end of the device.
template <typename Step>
CallOutcome TransferAll(std::uint32_t length, std::uint32_t* transferred, Step step) {
    std::uint32_t done = 0;
    CallOutcome outcome = kSuccess;
    while (done < length) {
        const long moved = step(done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            outcome = moved < 0 ? FailureFromErrno(errno) : kSuccess;
            break;
        }
        done += static_cast<std::uint32_t>(moved);
    }
    if (transferred != nullptr) {
        *transferred = done;
    }
    return outcome;
}

bool OffsetFits(std::uint64_t offset, std::uint32_t length) {
    return offset <= static_cast<std::uint64_t>(INT64_MAX) - length;
}

}  // namespace

int OpenFlags(platform::DeviceAccess access) {
    if (access == platform::DeviceAccess::Exclusive) {
        // On a block device O_EXCL refuses a device that is mounted or held.
        return O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC;
    }
    const int mode = access == platform::DeviceAccess::ReadWrite ? O_RDWR : O_RDONLY;
    return mode | O_NONBLOCK | O_CLOEXEC;
}

platform::DiskGeometry SyntheticGeometry(std::uint64_t capacityBytes,
                                         std::uint32_t bytesPerSector) {
    platform::DiskGeometry geometry;
    geometry.mediaType = kFixedMedia;
    geometry.tracksPerCylinder = kTracksPerCylinder;
    geometry.sectorsPerTrack = kSectorsPerTrack;
    geometry.bytesPerSector = bytesPerSector;
    const std::uint64_t cylinderBytes =
        std::uint64_t{kTracksPerCylinder} * kSectorsPerTrack * bytesPerSector;
    geometry.cylinders =
        cylinderBytes != 0 ? static_cast<std::int64_t>(capacityBytes / cylinderBytes) : 0;
    return geometry;
}

LinuxDeviceIo::LinuxDeviceIo(const host::SystemCalls& calls, std::string sysfsRoot,
                             DevicePathMapper mapPath)
    : calls_(calls), sysfs_(std::move(sysfsRoot)), mapPath_(std::move(mapPath)) {}

DeviceHandle LinuxDeviceIo::open(const char* path, platform::DeviceAccess access,
                                 ErrorCode* error) {
    const auto node = path != nullptr ? mapPath_(path) : std::nullopt;
    if (!node) {
        Report(error, platform::kErrorFileNotFound);
        return platform::kInvalidDevice;
    }
    const int fd = calls_.open(node->c_str(), OpenFlags(access), 0);
    if (fd < 0) {
        Report(error, ErrorFromErrno(errno));
        return platform::kInvalidDevice;
    }
    Report(error, platform::kErrorNone);
    return fd;
}

void LinuxDeviceIo::close(DeviceHandle handle) {
    const int fd = FdOf(handle);
    if (fd >= 0) {
        calls_.close(fd);
    }
}

std::optional<std::string> LinuxDeviceIo::BlockFolderOf(int fd, ErrorCode* error) const {
    struct stat status {};
    if (calls_.fstat(fd, &status) < 0) {
        *error = ErrorFromErrno(errno);
        return std::nullopt;
    }
    *error = platform::kErrorNotSupported;
    if (!S_ISBLK(status.st_mode) && !S_ISCHR(status.st_mode)) {
        return std::nullopt;
    }
    NodeId node;
    node.kind = S_ISBLK(status.st_mode) ? NodeKind::Block : NodeKind::Character;
    node.major = major(status.st_rdev);
    node.minor = minor(status.st_rdev);
    return sysfs_.BlockFolder(node);
}

std::uint32_t LinuxDeviceIo::maxTransferLength(DeviceHandle handle) {
    const int fd = FdOf(handle);
    ErrorCode ignored = platform::kErrorNone;
    const auto folder = fd >= 0 ? BlockFolderOf(fd, &ignored) : std::nullopt;
    if (const auto bytes = folder ? sysfs_.MaxTransferBytes(*folder) : std::nullopt) {
        return *bytes;
    }
    unsigned short sectors = 0;
    if (fd >= 0 && calls_.ioctl(fd, BLKSECTGET, &sectors) == 0 && sectors != 0) {
        return std::uint32_t{sectors} * kBlkSectGetUnit;
    }
    return kFallbackMaxTransfer;
}

CallOutcome LinuxDeviceIo::passThrough(DeviceHandle handle,
                                       platform::ScsiPassThroughRequest& request) {
    if (!IsWellFormed(request)) {
        return Failure(platform::kErrorInvalidParameter);
    }
    return WithFd(handle, [&](int fd) {
        sg_io_hdr header = BuildSgIoHeader(request);
        // Never repeated on EINTR: a vendor command may not be safe to run twice.
        if (calls_.ioctl(fd, SG_IO, &header) < 0) {
            const int cause = errno;
            request.dataTransferLength = 0;
            return FailureFromErrno(cause);
        }
        return ApplySgIoReply(header, request);
    });
}

CallOutcome LinuxDeviceIo::storageDeviceNumber(DeviceHandle handle,
                                               platform::StorageDeviceNumber& number) {
    return WithFd(handle, [&](int fd) {
        ErrorCode error = platform::kErrorNone;
        const auto folder = BlockFolderOf(fd, &error);
        if (!folder) {
            return Failure(error);
        }
        const auto found = sysfs_.StorageNumber(*folder);
        if (!found) {
            return Failure(platform::kErrorNotSupported);
        }
        number = *found;
        return kSuccess;
    });
}

CallOutcome LinuxDeviceIo::driveGeometry(DeviceHandle handle, platform::DiskGeometry& geometry) {
    return WithFd(handle, [&](int fd) {
        std::uint64_t capacity = 0;
        int sectorSize = 0;
        if (calls_.ioctl(fd, BLKGETSIZE64, &capacity) < 0 ||
            calls_.ioctl(fd, BLKSSZGET, &sectorSize) < 0) {
            return FailureFromErrno(errno);
        }
        if (sectorSize <= 0) {
            return Failure(platform::kErrorGenFailure);
        }
        geometry = SyntheticGeometry(capacity, static_cast<std::uint32_t>(sectorSize));
        return kSuccess;
    });
}

// Linux has no drive-layout calls; the partition writer's layout support
// comes with its own task.
CallOutcome LinuxDeviceIo::getDriveLayout(DeviceHandle, platform::DriveLayout&) {
    return Failure(platform::kErrorNotSupported);
}

CallOutcome LinuxDeviceIo::setDriveLayout(DeviceHandle, const platform::DriveLayout&, bool) {
    return Failure(platform::kErrorNotSupported);
}

CallOutcome LinuxDeviceIo::createDisk(DeviceHandle, std::uint32_t) {
    return Failure(platform::kErrorNotSupported);
}

CallOutcome LinuxDeviceIo::updateProperties(DeviceHandle) {
    return Failure(platform::kErrorNotSupported);
}

CallOutcome LinuxDeviceIo::getPartitionInfo(DeviceHandle, platform::PartitionEntry&) {
    return Failure(platform::kErrorNotSupported);
}

CallOutcome LinuxDeviceIo::setPartitionType(DeviceHandle, std::uint8_t) {
    return Failure(platform::kErrorNotSupported);
}

// The volume lock is an advisory flock on the node: tools that honour it
// (udev's probing among them) keep off while the volume is rewritten. Held by
// anyone else, it fails at once, as a lock of a volume in use does.
CallOutcome LinuxDeviceIo::lockVolume(DeviceHandle handle) {
    return WithFd(handle, [&](int fd) {
        if (calls_.flock(fd, LOCK_EX | LOCK_NB) < 0) {
            const int cause = errno;
            return cause == EWOULDBLOCK ? Failure(platform::kErrorAccessDenied)
                                        : FailureFromErrno(cause);
        }
        return kSuccess;
    });
}

// Flushes what was written through this handle to the device, so that the
// next mount reads the new file system. A mounted file system is not
// unmounted here (that needs privileges and the mount table, which the
// volumes service will own).
CallOutcome LinuxDeviceIo::dismountVolume(DeviceHandle handle) {
    return WithFd(
        handle, [&](int fd) { return calls_.fsync(fd) < 0 ? FailureFromErrno(errno) : kSuccess; });
}

CallOutcome LinuxDeviceIo::unlockVolume(DeviceHandle handle) {
    return WithFd(handle, [&](int fd) {
        return calls_.flock(fd, LOCK_UN) < 0 ? FailureFromErrno(errno) : kSuccess;
    });
}

CallOutcome LinuxDeviceIo::readAt(DeviceHandle handle, std::uint64_t offset, void* buffer,
                                  std::uint32_t length, std::uint32_t* transferred) {
    if (buffer == nullptr || !OffsetFits(offset, length)) {
        return Failure(platform::kErrorInvalidParameter);
    }
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    return WithFd(handle, [&](int fd) {
        return TransferAll(length, transferred, [&](std::uint32_t done) {
            return calls_.pread(fd, bytes + done, length - done,
                                static_cast<std::int64_t>(offset + done));
        });
    });
}

CallOutcome LinuxDeviceIo::writeAt(DeviceHandle handle, std::uint64_t offset, const void* buffer,
                                   std::uint32_t length, std::uint32_t* transferred) {
    if (buffer == nullptr || !OffsetFits(offset, length)) {
        return Failure(platform::kErrorInvalidParameter);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    return WithFd(handle, [&](int fd) {
        return TransferAll(length, transferred, [&](std::uint32_t done) {
            return calls_.pwrite(fd, bytes + done, length - done,
                                 static_cast<std::int64_t>(offset + done));
        });
    });
}

}  // namespace linuxbackend
