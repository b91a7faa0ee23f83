/*
 * Fills the table with lambdas that hand each call straight to the system, leaving results and
 * errno as they come. RealSystemCalls builds a fresh table on each call; HostSystemCalls keeps one
 * and shares it by reference.
 */
#include "platform/host/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

SystemCalls RealSystemCalls() {
    SystemCalls calls;
    // The mode is passed on even when the flags create nothing; the system ignores it then.
    calls.open = [](const char* path, int flags, unsigned mode) {
        return ::open(path, flags, static_cast<mode_t>(mode));
    };
    calls.close = [](int fd) { return ::close(fd); };
    calls.ioctl = [](int fd, unsigned long request, void* argument) {
        return ::ioctl(fd, request, argument);
    };
    calls.fstat = [](int fd, struct stat* status) { return ::fstat(fd, status); };
    calls.pread = [](int fd, void* buffer, std::size_t length, std::int64_t offset) {
        return static_cast<long>(::pread(fd, buffer, length, static_cast<off_t>(offset)));
    };
    calls.pwrite = [](int fd, const void* buffer, std::size_t length, std::int64_t offset) {
        return static_cast<long>(::pwrite(fd, buffer, length, static_cast<off_t>(offset)));
    };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.flock = [](int fd, int operation) { return ::flock(fd, operation); };
    calls.fadvise = [](int fd, std::int64_t offset, std::int64_t length, int advice) {
        return ::posix_fadvise(fd, offset, length, advice);
    };
    return calls;
}

const SystemCalls& HostSystemCalls() {
    // Built on the first call, once even when several threads arrive together.
    static const SystemCalls calls = RealSystemCalls();
    return calls;
}

}  // namespace host
