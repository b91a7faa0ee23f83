#pragma once
// The operating system as the station sees it, on Linux.
//
// - osVersion: the kernel release; isWindowsFamily is false, so none of the
//   station's version-dependent steps applies.
// - Named mutexes: lock files in a folder (platform/host/lock_file_mutex.h).
// - programFolder: the folder of /proc/self/exe.
// - fileVersion: the build's version (platform/build_version.h), in four parts.
// - resource: the build's embedded resources (platform/embedded_resources.h).
// - debugOutput: one line on standard error, behind "QZMassProd: ".
// - Thread priority: the calling thread's nice value (0, or -15 for
//   time-critical); a refusal (no privilege to raise it) is ignored.
// - closeSystemDialog: Linux shows no system dialogs; always false.
#include <string>

#include "platform/host/system_calls.h"
#include "platform/system.h"

namespace linuxbackend {

class LinuxSystem final : public platform::System {
  public:
    // calls must outlive this object.
    LinuxSystem(const host::SystemCalls& calls, std::string lockFolder)
        : calls_(calls), lockFolder_(std::move(lockFolder)) {}

    platform::OsVersion osVersion() override;
    std::unique_ptr<platform::NamedMutex> openNamedMutex(const std::string& name) override;
    std::filesystem::path programFolder() override;
    std::string fileVersion() override;
    std::span<const std::uint8_t> resource(const std::string& type,
                                           const std::string& name) override;
    void debugOutput(const std::string& line) override;
    void setCurrentThreadPriority(platform::ThreadPriority priority) override;
    bool closeSystemDialog(const std::string& title) override;

  private:
    const host::SystemCalls& calls_;
    std::string lockFolder_;
};

// "/run/lock" where this user may create files there, else "/tmp".
std::string DefaultLockFolder();

// "0.1" -> "0.1.0.0": the four parts of a file version, missing ones 0.
std::string FourPartVersion(const std::string& version);

// The leading numbers of a kernel release ("6.1.0-18-amd64" -> 6, 1, 0).
platform::OsVersion OsVersionFromRelease(const std::string& release);

}  // namespace linuxbackend
