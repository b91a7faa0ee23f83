#include "platform/host/lock_file_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

constexpr const char* kLockSuffix = ".lock";
constexpr std::size_t kLongestFileName = 255;
// Asked for as readable and writable by all (the umask may narrow it); a user
// who may only read the file still shares the lock, as flock works on a
// read-only open too.
constexpr unsigned kLockFileMode = 0666;

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        return false;
    }
    return name.size() + std::strlen(kLockSuffix) <= kLongestFileName;
}

// Waits for the flock, through interruptions. Any other refusal leaves the
// lock untaken, which no caller could handle better than by going on.
void FlockRetrying(const SystemCalls& calls, int fd, int operation) {
    while (calls.flock(fd, operation) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "QZMassProd: named mutex flock failed: %s\n",
                         std::strerror(errno));
            return;
        }
    }
}

}  // namespace

std::optional<std::string> LockFilePath(const std::string& folder, const std::string& name) {
    if (!IsPlainFileName(name)) {
        return std::nullopt;
    }
    return folder + "/" + name + kLockSuffix;
}

LockFileMutex::~LockFileMutex() {
    calls_.close(fd_);
}

void LockFileMutex::lock() {
    threads_.lock();
    if (depth_++ == 0) {
        FlockRetrying(calls_, fd_, LOCK_EX);
    }
}

void LockFileMutex::unlock() {
    if (--depth_ == 0) {
        FlockRetrying(calls_, fd_, LOCK_UN);
    }
    threads_.unlock();
}

std::unique_ptr<platform::NamedMutex> OpenLockFileMutex(const SystemCalls& calls,
                                                        const std::string& folder,
                                                        const std::string& name) {
    const auto path = LockFilePath(folder, name);
    if (!path) {
        return nullptr;
    }
    constexpr int kCommonFlags = O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    int fd = calls.open(path->c_str(), O_RDWR | kCommonFlags, kLockFileMode);
    if (fd < 0 && errno == EACCES) {
        fd = calls.open(path->c_str(), O_RDONLY | kCommonFlags, kLockFileMode);
    }
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<LockFileMutex>(calls, fd);
}

}  // namespace host
