/*
 * Keeps the list of open system dialogs. The OS version settles once, at construction, whether a
 * format raises one; after that raising appends to the list and closing takes one entry out, both
 * under the same mutex.
 */
#include "platform/sim/sim_system_dialogs.h"

#include <algorithm>

namespace sim {
namespace {

// Windows 7 is 6.1, 8 is 6.2 and 8.1 is 6.3.
bool ShowsFormatDialog(const platform::OsVersion& version) {
    return version.isWindowsFamily && version.major == 6 && version.minor >= 1 &&
           version.minor <= 3;
}

}  // namespace

SystemDialogs::SystemDialogs(const platform::OsVersion& version)
    : showsFormatDialog_(ShowsFormatDialog(version)) {}

void SystemDialogs::raiseAfterFormat() {
    if (!showsFormatDialog_) {
        return;
    }
    std::lock_guard lock(mutex_);
    open_.push_back({kDialogWindowClass, kFormatDialogTitle});
}

bool SystemDialogs::close(const std::string& title) {
    std::lock_guard lock(mutex_);
    // New dialogs go to the back, so the first match is the oldest; after two formats it takes two
    // closes.
    const auto found = std::find_if(open_.begin(), open_.end(), [&](const SystemDialog& dialog) {
        return dialog.windowClass == kDialogWindowClass && dialog.title == title;
    });
    if (found == open_.end()) {
        return false;
    }
    open_.erase(found);
    return true;
}

std::vector<SystemDialog> SystemDialogs::open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace sim
