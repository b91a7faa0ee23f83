#pragma once
// A real block device for tests: a sparse image in a temporary folder,
// attached as a loop device with one MBR partition that spans it. Whatever
// is mounted from the partition is unmounted, the partition removed and
// the loop device detached when the fixture goes, on every path out.
//
// Needs root and /dev/loop-control; Unavailable() says why it cannot run.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fake_sysfs.h"  // TempFolder
#include "platform/linux/sysfs_snapshot.h"

namespace linuxtest {

class LoopDevice {
  public:
    // Why no loop device can be made here; nullopt when one can.
    static std::optional<std::string> Unavailable();

    // A device of `bytes` (at most 64 MiB); nullptr with the reason in `why`.
    static std::unique_ptr<LoopDevice> Attach(std::uint64_t bytes, std::string& why);

    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& disk() const { return disk_; }            // "/dev/loop3"
    const std::string& partition() const { return partition_; }  // "/dev/loop3p1"
    const std::string& image() const { return image_; }          // the file behind the disk
    linuxbackend::DevNumber diskDevice() const { return diskDevice_; }
    linuxbackend::DevNumber partitionDevice() const { return partitionDevice_; }

  private:
    LoopDevice() = default;

    TempFolder folder_;
    std::string image_;
    std::string disk_;
    std::string partition_;
    linuxbackend::DevNumber diskDevice_;
    linuxbackend::DevNumber partitionDevice_;
    bool partitionAdded_ = false;  // by partx, and so removed by it
    bool nodeMade_ = false;        // by mknod, and so removed again

    std::optional<std::string> attach(std::uint64_t bytes);
    std::optional<std::string> findPartition();
    void unmountPartition() const;
};

}  // namespace linuxtest
