#pragma once
// The folders a simulated world makes for one run (its disk images, its lock
// files), which go when the run ends: when their owner goes, at exit, and on
// SIGINT or SIGTERM. Only folders the world itself created are listed here;
// a folder that was there before, or one a world file names, stays.
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace sim {

// Lists folder for removal at exit and on a signal.
void AdoptRunFolder(const std::filesystem::path& folder);
// Removes folder with all it holds and takes it off the list.
void RemoveRunFolder(const std::filesystem::path& folder);
// Removes every listed folder (at exit, and when a signal ends the run).
void RemoveRunFolders();

// A folder this run makes and removes again with its last owner; when it
// was there already it is only used, never removed.
class RunFolder {
  public:
    explicit RunFolder(std::filesystem::path folder);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool created() const { return created_; }

  private:
    std::filesystem::path path_;
    bool created_ = false;
};

// The process's own lock folder (DefaultMutexFolder), shared by the worlds
// alive at one time and removed with the last of them.
std::shared_ptr<RunFolder> ShareDefaultMutexFolder();

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it
// starts later: make it first thing in main. A thread of its own waits for
// them (sigwait: no handler runs inside another thread's work), removes the
// run folders and ends the process with 128 + the signal number. Going out
// of scope stops that thread; the signals stay blocked, so a late one does
// not end the process halfway through its exit.
class SignalCleanup {
  public:
    SignalCleanup();
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

  private:
    void wait();

    std::atomic<bool> stopping_{false};
    std::thread waiter_;
};

}  // namespace sim
