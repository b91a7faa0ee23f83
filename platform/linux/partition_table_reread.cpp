/*
 * Makes the kernel take up a rewritten partition table, either by asking it to re-read the table
 * or by adding the partitions it does not show, and holds a lock on the disk through an object's
 * lifetime. The requests and the taking of the lock start again when a signal interrupts them, and
 * report 0 or an errno. The descriptor is borrowed: the caller must keep it open until the lock
 * object is gone.
 */
#include "platform/linux/partition_table_reread.h"

#include <linux/blkpg.h>
#include <linux/fs.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace linuxbackend {
namespace {

// Runs one call again while a signal interrupts it; 0 or the errno.
template <typename Call>
int UninterruptedErrno(Call call) {
    while (call() < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace

Pause RealPause() {
    return [](std::uint32_t milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
}

int RereadPartitionTable(const host::SystemCalls& calls, int fd, const Pause& pause,
                         RereadRetries retries) {
    // At least one try is made, so a count of 0 or less cannot return success without a call.
    const int attempts = std::max(retries.attempts, 1);
    int error = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        error = UninterruptedErrno([&] { return calls.ioctl(fd, BLKRRPART, nullptr); });
        // Only EBUSY is worth another try, and no pause follows the last one: 5 attempts at 200 ms
        // wait 800 ms at most.
        if (error != EBUSY || attempt == attempts) {
            break;
        }
        pause(retries.pauseMs);
    }
    return error;
}

int AddPartitionsTheKernelLacks(const host::SystemCalls& calls, int fd,
                                const std::vector<TablePartition>& table,
                                const std::vector<int>& shown) {
    for (const auto& partition : table) {
        if (std::find(shown.begin(), shown.end(), partition.number) != shown.end()) {
            continue;
        }
        blkpg_partition place{};
        place.start = static_cast<long long>(partition.startBytes);
        place.length = static_cast<long long>(partition.lengthBytes);
        place.pno = partition.number;
        blkpg_ioctl_arg argument{};
        argument.op = BLKPG_ADD_PARTITION;
        argument.datalen = sizeof place;
        argument.data = &place;
        if (const int error = UninterruptedErrno([&] { return calls.ioctl(fd, BLKPG, &argument); });
            error != 0) {
            // Partitions added before the refusal stay added.
            return error;
        }
    }
    return 0;
}

WholeDiskLock::WholeDiskLock(const host::SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {
    error_ = UninterruptedErrno([&] { return calls_.flock(fd_, LOCK_EX); });
}

WholeDiskLock::~WholeDiskLock() {
    // A lock that was not obtained must not be released.
    if (error_ == 0) {
        calls_.flock(fd_, LOCK_UN);
    }
}

}  // namespace linuxbackend
