#pragma once
// An exclusive lock on a file that keeps every other holder out, in this
// process or another, for as long as the lock object lives: an advisory
// flock on Linux, taken without waiting. Only those who ask for the lock
// are kept out; it guards files whose writers all take it first.
#include <filesystem>
#include <memory>

namespace platform::host {

class ExclusiveFileLock {
  public:
    explicit ExclusiveFileLock(int fd) : fd_(fd) {}
    ~ExclusiveFileLock();  // closing the file gives the lock up
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  private:
    int fd_;
};

enum class LockRefusal {
    None,
    HeldElsewhere,  // another holder has it
    CannotOpen,     // the lock file cannot be opened or created, or locked at all
};

struct FileLockAttempt {
    std::unique_ptr<ExclusiveFileLock> lock;  // nullptr when refused
    LockRefusal refusal = LockRefusal::None;
};

// Opens (creating when needed) `file` and locks it exclusively, or says why
// not. Two attempts of one process on one file exclude each other as two
// processes do.
FileLockAttempt TryLockFileExclusively(const std::filesystem::path& file);

}  // namespace platform::host
