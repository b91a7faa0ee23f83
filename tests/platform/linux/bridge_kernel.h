#pragma once
// A kernel whose device nodes are simulated bridges: an SG_IO on a
// node runs the command on its bridge, as the usb-storage and uas drivers
// would carry it to the real chip. With a fake sysfs tree of the same
// machine, the Linux backend then runs the station's whole scan on it.
// Every other path (the lock files of named mutexes) is the real file.
#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/host/system_calls.h"
#include "platform/sim/sim_bridge.h"

namespace linuxtest {

class BridgeKernel {
  public:
    // The node (as the backend opens it, "/fake/dev/sdb") answers with this
    // bridge and has this device number.
    void AddNode(const std::string& node, dev_t device, sim::SimBridge& bridge);
    // The node is gone from /dev (its device went between a scan and an open).
    void RemoveNode(const std::string& node);

    host::SystemCalls Calls();

  private:
    struct Node {
        dev_t device = 0;
        sim::SimBridge* bridge = nullptr;
        std::string path;
    };
    std::mutex mutex_;
    std::map<std::string, Node> nodes_;
    std::map<int, Node> open_;
    // Far above the real descriptors, which other files (lock files) get
    // from the real calls.
    int nextFd_ = 1 << 20;

    int Open(const char* path, int flags, unsigned mode);
    int Close(int fd);
    int Fstat(int fd, struct stat* status);
    int Ioctl(int fd, unsigned long request, void* argument);
    bool Lookup(int fd, Node& node);
};

}  // namespace linuxtest
