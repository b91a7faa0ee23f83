#pragma once
// One station per log folder. The log files and the yield counter file are
// read at start, counted on in memory and written back: two stations on
// one folder would number their lines from the same counter and each
// overwrite the other's counts. A station therefore holds an exclusive
// lock on "QZMassProd.lock" in the log folder for its whole life, and one
// that cannot have it says so and ends.
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/exclusive_file_lock.h"

namespace station {

inline constexpr std::string_view kLogFolderLockName = "QZMassProd.lock";

// "Another station is using the log folder <folder>. ..."
std::string LogFolderInUseText();
// "Unable to lock the log folder <folder>."
std::string LogFolderLockErrorText();

// Takes the lock on the log folder (which must exist), to be held until
// the program ends. nullptr, after a message box (caption "Error") with one
// of the texts above, when another holder has it or it cannot be taken.
std::unique_ptr<platform::host::ExclusiveFileLock> LockLogFolder();

}  // namespace station
