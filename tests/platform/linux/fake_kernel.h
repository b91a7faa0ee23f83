#pragma once
// A fake kernel behind the backend's system-call table: it records what the
// backend asks and answers what the test tells it to. Node opens hand out
// descriptors that are never real; fstat describes one device node, or the
// node registered for the opened path. A node with an image holds bytes that
// pread and pwrite move.
#include <scsi/sg.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/system_calls.h"

namespace linuxtest {

struct SgIoCall {
    sg_io_hdr header;
    std::vector<std::uint8_t> cdb;      // cmd_len bytes at cmdp
    std::vector<std::uint8_t> dataOut;  // dxfer_len bytes at dxferp, for data-out
};

struct OpenCall {
    std::string path;
    int flags = 0;
};

// A block node at a path: its number, and the bytes behind it.
struct FakeNode {
    dev_t device = makedev(8, 16);
    mode_t mode = S_IFBLK | 0660;
    int sectorBytes = 512;
    std::vector<std::uint8_t> image;  // BLKGETSIZE64 answers its size
};

class FakeKernel {
  public:
    // Fills the reply of one SG_IO; returns what the ioctl returns (set errno
    // and return -1 to fail it).
    std::function<int(sg_io_hdr&)> answerSgIo = [](sg_io_hdr&) { return 0; };
    // Other ioctls by request code; unknown ones fail with ENOTTY, except
    // BLKGETSIZE64, BLKSSZGET, BLKRRPART and BLKPG (success) of a registered node.
    std::map<unsigned long, std::function<int(void*)>> ioctls;
    // flock by operation; returns what flock returns.
    std::function<int(int operation)> answerFlock = [](int) { return 0; };

    int openErrno = 0;  // non-zero: every open fails with it
    int fstatErrno = 0;
    mode_t nodeMode = S_IFBLK | 0660;
    dev_t nodeDevice = makedev(8, 16);
    std::map<std::string, FakeNode> nodes;  // by the path opened

    std::vector<SgIoCall> sgIoCalls;
    std::vector<OpenCall> opens;
    std::vector<int> closes;
    // What changes a disk or its locks, in order: "open <path>", "close
    // <path>", "flock LOCK_EX", "flock LOCK_UN", "pwrite <path> <offset>
    // <length>", "fsync", "BLKRRPART", "BLKPG add <number> <start> <length>". Tests add
    // their own (an unmount).
    std::vector<std::string> events;

    host::SystemCalls Calls();

  private:
    int nextFd_ = 40;
    std::map<int, std::string> openPaths_;

    FakeNode* NodeOf(int fd);
    int Ioctl(int fd, unsigned long request, void* argument);
    int SgIo(sg_io_hdr& header);
    int Flock(int operation);
    long Pread(int fd, void* buffer, std::size_t length, std::int64_t offset);
    long Pwrite(int fd, const void* buffer, std::size_t length, std::int64_t offset);
};

}  // namespace linuxtest
