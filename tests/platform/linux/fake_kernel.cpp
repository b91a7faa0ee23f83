#include "fake_kernel.h"

#include <cerrno>
#include <cstring>

namespace linuxtest {

int FakeKernel::SgIo(sg_io_hdr& header) {
    SgIoCall call;
    std::memcpy(&call.header, &header, sizeof header);
    call.cdb.assign(header.cmdp, header.cmdp + header.cmd_len);
    if (header.dxfer_direction == SG_DXFER_TO_DEV) {
        const auto* data = static_cast<const std::uint8_t*>(header.dxferp);
        call.dataOut.assign(data, data + header.dxfer_len);
    }
    sgIoCalls.push_back(call);
    return answerSgIo(header);
}

int FakeKernel::Ioctl(unsigned long request, void* argument) {
    if (request == SG_IO) {
        return SgIo(*static_cast<sg_io_hdr*>(argument));
    }
    const auto handler = ioctls.find(request);
    if (handler == ioctls.end()) {
        errno = ENOTTY;
        return -1;
    }
    return handler->second(argument);
}

host::SystemCalls FakeKernel::Calls() {
    host::SystemCalls calls;
    calls.open = [this](const char* path, int flags, unsigned) {
        opens.push_back({path, flags});
        if (openErrno != 0) {
            errno = openErrno;
            return -1;
        }
        return nextFd_++;
    };
    calls.close = [this](int fd) {
        closes.push_back(fd);
        return 0;
    };
    calls.ioctl = [this](int, unsigned long request, void* argument) {
        return Ioctl(request, argument);
    };
    calls.fstat = [this](int, struct stat* status) {
        if (fstatErrno != 0) {
            errno = fstatErrno;
            return -1;
        }
        std::memset(status, 0, sizeof *status);
        status->st_mode = nodeMode;
        status->st_rdev = nodeDevice;
        return 0;
    };
    calls.pread = [](int, void*, std::size_t, std::int64_t) -> long { return 0; };
    calls.pwrite = [](int, const void*, std::size_t length, std::int64_t) {
        return static_cast<long>(length);
    };
    calls.fsync = [](int) { return 0; };
    calls.flock = [](int, int) { return 0; };
    return calls;
}

}  // namespace linuxtest
