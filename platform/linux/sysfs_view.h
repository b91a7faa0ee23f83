#pragma once
// The latest sysfs snapshot, shared by the services that answer from it.
// A listing call rescans; the calls that follow a listing (node queries, hub
// walks, path lookups) answer from what that scan saw, so that one walk sees
// one machine. Any thread may call.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {

class SysfsView {
  public:
    explicit SysfsView(std::function<SysfsSnapshot()> scan) : scan_(std::move(scan)) {}

    // Scans now and keeps the result. Whether a serial names a USB device is
    // carried over from the kept scan for the devices still attached
    // (DecideSerialNames), so names stay while a device does. When a scan
    // begun later was kept while this one ran, that one is newer: it stays,
    // and is what this call returns.
    std::shared_ptr<const SysfsSnapshot> rescan();
    // The last scan; scans once when there was none.
    std::shared_ptr<const SysfsSnapshot> latest();

  private:
    std::function<SysfsSnapshot()> scan_;
    std::mutex mutex_;
    std::uint64_t scansBegun_ = 0;  // each scan's number, taken before it reads sysfs
    std::uint64_t latestScan_ = 0;  // the number of latest_
    std::shared_ptr<const SysfsSnapshot> latest_;
};

}  // namespace linuxbackend
