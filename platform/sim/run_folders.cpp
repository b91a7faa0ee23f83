#include "platform/sim/run_folders.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/host/ending_signals.h"
#include "platform/sim/sim_system.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// Removal may meet files that a world's threads make meanwhile; a few
// passes see the folder empty.
constexpr int kRemovePasses = 3;
constexpr int kSignalExitBase = 128;

struct Registry {
    std::mutex mutex;
    std::vector<fs::path> folders;  // guarded by mutex
};

void RemoveTree(const fs::path& folder) {
    std::error_code error;
    for (int pass = 0; pass < kRemovePasses && fs::exists(folder, error); ++pass) {
        fs::remove_all(folder, error);
    }
}

void RemoveAllAtExit() {
    RemoveRunFolders();
}

// Never destroyed, so that it outlives every static world and the exit hook.
Registry& Folders() {
    static Registry* registry = [] {
        auto* made = new Registry;
        std::atexit(RemoveAllAtExit);
        return made;
    }();
    return *registry;
}

// Guards the shared default lock folder, its making and its removal alike,
// so a world starting as the last one goes finds the folder there.
std::mutex& SharedFolderMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void AdoptRunFolder(const fs::path& folder) {
    auto& registry = Folders();
    std::lock_guard lock(registry.mutex);
    registry.folders.push_back(folder);
}

// Under the lock, so that a signal's removal never ends the process halfway
// through this one.
void RemoveRunFolder(const fs::path& folder) {
    auto& registry = Folders();
    std::lock_guard lock(registry.mutex);
    RemoveTree(folder);
    std::erase(registry.folders, folder);
}

void RemoveRunFolders() {
    auto& registry = Folders();
    std::lock_guard lock(registry.mutex);
    for (const auto& folder : registry.folders) {
        RemoveTree(folder);
    }
    registry.folders.clear();
}

RunFolder::RunFolder(fs::path folder) : path_(std::move(folder)) {
    std::error_code error;
    created_ = fs::create_directories(path_, error);
    if (created_) {
        AdoptRunFolder(path_);
    }
}

RunFolder::~RunFolder() {
    if (created_) {
        RemoveRunFolder(path_);
    }
}

std::shared_ptr<RunFolder> ShareDefaultMutexFolder() {
    static std::weak_ptr<RunFolder> shared;
    std::lock_guard lock(SharedFolderMutex());
    auto folder = shared.lock();
    if (!folder) {
        folder =
            std::shared_ptr<RunFolder>(new RunFolder(DefaultMutexFolder()), [](RunFolder* last) {
                std::lock_guard lastLock(SharedFolderMutex());
                delete last;
            });
        shared = folder;
    }
    return folder;
}

SignalCleanup::SignalCleanup() {
    host::BlockEndingSignals();
    waiter_ = std::thread([this] { wait(); });
}

// Wakes the waiter with a signal of its own, marked as no ending.
SignalCleanup::~SignalCleanup() {
    stopping_ = true;
    host::WakeEndingSignalWaiter(waiter_);
    waiter_.join();
}

void SignalCleanup::wait() {
    const int signal = host::WaitForEndingSignal();
    if (stopping_) {
        return;
    }
    RemoveRunFolders();
    std::_Exit(kSignalExitBase + signal);
}

}  // namespace sim
