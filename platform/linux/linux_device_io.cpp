#include "platform/linux/linux_device_io.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/debug_output.h"
#include "platform/linux/device_io_common.h"
#include "platform/linux/errno_mapping.h"
#include "platform/linux/sg_io_request.h"

namespace linuxbackend {
namespace {

using platform::CallOutcome;
using platform::DeviceHandle;
using platform::ErrorCode;

using outcomes::Failure;
using outcomes::FailureFromErrno;
using outcomes::FdOf;
using outcomes::kSuccess;
using outcomes::WithFd;

constexpr std::uint32_t kFixedMedia = 12;
constexpr std::uint32_t kBlkSectGetUnit = 512;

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
    geometry.tracksPerCylinder = mbr::kHeads;
    geometry.sectorsPerTrack = mbr::kSectorsPerTrack;
    geometry.bytesPerSector = bytesPerSector;
    const std::uint64_t cylinderBytes =
        std::uint64_t{mbr::kHeads} * mbr::kSectorsPerTrack * bytesPerSector;
    geometry.cylinders =
        cylinderBytes != 0 ? static_cast<std::int64_t>(capacityBytes / cylinderBytes) : 0;
    return geometry;
}

LinuxDeviceIo::LinuxDeviceIo(const host::SystemCalls& calls, std::string sysfsRoot,
                             DevicePathMapper mapPath, LinuxDeviceIoOptions options)
    : calls_(calls),
      sysfs_(std::move(sysfsRoot)),
      mapPath_(std::move(mapPath)),
      options_(std::move(options)) {
    if (!options_.debugLine) {
        options_.debugLine = [](const std::string& line) { platform::DebugLine(line); };
    }
    if (!options_.pause) {
        options_.pause = RealPause();
    }
    if (options_.rawIoNotice == nullptr) {
        options_.rawIoNotice = &RawIoRefusalNotice();
    }
}

void LinuxDeviceIo::Debug(const std::string& line) const {
    options_.debugLine(line);
}

DeviceHandle LinuxDeviceIo::open(const char* path, platform::DeviceAccess access,
                                 ErrorCode* error) {
    auto node = path != nullptr ? mapPath_(path) : std::nullopt;
    if (!node) {
        Report(error, platform::kErrorFileNotFound);
        return platform::kInvalidDevice;
    }
    int fd = OpenMapped(*node, access, error);
    if (fd == kOtherDevice && options_.refreshNames) {
        // The names were older than the node: once more on a fresh scan.
        options_.refreshNames();
        node = mapPath_(path);
        fd = node ? OpenMapped(*node, access, error) : kOtherDevice;
    }
    if (fd == kOtherDevice) {
        Report(error, platform::kErrorDeviceNotConnected);
    }
    return fd < 0 ? platform::kInvalidDevice : fd;
}

// The descriptor, -1 with *error set, or kOtherDevice when the node now holds
// another device than the one its name was made for (nothing was sent to it).
int LinuxDeviceIo::OpenMapped(const MappedNode& node, platform::DeviceAccess access,
                              ErrorCode* error) {
    if (access == platform::DeviceAccess::Exclusive) {
        const CallOutcome cleared = ClearForExclusiveUse(node.node);
        if (!cleared.ok) {
            Report(error, cleared.error);
            return -1;
        }
    }
    const int fd = calls_.open(node.node.c_str(), OpenFlags(access), 0);
    if (fd < 0) {
        Report(error, ErrorFromErrno(errno));
        return -1;
    }
    if (node.device && !HoldsDevice(fd, *node.device)) {
        Debug(node.node + " is no longer the device it was named for; not used");
        calls_.close(fd);
        return kOtherDevice;
    }
    Report(error, platform::kErrorNone);
    return fd;
}

bool LinuxDeviceIo::HoldsDevice(int fd, DevNumber device) const {
    struct stat status {};
    return calls_.fstat(fd, &status) == 0 && major(status.st_rdev) == device.major &&
           minor(status.st_rdev) == device.minor;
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

std::vector<DevNumber> LinuxDeviceIo::DevicesBehind(int fd) const {
    struct stat status {};
    if (calls_.fstat(fd, &status) < 0 || !S_ISBLK(status.st_mode)) {
        return {};  // no block device, so nothing of it is mounted
    }
    const DevNumber own{major(status.st_rdev), minor(status.st_rdev)};
    ErrorCode ignored = platform::kErrorNone;
    const auto folder = BlockFolderOf(fd, &ignored);
    if (!folder || sysfs_.IsPartition(*folder)) {
        return {own};
    }
    auto devices = sysfs_.DiskAndPartitions(*folder);
    return devices.empty() ? std::vector<DevNumber>{own} : devices;
}

CallOutcome LinuxDeviceIo::TakeMountsOff(const std::vector<DevNumber>& devices,
                                         const std::string& what) const {
    if (!options_.unmount || devices.empty()) {
        return kSuccess;
    }
    const UnmountOutcome outcome = options_.unmount(devices);
    if (!outcome.ok) {
        Debug(what + ": a mount stays: " + outcome.reason);
        return Failure(platform::kErrorBusy);
    }
    return kSuccess;
}

// O_EXCL alone would refuse a mounted node; the station's own mounts (its
// volumes mounted on demand) go first, so only a mount that will not go or
// another opener refuses the open.
CallOutcome LinuxDeviceIo::ClearForExclusiveUse(const std::string& node) const {
    const int probe = calls_.open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (probe < 0) {
        return FailureFromErrno(errno);
    }
    const auto devices = DevicesBehind(probe);
    calls_.close(probe);
    return TakeMountsOff(devices, "exclusive open of " + node);
}

std::uint32_t LinuxDeviceIo::maxTransferLength(DeviceHandle handle) {
    const int fd = FdOf(handle);
    if (fd < 0) {
        return kFallbackMaxTransfer;
    }
    ErrorCode ignored = platform::kErrorNone;
    const auto folder = BlockFolderOf(fd, &ignored);
    std::uint32_t limit = kFallbackMaxTransfer;
    unsigned short sectors = 0;
    if (const auto bytes = folder ? sysfs_.MaxTransferBytes(*folder) : std::nullopt) {
        limit = *bytes;
    } else if (calls_.ioctl(fd, BLKSECTGET, &sectors) == 0 && sectors != 0) {
        limit = std::uint32_t{sectors} * kBlkSectGetUnit;
    }
    // On a generic node the sg driver's reserved buffer bounds one command too.
    struct stat status {};
    int reserved = 0;
    if (calls_.fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
        calls_.ioctl(fd, SG_GET_RESERVED_SIZE, &reserved) == 0 && reserved > 0) {
        limit = std::min(limit, static_cast<std::uint32_t>(reserved));
    }
    return limit;
}

CallOutcome LinuxDeviceIo::passThrough(DeviceHandle handle,
                                       platform::ScsiPassThroughRequest& request) {
    if (!IsWellFormed(request)) {
        return Failure(platform::kErrorInvalidParameter);
    }
    return WithFd(handle, [&](int fd) {
        // Never split: a vendor command's data belongs to one command.
        const std::uint32_t limit = maxTransferLength(handle);
        if (request.dataTransferLength > limit) {
            Debug("pass-through refused: " + std::to_string(request.dataTransferLength) +
                  " bytes exceed the device's limit of " + std::to_string(limit));
            request.dataTransferLength = 0;
            return Failure(platform::kErrorInvalidParameter);
        }
        sg_io_hdr header = BuildSgIoHeader(request);
        // Never repeated on EINTR: a vendor command may not be safe to run twice.
        if (calls_.ioctl(fd, SG_IO, &header) < 0) {
            const int cause = errno;
            request.dataTransferLength = 0;
            if (cause == EPERM && options_.rawIoNotice->First()) {
                Debug(RawIoRightMessage(ThisProgram()));
            }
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
        outcomes::DiskSize size;
        const CallOutcome read = outcomes::ReadDiskSize(calls_, fd, size);
        if (read.ok) {
            geometry = SyntheticGeometry(size.bytes, size.sectorBytes);
        }
        return read;
    });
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

// Takes the volume's mounts off and flushes what was written through this
// handle, so that the next mount reads the new file system.
CallOutcome LinuxDeviceIo::dismountVolume(DeviceHandle handle) {
    return WithFd(handle, [&](int fd) {
        const CallOutcome unmounted = TakeMountsOff(DevicesBehind(fd), "dismount");
        if (!unmounted.ok) {
            return unmounted;
        }
        return calls_.fsync(fd) < 0 ? FailureFromErrno(errno) : kSuccess;
    });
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
        DropCached(fd, offset, length);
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
        const CallOutcome written = TransferAll(length, transferred, [&](std::uint32_t done) {
            return calls_.pwrite(fd, bytes + done, length - done,
                                 static_cast<std::int64_t>(offset + done));
        });
        if (calls_.fsync(fd) < 0 && written.ok) {
            return FailureFromErrno(errno);
        }
        DropCached(fd, offset, length);
        return written;
    });
}

// Sector access goes straight to the medium, as raw disk access does on the
// station's other system: the same sectors also move by SCSI commands
// (READ/WRITE(10) of a label entry), which the kernel's cache of the node
// never sees. So nothing written stays in that cache to be flushed over
// them later, and nothing read comes from it.
void LinuxDeviceIo::DropCached(int fd, std::uint64_t offset, std::uint32_t length) const {
    if (calls_.fadvise) {
        (void)calls_.fadvise(fd, static_cast<std::int64_t>(offset), length, POSIX_FADV_DONTNEED);
    }
}

}  // namespace linuxbackend
