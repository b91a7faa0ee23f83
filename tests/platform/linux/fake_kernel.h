#pragma once
// A fake kernel behind the backend's system-call table: it records what the
// backend asks and answers what the test tells it to. Node opens hand out
// descriptors that are never real; fstat describes one device node.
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

class FakeKernel {
  public:
    // Fills the reply of one SG_IO; returns what the ioctl returns (set errno
    // and return -1 to fail it).
    std::function<int(sg_io_hdr&)> answerSgIo = [](sg_io_hdr&) { return 0; };
    // Other ioctls by request code; unknown ones fail with ENOTTY.
    std::map<unsigned long, std::function<int(void*)>> ioctls;

    int openErrno = 0;  // non-zero: every open fails with it
    int fstatErrno = 0;
    mode_t nodeMode = S_IFBLK | 0660;
    dev_t nodeDevice = makedev(8, 16);

    std::vector<SgIoCall> sgIoCalls;
    std::vector<OpenCall> opens;
    std::vector<int> closes;

    host::SystemCalls Calls();

  private:
    int nextFd_ = 40;
    int Ioctl(unsigned long request, void* argument);
    int SgIo(sg_io_hdr& header);
};

}  // namespace linuxtest
