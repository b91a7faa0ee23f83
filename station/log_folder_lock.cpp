/*
 * Takes the lock file in the log folder and passes its ownership to the caller, or shows one of
 * two texts and returns null.
 */
#include "station/log_folder_lock.h"

#include "station/messages.h"
#include "station/station_paths.h"

namespace station {

std::string LogFolderInUseText() {
    return "Another station is using the log folder " + LogFolder().string() +
           ". Only one station may run in a folder; this one ends.";
}

std::string LogFolderLockErrorText() {
    return "Unable to lock the log folder " + LogFolder().string() + ".";
}

std::unique_ptr<platform::host::ExclusiveFileLock> LockLogFolder() {
    auto attempt = platform::host::TryLockFileExclusively(LogFolder() / kLogFolderLockName);
    if (attempt.lock) {
        // A member is not moved from implicitly on return, so the move is spelled out.
        return std::move(attempt.lock);
    }
    // Every refusal other than HeldElsewhere gets the general text.
    const bool held = attempt.refusal == platform::host::LockRefusal::HeldElsewhere;
    ShowError(held ? LogFolderInUseText() : LogFolderLockErrorText(), "Error", false);
    return nullptr;
}

}  // namespace station
