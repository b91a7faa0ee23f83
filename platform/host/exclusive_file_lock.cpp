/*
 * Opens the lock file, tries flock without waiting, and hands the descriptor to an object whose
 * destructor closes it.
 */
#include "platform/host/exclusive_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform::host {
namespace {

constexpr mode_t kLockFileMode = 0666;  // narrowed by the umask

int FlockWithoutWaiting(int fd) {
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

ExclusiveFileLock::~ExclusiveFileLock() {
    ::close(fd_);
}

FileLockAttempt TryLockFileExclusively(const std::filesystem::path& file) {
    // A link as the last part of the path fails the open and so reports CannotOpen.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
    if (fd < 0) {
        return {nullptr, LockRefusal::CannotOpen};
    }
    if (FlockWithoutWaiting(fd) != 0) {
        // Read before close, which may change errno.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return {nullptr, held ? LockRefusal::HeldElsewhere : LockRefusal::CannotOpen};
    }
    return {std::make_unique<ExclusiveFileLock>(fd), LockRefusal::None};
}

}  // namespace platform::host
