#pragma once
// A named mutex shared between processes: an exclusive flock on a lock file
// named after the mutex ("RAREVEvari" -> <folder>/RAREVEvari.lock).
//
// flock excludes other open files of the same lock file, in this process or
// another, but not the threads that share one object; an in-process lock
// covers those. Like the mutex it stands in for, it is recursive: the owning
// thread may lock again and must unlock as often. Two objects of one name in
// one process are two openers and exclude each other, even on one thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/host/system_calls.h"
#include "platform/system.h"

namespace host {

// The lock file of a mutex name, or nullopt for a name that would leave the
// folder or is no file name at all: empty, ".", "..", or holding '/' or NUL,
// or too long for one path component.
std::optional<std::string> LockFilePath(const std::string& folder, const std::string& name);

class LockFileMutex final : public platform::NamedMutex {
  public:
    // Takes ownership of fd, an open descriptor of the lock file. The calls
    // are copied: the station keeps some mutexes for the whole process, longer
    // than the platform whose table opened them.
    LockFileMutex(const SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {}
    ~LockFileMutex() override;
    LockFileMutex(const LockFileMutex&) = delete;
    LockFileMutex& operator=(const LockFileMutex&) = delete;

    void lock() override;
    void unlock() override;

  private:
    const SystemCalls calls_;
    int fd_;
    std::recursive_mutex threads_;
    int depth_ = 0;  // guarded by threads_
};

// Opens (creating when needed) the lock file of the name in the folder;
// nullptr when the name is refused or the file cannot be opened.
std::unique_ptr<platform::NamedMutex> OpenLockFileMutex(const SystemCalls& calls,
                                                        const std::string& folder,
                                                        const std::string& name);

}  // namespace host
