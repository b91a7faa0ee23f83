#pragma once
// Runs a system tool (mkntfs, mount, ...) as a child process: an argument
// vector, never a shell, so no text the station passes can change what runs.
// The tool is looked up only in the system's own folders, not on PATH, and
// runs with a fixed environment (the C locale, so its messages parse).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linuxbackend {

inline constexpr std::string_view kSystemToolFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

// The full path of an executable tool in the system folders; nullopt when
// none has it.
std::optional<std::string> FindSystemTool(std::string_view name);

// Where a service looks its tools up: FindSystemTool, or a test's folder.
using ToolFinder = std::function<std::optional<std::string>(std::string_view name)>;

struct ProcessRequest {
    std::string program;                 // an absolute path
    std::vector<std::string> arguments;  // argv[1] ...
    // Called with each line the tool writes (stdout and stderr together),
    // split at '\n', and at the '\r' and '\b' with which progress counters
    // overwrite themselves (mkntfs backs up over its percent), so a count
    // arrives as it goes rather than as one line at the end.
    std::function<void(std::string_view line)> onLine;
    // How long the tool may take, from its start until its output ends; past
    // it the tool is killed (SIGKILL) and reaped. nullopt: as long as it takes.
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;
};

struct ProcessResult {
    bool started = false;
    int exitStatus = -1;    // the status of a normal exit; -1 when killed by a signal
    std::string error;      // why it did not start, or the signal that ended it
    bool timedOut = false;  // killed because it ran past the request's time-out
    std::string lastLines;  // the last few lines of output, for the message of a failure

    bool succeeded() const { return started && exitStatus == 0; }
};

// Runs to completion on the calling thread.
ProcessResult RunProcess(const ProcessRequest& request);

}  // namespace linuxbackend
