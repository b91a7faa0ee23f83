#pragma once
// The operating system as the station sees it: its version, a lock shared
// between processes, the program's own folder and resources, the debugger
// output, thread priority and the closing of system dialogs. Any thread may call.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

struct OsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t servicePackMajor = 0;
    // False where the station's version-dependent steps do not apply at all
    // (the Linux backend): none of the version branches is taken.
    bool isWindowsFamily = false;
};

// A mutex shared by every process that opens the same name.
class NamedMutex {
  public:
    virtual ~NamedMutex() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

enum class ThreadPriority { Normal, TimeCritical };

class System {
  public:
    virtual ~System() = default;

    virtual OsVersion osVersion() = 0;
    // Opens or creates the named mutex; nullptr when neither works.
    virtual std::unique_ptr<NamedMutex> openNamedMutex(const std::string& name) = 0;

    virtual std::filesystem::path programFolder() = 0;
    // "major.minor.release.build" of the program file.
    virtual std::string fileVersion() = 0;
    // An embedded resource of the given type ("FW") and name; empty when absent.
    virtual std::span<const std::uint8_t> resource(const std::string& type,
                                                   const std::string& name) = 0;

    // One diagnostic line for a debugger; nothing depends on it.
    virtual void debugOutput(const std::string& line) = 0;
    // Applies to the calling thread; ignored where the system refuses it.
    virtual void setCurrentThreadPriority(ThreadPriority priority) = 0;
    // Closes a system dialog with this window title, if one is open; true when
    // one was found.
    virtual bool closeSystemDialog(const std::string& title) = 0;
};

}  // namespace platform
