#include "platform/linux/sysfs_view.h"

namespace linuxbackend {

std::shared_ptr<const SysfsSnapshot> SysfsView::rescan() {
    // Scanned outside the lock: a slow sysfs read holds nobody else up.
    auto fresh = std::make_shared<const SysfsSnapshot>(scan_());
    const std::lock_guard lock(mutex_);
    latest_ = fresh;
    return fresh;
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
