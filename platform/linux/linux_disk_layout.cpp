// The layout calls of LinuxDeviceIo: the MBR of the whole disk read and
// written through the handle, the kernel asked to re-read it, and a
// partition's place from sysfs with its type from its disk's table.
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/device_io_common.h"
#include "platform/linux/linux_device_io.h"

namespace linuxbackend {
namespace {

using outcomes::Failure;
using outcomes::FailureFromErrno;
using outcomes::kSuccess;
using outcomes::WithFd;
using platform::CallOutcome;
using platform::DeviceHandle;
using platform::ErrorCode;

using MbrBytes = std::array<std::uint8_t, mbr::kBytes>;

// Closes a descriptor the backend opened for itself.
class OwnFd {
  public:
    // Takes the result of open as it is: a negative descriptor is kept for the caller to test and
    // is not closed. `calls` is held by reference and must outlive this object.
    OwnFd(const host::SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {}
    ~OwnFd() {
        if (fd_ >= 0) {
            calls_.close(fd_);
        }
    }
    // A copy would close the same descriptor twice, and by the second close the number may belong
    // to another open file.
    OwnFd(const OwnFd&) = delete;
    OwnFd& operator=(const OwnFd&) = delete;
    int fd() const { return fd_; }

  private:
    const host::SystemCalls& calls_;
    int fd_;
};

}  // namespace

// Gives the sysfs folder only when the handle is on a whole block device. Callers must test the
// returned optional, not *error, since *error is set to kErrorNotSupported even when a folder is
// returned.
std::optional<std::string> LinuxDeviceIo::WholeDiskFolderOf(int fd, ErrorCode* error) const {
    struct stat status {};
    if (calls_.fstat(fd, &status) < 0) {
        *error = ErrorFromErrno(errno);
        return std::nullopt;
    }
    auto folder = S_ISBLK(status.st_mode) ? BlockFolderOf(fd, error) : std::nullopt;
    *error = platform::kErrorNotSupported;  // a generic node, a partition: no table here
    return folder && !sysfs_.IsPartition(*folder) ? folder : std::nullopt;
}

// Reads the first mbr::kBytes bytes of the device. A short read is turned into an I/O error,
// because the rest of the buffer would otherwise be decoded as if it were table data.
CallOutcome LinuxDeviceIo::ReadMbr(int fd, MbrBytes& sector) {
    std::uint32_t moved = 0;
    const CallOutcome read = readAt(fd, 0, sector.data(), mbr::kBytes, &moved);
    if (read.ok && moved != mbr::kBytes) {
        return Failure(platform::kErrorIoDevice);  // a disk shorter than its table
    }
    return read;
}

// Both callers hold a WholeDiskLock on fd until this returns, so the re-read and the check of its
// result belong to one locked step.
CallOutcome LinuxDeviceIo::Reread(int fd, const std::string& diskFolder) {
    // The result is the errno value itself, with 0 for success; errno is not consulted.
    const int error = RereadPartitionTable(calls_, fd, options_.pause, options_.reread);
    if (error != 0) {
        Debug(std::string("partition table re-read refused: ") + std::strerror(error));
        return FailureFromErrno(error);
    }
    return ShowTablePartitions(fd, diskFolder);
}

// After the re-read the kernel must show every partition of the table; a
// kernel without MBR support is told them one by one.
CallOutcome LinuxDeviceIo::ShowTablePartitions(int fd, const std::string& diskFolder) {
    // The table is read back from the disk instead of being passed in, since updateProperties gets
    // here without having written one. The sector size is needed too, because an MBR counts in
    // sectors: an entry at sector 2048 with 512-byte sectors starts at byte 1048576.
    MbrBytes sector{};
    outcomes::DiskSize size;
    if (const CallOutcome read = outcomes::ReadDiskSize(calls_, fd, size); !read.ok) {
        return read;
    }
    if (const CallOutcome read = ReadMbr(fd, sector); !read.ok) {
        return read;
    }
    std::vector<TablePartition> table;
    for (const auto& entry : mbr::DecodeLayout(sector, size.sectorBytes).partitions) {
        // Entries without a number or a length name no partition the kernel could be told of. The
        // length test also keeps a negative value out of the unsigned cast below.
        if (entry.partitionNumber != 0 && entry.partitionLength > 0) {
            table.push_back({static_cast<int>(entry.partitionNumber),
                             static_cast<std::uint64_t>(entry.startingOffset),
                             static_cast<std::uint64_t>(entry.partitionLength)});
        }
    }
    // The partition numbers are taken from sysfs after the re-read, so partitions the kernel has
    // already picked up are not added a second time.
    const int error =
        AddPartitionsTheKernelLacks(calls_, fd, table, sysfs_.PartitionNumbers(diskFolder));
    if (error != 0) {
        Debug(std::string("the kernel does not take the new partitions: ") + std::strerror(error));
        return FailureFromErrno(error);
    }
    return kSuccess;
}

// Every change to the table runs through here: mounts off, lock, read, edit, write, then the
// re-read if asked for. The edit works on the sector just read, so bytes it leaves alone, such as
// boot code, go back as they were.
CallOutcome LinuxDeviceIo::RewriteMbr(int fd, const std::string& diskFolder,
                                      const std::function<bool(mbr::Sector)>& edit, bool reread) {
    // Mounts come off first because Linux refuses to re-read a partition table while a partition
    // of the disk is in use.
    const CallOutcome unmounted =
        TakeMountsOff(sysfs_.DiskAndPartitions(diskFolder), "partition table");
    if (!unmounted.ok) {
        return unmounted;
    }
    // Held until the function returns, so the re-read at the end is still under the lock.
    const WholeDiskLock lock(calls_, fd);
    if (lock.error() != 0) {
        return FailureFromErrno(lock.error());
    }
    MbrBytes sector{};
    if (const CallOutcome read = ReadMbr(fd, sector); !read.ok) {
        return read;
    }
    // An edit that returns false leaves the disk unwritten, though the mounts are already off by
    // then.
    if (!edit(sector)) {
        return Failure(platform::kErrorInvalidParameter);
    }
    std::uint32_t moved = 0;
    // A failed write keeps its own error; one that succeeds but moves fewer bytes is reported as
    // an I/O error, and no re-read follows either.
    const CallOutcome written = writeAt(fd, 0, sector.data(), mbr::kBytes, &moved);
    if (!written.ok || moved != mbr::kBytes) {  // writeAt has brought it to the medium
        return written.ok ? Failure(platform::kErrorIoDevice) : written;
    }
    return reread ? Reread(fd, diskFolder) : kSuccess;
}

CallOutcome LinuxDeviceIo::getDriveLayout(DeviceHandle handle, platform::DriveLayout& layout) {
    return WithFd(handle, [&](int fd) {
        ErrorCode error = platform::kErrorNone;
        outcomes::DiskSize size;
        if (!WholeDiskFolderOf(fd, &error)) {
            return Failure(error);
        }
        MbrBytes sector{};
        // The first failure is the one returned: the MBR is not read if the size is unknown, and
        // the caller's layout is assigned only after both reads succeed.
        CallOutcome outcome = outcomes::ReadDiskSize(calls_, fd, size);
        outcome = outcome.ok ? ReadMbr(fd, sector) : outcome;
        if (outcome.ok) {
            layout = mbr::DecodeLayout(sector, size.sectorBytes);
        }
        return outcome;
    });
}

// Linux has one way to change a table, so the legacy and the extended form
// write the same MBR.
CallOutcome LinuxDeviceIo::setDriveLayout(DeviceHandle handle, const platform::DriveLayout& layout,
                                          bool) {
    return WithFd(handle, [&](int fd) {
        ErrorCode error = platform::kErrorNone;
        const auto folder = WholeDiskFolderOf(fd, &error);
        outcomes::DiskSize size;
        if (!folder) {
            return Failure(error);
        }
        // The size is read before RewriteMbr because the edit needs it to turn the layout's byte
        // offsets into sectors. If WriteLayout turns the layout down, the caller gets
        // kErrorInvalidParameter.
        if (const CallOutcome read = outcomes::ReadDiskSize(calls_, fd, size); !read.ok) {
            return read;
        }
        return RewriteMbr(
            fd, *folder,
            [&](mbr::Sector sector) {
                return mbr::WriteLayout(sector, layout, size.sectorBytes, size.bytes);
            },
            true);
    });
}

CallOutcome LinuxDeviceIo::createDisk(DeviceHandle handle, std::uint32_t signature) {
    return WithFd(handle, [&](int fd) {
        ErrorCode error = platform::kErrorNone;
        const auto folder = WholeDiskFolderOf(fd, &error);
        if (!folder) {
            return Failure(error);
        }
        // No disk size is needed, as the edit takes only the signature, and this edit never
        // refuses.
        return RewriteMbr(
            fd, *folder,
            [&](mbr::Sector sector) {
                mbr::WriteEmptyTable(sector, signature);
                return true;
            },
            true);
    });
}

CallOutcome LinuxDeviceIo::updateProperties(DeviceHandle handle) {
    return WithFd(handle, [&](int fd) {
        ErrorCode error = platform::kErrorNone;
        const auto folder = WholeDiskFolderOf(fd, &error);
        if (!folder) {
            return Failure(error);
        }
        // Unlike RewriteMbr, this takes no mounts off, so a mounted partition can make the kernel
        // refuse the re-read.
        const WholeDiskLock lock(calls_, fd);
        return lock.error() != 0 ? FailureFromErrno(lock.error()) : Reread(fd, *folder);
    });
}

// The caller owns the descriptor, or gets a negative value with errno set. With devRoot "/dev" and
// disk "sdb" this opens "/dev/sdb". O_NONBLOCK keeps the open from waiting on a drive that is not
// ready, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
int LinuxDeviceIo::OpenDiskOf(const PartitionPlace& place, int flags) const {
    const std::string node = options_.devRoot + "/" + place.diskName;
    return calls_.open(node.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0);
}

// The partition's folder and place; a whole disk gives no place.
struct LinuxDeviceIo::PartitionFacts {
    // For a partition this is the partition's own folder, not its disk's.
    std::string folder;
    std::optional<PartitionPlace> place;
};

// Success with an empty place means a whole disk, so callers have to test both. A failed fstat is
// reported as not supported, like a handle that is no block device.
CallOutcome LinuxDeviceIo::FactsOf(int fd, PartitionFacts& facts) const {
    struct stat status {};
    ErrorCode error = platform::kErrorNone;
    const bool isBlock = calls_.fstat(fd, &status) == 0 && S_ISBLK(status.st_mode);
    const auto folder = isBlock ? BlockFolderOf(fd, &error) : std::nullopt;
    if (!folder) {
        return Failure(isBlock ? error : platform::kErrorNotSupported);
    }
    facts.folder = *folder;
    if (!sysfs_.IsPartition(*folder)) {
        return kSuccess;
    }
    facts.place = sysfs_.PartitionOf(*folder);
    if (!facts.place) {
        Debug("partition attributes missing or malformed in " + *folder);
        return Failure(platform::kErrorGenFailure);
    }
    return kSuccess;
}

CallOutcome LinuxDeviceIo::ReadEntryOf(const PartitionPlace& place,
                                       platform::PartitionEntry& entry) {
    // The disk is opened separately because byte 0 of the partition's own descriptor is the
    // partition's first sector, not the MBR.
    const OwnFd disk(calls_, OpenDiskOf(place, O_RDONLY));
    if (disk.fd() < 0) {
        return FailureFromErrno(errno);
    }
    outcomes::DiskSize size;
    MbrBytes sector{};
    CallOutcome outcome = outcomes::ReadDiskSize(calls_, disk.fd(), size);
    outcome = outcome.ok ? ReadMbr(disk.fd(), sector) : outcome;
    if (!outcome.ok) {
        return outcome;
    }
    // The entry is matched by its start byte, not its number. Only the type and the two flags are
    // filled in; place and number are left as the caller set them.
    for (const auto& listed : mbr::DecodeLayout(sector, size.sectorBytes).partitions) {
        if (listed.partitionNumber != 0 &&
            static_cast<std::uint64_t>(listed.startingOffset) == place.startBytes) {
            entry.partitionType = listed.partitionType;
            entry.bootIndicator = listed.bootIndicator;
            entry.recognizedPartition = listed.recognizedPartition;
        }
    }
    return kSuccess;  // a partition the MBR does not list (a logical one) has type 0
}

CallOutcome LinuxDeviceIo::getPartitionInfo(DeviceHandle handle, platform::PartitionEntry& entry) {
    return WithFd(handle, [&](int fd) {
        PartitionFacts facts;
        outcomes::DiskSize size;
        CallOutcome outcome = FactsOf(fd, facts);
        outcome = outcome.ok ? outcomes::ReadDiskSize(calls_, fd, size) : outcome;
        if (!outcome.ok) {
            return outcome;
        }
        // Collected in a local, so a failure further down leaves the caller's entry untouched.
        platform::PartitionEntry found;
        if (!facts.place) {
            found.partitionLength = static_cast<std::int64_t>(size.bytes);  // the whole disk
            entry = found;
            return kSuccess;
        }
        found.startingOffset = static_cast<std::int64_t>(facts.place->startBytes);
        found.partitionLength = static_cast<std::int64_t>(facts.place->lengthBytes);
        // A start at byte 1048576 gives 2048 with 512-byte sectors and 256 with 4096-byte ones.
        // The division relies on a successful ReadDiskSize giving a nonzero sector size.
        found.hiddenSectors =
            static_cast<std::uint32_t>(facts.place->startBytes / size.sectorBytes);
        found.partitionNumber = facts.place->number;
        outcome = ReadEntryOf(*facts.place, found);
        if (outcome.ok) {
            entry = found;
        }
        return outcome;
    });
}

CallOutcome LinuxDeviceIo::setPartitionType(DeviceHandle handle, std::uint8_t type) {
    return WithFd(handle, [&](int fd) {
        PartitionFacts facts;
        // A whole disk has no type of its own, so a handle on one is answered with
        // kErrorNotSupported.
        if (const CallOutcome found = FactsOf(fd, facts); !found.ok || !facts.place) {
            return found.ok ? Failure(platform::kErrorNotSupported) : found;
        }
        const OwnFd disk(calls_, OpenDiskOf(*facts.place, O_RDWR));
        outcomes::DiskSize size;
        if (disk.fd() < 0) {
            return FailureFromErrno(errno);
        }
        if (const CallOutcome read = outcomes::ReadDiskSize(calls_, disk.fd(), size); !read.ok) {
            return read;
        }
        // In sysfs a partition's folder lies inside its disk's, so "/.." below names the disk
        // whose mounts RewriteMbr takes off.
        const std::uint64_t start = facts.place->startBytes;
        // The kernel keeps no type, and the partition is open: no re-read.
        return RewriteMbr(
            disk.fd(), facts.folder + "/..",
            [&](mbr::Sector sector) {
                // The slot is looked up in the sector RewriteMbr has just read under its lock, not
                // remembered from an earlier read, so the type cannot land in a slot that has
                // since changed.
                const auto index = mbr::EntryStartingAt(sector, start, size.sectorBytes);
                if (!index) {
                    Debug("partition type: the disk's MBR lists no partition at byte " +
                          std::to_string(start));
                    return false;
                }
                mbr::SetEntryType(sector, *index, type);
                return true;
            },
            false);
    });
}

}  // namespace linuxbackend
