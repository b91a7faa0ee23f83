/*
 * Stands in for the kernel by turning each system call into a record plus an answer chosen by the
 * test. Calls() hands out a table of functions that work on this object; an open assigns a number
 * and remembers its path, and later calls go from that number to the path and on to the node
 * registered there. Where no node is registered, the calls fall back to simple default answers.
 * The functions hold a pointer to the object, so it must outlive the table and must not be moved.
 */
#include "fake_kernel.h"

#include <linux/blkpg.h>

#include <linux/fs.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace linuxtest {

// Goes from descriptor to path to node on every call, so a node registered after the open is still
// found. Null means an unknown descriptor or a path without a node, and callers choose their own
// fallback.
FakeNode* FakeKernel::NodeOf(int fd) {
    const auto path = openPaths_.find(fd);
    if (path == openPaths_.end()) {
        return nullptr;
    }
    const auto node = nodes.find(path->second);
    return node != nodes.end() ? &node->second : nullptr;
}

int FakeKernel::SgIo(sg_io_hdr& header) {
    SgIoCall call;
    // The header is copied before the answer changes it, so the record shows the request as sent.
    // Its pointers still lead to the caller's buffers, which is why the command and the outgoing
    // data are copied separately.
    std::memcpy(&call.header, &header, sizeof header);
    call.cdb.assign(header.cmdp, header.cmdp + header.cmd_len);
    if (header.dxfer_direction == SG_DXFER_TO_DEV) {
        const auto* data = static_cast<const std::uint8_t*>(header.dxferp);
        call.dataOut.assign(data, data + header.dxfer_len);
    }
    // Recording comes before answering, so answerSgIo can already find its own call as the last
    // entry.
    sgIoCalls.push_back(call);
    return answerSgIo(header);
}

int FakeKernel::Ioctl(int fd, unsigned long request, void* argument) {
    // SG_IO is taken first and never reaches the handler map; its answers come from answerSgIo
    // alone.
    if (request == SG_IO) {
        return SgIo(*static_cast<sg_io_hdr*>(argument));
    }
    // Logged before any handler or node is consulted, so an attempt that then fails still appears
    // in the events.
    if (request == BLKRRPART) {
        events.push_back("BLKRRPART");
    }
    const auto handler = ioctls.find(request);
    // A test's handler wins over the built-in answers below. With a handler for BLKPG, the "BLKPG
    // add" event is therefore not written.
    if (handler != ioctls.end()) {
        return handler->second(argument);
    }
    const FakeNode* node = NodeOf(fd);
    if (node != nullptr && request == BLKGETSIZE64) {
        *static_cast<std::uint64_t*>(argument) = node->image.size();
        return 0;
    }
    if (node != nullptr && request == BLKRRPART) {
        return 0;
    }
    if (node != nullptr && request == BLKPG) {
        const auto& call = *static_cast<const blkpg_ioctl_arg*>(argument);
        // The start and length in this structure are bytes, not sectors: a partition at sector
        // 2048 of 512 bytes is logged with start 1048576.
        const auto& place = *static_cast<const blkpg_partition*>(call.data);
        events.push_back("BLKPG add " + std::to_string(place.pno) + " " +
                         std::to_string(place.start) + " " + std::to_string(place.length));
        return 0;
    }
    if (node != nullptr && request == BLKSSZGET) {
        *static_cast<int*>(argument) = node->sectorBytes;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

int FakeKernel::Flock(int operation) {
    // LOCK_UN is tested as a bit, so flags such as LOCK_NB do not change the text; anything
    // without it is logged as LOCK_EX.
    const bool unlock = (operation & LOCK_UN) != 0;
    events.push_back(unlock ? "flock LOCK_UN" : "flock LOCK_EX");
    return answerFlock(operation);
}

long FakeKernel::Pread(int fd, void* buffer, std::size_t length, std::int64_t offset) {
    const FakeNode* node = NodeOf(fd);
    if (node == nullptr) {
        return 0;
    }
    // Clamping the start first keeps the subtraction below from wrapping. With an image of 1024
    // bytes, offset 1000 and length 512 move 24 bytes, and offset 2000 moves none, like a read at
    // the end of a device.
    const auto start = std::min<std::size_t>(static_cast<std::size_t>(offset), node->image.size());
    const std::size_t moved = std::min(length, node->image.size() - start);
    std::memcpy(buffer, node->image.data() + start, moved);
    return static_cast<long>(moved);
}

long FakeKernel::Pwrite(int fd, const void* buffer, std::size_t length, std::int64_t offset) {
    FakeNode* node = NodeOf(fd);
    if (node == nullptr) {
        // Without a node the write counts as complete but leaves no event.
        return static_cast<long>(length);
    }
    // The event holds the length asked for, even if the end of the image cuts the write short.
    events.push_back("pwrite " + openPaths_[fd] + " " + std::to_string(offset) + " " +
                     std::to_string(length));
    // The same clamping as in Pread: a write never grows the image, and one across its end returns
    // the smaller count.
    const auto start = std::min<std::size_t>(static_cast<std::size_t>(offset), node->image.size());
    const std::size_t moved = std::min(length, node->image.size() - start);
    std::memcpy(node->image.data() + start, buffer, moved);
    return static_cast<long>(moved);
}

host::SystemCalls FakeKernel::Calls() {
    host::SystemCalls calls;
    calls.open = [this](const char* path, int flags, unsigned) {
        // Every attempt is kept in opens, while the event is added only once the open succeeds.
        opens.push_back({path, flags});
        if (openErrno != 0) {
            errno = openErrno;
            return -1;
        }
        events.push_back(std::string("open ") + path);
        openPaths_[nextFd_] = path;
        // Numbers only go up and are not reused after a close, so each one stays tied to a single
        // path.
        return nextFd_++;
    };
    calls.close = [this](int fd) {
        closes.push_back(fd);
        const auto path = openPaths_.find(fd);
        events.push_back("close " + (path != openPaths_.end() ? path->second : std::string()));
        return 0;
    };
    calls.ioctl = [this](int fd, unsigned long request, void* argument) {
        return Ioctl(fd, request, argument);
    };
    calls.fstat = [this](int fd, struct stat* status) {
        if (fstatErrno != 0) {
            errno = fstatErrno;
            return -1;
        }
        const FakeNode* node = NodeOf(fd);
        // Fields other than the mode and device number read as zero.
        std::memset(status, 0, sizeof *status);
        status->st_mode = node != nullptr ? node->mode : nodeMode;
        status->st_rdev = node != nullptr ? node->device : nodeDevice;
        return 0;
    };
    calls.pread = [this](int fd, void* buffer, std::size_t length, std::int64_t offset) {
        return Pread(fd, buffer, length, offset);
    };
    calls.pwrite = [this](int fd, const void* buffer, std::size_t length, std::int64_t offset) {
        return Pwrite(fd, buffer, length, offset);
    };
    calls.fsync = [this](int) {
        events.push_back("fsync");
        return 0;
    };
    calls.flock = [this](int, int operation) { return Flock(operation); };
    return calls;
}

}  // namespace linuxtest
