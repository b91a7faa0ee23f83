#pragma once
// The host system's calls, gathered in one table so that tests can replace
// any of them and run the Linux backend (and the host files both backends
// open) against a fake kernel.
//
// Every entry follows the system's own convention: a negative result means
// failure and errno tells why. A replacement must set errno the same way.
#include <cstddef>
#include <cstdint>
#include <functional>

struct stat;

namespace host {

struct SystemCalls {
    std::function<int(const char* path, int flags, unsigned mode)> open;
    std::function<int(int fd)> close;
    std::function<int(int fd, unsigned long request, void* argument)> ioctl;
    std::function<int(int fd, struct stat* status)> fstat;
    std::function<long(int fd, void* buffer, std::size_t length, std::int64_t offset)> pread;
    std::function<long(int fd, const void* buffer, std::size_t length, std::int64_t offset)> pwrite;
    std::function<int(int fd)> fsync;
    std::function<int(int fd, int operation)> flock;
    // posix_fadvise; it returns the error number itself (0 on success).
    std::function<int(int fd, std::int64_t offset, std::int64_t length, int advice)> fadvise;
};

// The table of the real calls.
SystemCalls RealSystemCalls();

// One table of the real calls for the whole process, for users that never
// replace any; it lives as long as the process, so files may keep it.
const SystemCalls& HostSystemCalls();

}  // namespace host
