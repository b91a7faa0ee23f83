/*
 * Answers open, close, fstat and ioctl for registered node paths from simulated bridges and leaves
 * the other system calls real. Open stores a copy of the node under a made-up descriptor, which
 * Fstat and Ioctl look up and Close drops. An SG_IO header becomes a pass-through request for the
 * bridge, whose result is written back into the header. One mutex guards both maps but is not held
 * while a bridge executes. The bridges and this object must outlive the use of the call table.
 */
#include "bridge_kernel.h"

#include <scsi/sg.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linuxtest {
namespace {

constexpr unsigned kMillisecondsPerSecond = 1000;

platform::ScsiPassThroughRequest RequestOf(const sg_io_hdr& header) {
    platform::ScsiPassThroughRequest request;
    request.cdbLength = header.cmd_len;
    std::memcpy(request.cdb.data(), header.cmdp,
                std::min<std::size_t>(header.cmd_len, request.cdb.size()));
    // Every direction other than SG_DXFER_FROM_DEV becomes Out, commands without data included.
    request.direction = header.dxfer_direction == SG_DXFER_FROM_DEV ? platform::DataDirection::In
                                                                    : platform::DataDirection::Out;
    request.dataTransferLength = header.dxfer_len;
    request.dataBuffer =
        header.dxfer_len == 0 ? nullptr : static_cast<std::uint8_t*>(header.dxferp);
    // sg counts its timeout in milliseconds. The division rounds down, so 1500 becomes 1 second.
    request.timeOutSeconds = header.timeout / kMillisecondsPerSecond;
    return request;
}

}  // namespace

void BridgeKernel::AddNode(const std::string& node, dev_t device, sim::SimBridge& bridge) {
    const std::lock_guard lock(mutex_);
    nodes_[node] = Node{device, &bridge, node};
}

// Descriptors that are already open keep working, because open_ holds its own copies of the nodes.
void BridgeKernel::RemoveNode(const std::string& node) {
    const std::lock_guard lock(mutex_);
    nodes_.erase(node);
}

host::SystemCalls BridgeKernel::Calls() {
    host::SystemCalls calls = host::RealSystemCalls();
    calls.open = [this](const char* path, int flags, unsigned mode) {
        return Open(path, flags, mode);
    };
    calls.close = [this](int fd) { return Close(fd); };
    calls.fstat = [this](int fd, struct stat* status) { return Fstat(fd, status); };
    calls.ioctl = [this](int fd, unsigned long request, void* argument) {
        return Ioctl(fd, request, argument);
    };
    return calls;
}

int BridgeKernel::Open(const char* path, int flags, unsigned mode) {
    const std::lock_guard lock(mutex_);
    const auto found = nodes_.find(path);
    if (found == nodes_.end()) {
        const std::string_view name(path);
        // An unregistered or removed node fails as a missing file instead of being looked for on
        // the real machine.
        if (name.starts_with("/fake/")) {
            errno = ENOENT;
            return -1;
        }
        return ::open(path, flags, mode);
    }
    const int fd = nextFd_++;
    open_[fd] = found->second;
    return fd;
}

int BridgeKernel::Close(int fd) {
    const std::lock_guard lock(mutex_);
    return open_.erase(fd) == 1 ? 0 : ::close(fd);
}

// Copies the node out, so the caller can go on without the lock even if another thread closes the
// descriptor meanwhile.
bool BridgeKernel::Lookup(int fd, Node& node) {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(fd);
    if (found == open_.end()) {
        return false;
    }
    node = found->second;
    return true;
}

int BridgeKernel::Fstat(int fd, struct stat* status) {
    Node node;
    if (!Lookup(fd, node)) {
        return ::fstat(fd, status);
    }
    *status = {};
    status->st_mode = S_IFBLK | 0660;
    status->st_rdev = node.device;
    return 0;
}

int BridgeKernel::Ioctl(int fd, unsigned long request, void* argument) {
    Node node;
    if (!Lookup(fd, node)) {
        // Unlike Close and Fstat, an ioctl is not passed on to the real kernel for descriptors
        // this class did not hand out.
        errno = EBADF;
        return -1;
    }
    if (request != SG_IO) {
        errno = ENOTTY;
        return -1;
    }
    auto& header = *static_cast<sg_io_hdr*>(argument);
    auto command = RequestOf(header);
    const auto outcome = node.bridge->execute(command, sim::InterfaceKind::Disk, node.path);
    if (!outcome.ok) {
        errno = ENODEV;
        return -1;
    }
    // A SCSI error is still a successful ioctl: the caller finds it in the status. masked_status
    // is the same byte shifted right, so CHECK CONDITION 0x02 gives 0x01.
    header.status = command.scsiStatus;
    header.masked_status = command.scsiStatus >> 1;
    header.host_status = 0;
    header.driver_status = 0;
    // The residue is what was asked for less what was moved: 512 requested and 36 transferred
    // leave 476.
    header.resid = static_cast<int>(header.dxfer_len - command.dataTransferLength);
    return 0;
}

}  // namespace linuxtest
