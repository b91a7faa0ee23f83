#pragma once
// The operating system of a simulated world: the OS version it poses as, a
// named mutex that really locks across processes (a lock file in a folder
// the world chooses), its dialogs (sim_system_dialogs.h), and the debugger
// output kept in memory for tests, and the program's embedded resources
// with any a test gives in front of them.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/build_version.h"
#include "platform/sim/sim_system_dialogs.h"
#include "platform/sim/world_spec.h"
#include "platform/system.h"

namespace sim {

// One handle of a named mutex: a lock file held with an exclusive advisory
// lock. Two handles of one name exclude each other whether they live in one
// process or two; threads sharing one handle are serialised as well, and
// the owning thread may lock again (as the system's mutexes allow).
std::unique_ptr<platform::NamedMutex> OpenFileMutex(const std::filesystem::path& folder,
                                                    const std::string& name);

// The lock-file folder of a world that names none: one per process, so that
// test programs running side by side do not meet. Worlds that name a folder
// share their mutexes with every process on the same folder.
std::filesystem::path DefaultMutexFolder();

class SimSystem final : public platform::System {
  public:
    SimSystem(const WorldSpec& spec, std::filesystem::path mutexFolder, SystemDialogs& dialogs);

    platform::OsVersion osVersion() override { return osVersion_; }
    std::unique_ptr<platform::NamedMutex> openNamedMutex(const std::string& name) override;
    std::filesystem::path programFolder() override;
    std::string fileVersion() override;
    std::span<const std::uint8_t> resource(const std::string& type,
                                           const std::string& name) override;
    void debugOutput(const std::string& line) override;
    void setCurrentThreadPriority(platform::ThreadPriority) override {}
    bool closeSystemDialog(const std::string& title) override { return dialogs_.close(title); }

    std::vector<std::string> debugLines() const;
    void clearDebugLines();
    void setEcho(bool echo);
    void setProgramFolder(std::filesystem::path folder);
    // The build's version (platform/build_version.h) unless a test gives
    // another text, such as one that is no version.
    void setFileVersion(std::string version);
    // Serves these bytes as the resource from now on, in place of any the
    // program carries; empty bytes make it absent. The bytes stay put until
    // the resource is given again.
    void setResource(const std::string& type, const std::string& name,
                     std::vector<std::uint8_t> bytes);
    const std::filesystem::path& mutexFolder() const { return mutexFolder_; }

  private:
    platform::OsVersion osVersion_;
    std::filesystem::path mutexFolder_;
    SystemDialogs& dialogs_;
    mutable std::mutex mutex_;
    std::vector<std::string> debugLines_;
    bool echo_ = false;
    std::filesystem::path programFolder_;
    std::string fileVersion_{platform::BuildVersion()};
    std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> givenResources_;
};

}  // namespace sim
