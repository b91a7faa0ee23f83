#include "platform/linux/sysfs_view.h"

#include "platform/linux/linux_device_names.h"

namespace linuxbackend {

std::shared_ptr<const SysfsSnapshot> SysfsView::rescan() {
    std::uint64_t scan = 0;
    {
        const std::lock_guard lock(mutex_);
        scan = ++scansBegun_;
    }
    // Scanned outside the lock: a slow sysfs read holds nobody else up.
    SysfsSnapshot fresh = scan_();
    const std::lock_guard lock(mutex_);
    if (scan < latestScan_) {
        return latest_;  // begun later, so it saw the machine after this scan did
    }
    latestScan_ = scan;
    // Against the snapshot kept: a device's name is decided once per attachment.
    const SysfsSnapshot none;
    DecideSerialNames(fresh, latest_ ? *latest_ : none);
    latest_ = std::make_shared<const SysfsSnapshot>(std::move(fresh));
    return latest_;
}

std::shared_ptr<const SysfsSnapshot> SysfsView::latest() {
    {
        const std::lock_guard lock(mutex_);
        if (latest_) {
            return latest_;
        }
    }
    return rescan();
}

}  // namespace linuxbackend
