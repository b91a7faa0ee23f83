#pragma once
// Rewriting a disk's partition table under the kernel's eyes.
//
// The whole disk is held by flock(LOCK_EX) while its first sector is written
// and the kernel re-reads it: udev takes a shared lock on the whole disk
// before it probes the disk or a partition, so it never sees a half-written
// table, and it probes again once the lock goes. BLKRRPART answers EBUSY
// while a partition is open (udev's probe, a mount that just went), so it is
// tried a few times with a short pause between.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host/system_calls.h"

namespace linuxbackend {

// Waits this many milliseconds; the clock is a parameter so that tests
// never sleep.
using Pause = std::function<void(std::uint32_t milliseconds)>;

// A pause on the real clock.
Pause RealPause();

struct RereadRetries {
    int attempts = 5;  // tries in all
    std::uint32_t pauseMs = 200;
};

// BLKRRPART on a whole-disk descriptor; 0, or the errno of the last try.
int RereadPartitionTable(const host::SystemCalls& calls, int fd, const Pause& pause,
                         RereadRetries retries = {});

// One partition of a table, as the kernel's BLKPG call takes it.
struct TablePartition {
    int number = 0;  // 1 to 4
    std::uint64_t startBytes = 0;
    std::uint64_t lengthBytes = 0;
};

// A kernel built without MBR support reads no partition from the table it
// has just re-read; the partitions are then told to it one by one (BLKPG),
// as partx does. Adds each partition of `table` whose number the kernel does
// not show; 0, or the errno of the first refusal.
int AddPartitionsTheKernelLacks(const host::SystemCalls& calls, int fd,
                                const std::vector<TablePartition>& table,
                                const std::vector<int>& shown);

// flock(LOCK_EX) on the descriptor for the lifetime of the object, waiting
// for a shared holder to let go (udev holds it only while it probes).
class WholeDiskLock {
  public:
    WholeDiskLock(const host::SystemCalls& calls, int fd);
    ~WholeDiskLock();
    WholeDiskLock(const WholeDiskLock&) = delete;
    WholeDiskLock& operator=(const WholeDiskLock&) = delete;

    // 0 when held, else the errno of flock.
    int error() const { return error_; }

  private:
    const host::SystemCalls& calls_;
    int fd_;
    int error_ = 0;
};

}  // namespace linuxbackend
