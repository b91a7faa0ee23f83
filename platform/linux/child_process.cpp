/*
 * Runs a tool with a fixed environment, gathers its output through one pipe and reports how it
 * ended. RunProcess starts the child, closes its own write end, and lets ReadAll feed LineSplitter
 * until the output ends or the deadline passes; a child that is late is killed. WaitFor then
 * collects the exit status in both cases, and the last lines kept go into the result.
 */
#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>

namespace linuxbackend {
namespace {

constexpr std::size_t kKeptLines = 8;
constexpr std::size_t kReadChunk = 4096;

// The tool's whole environment: nothing of the station's own leaks in.
const char* const kEnvironment[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", nullptr};

class Pipe {
  public:
    Pipe() {
        // O_CLOEXEC keeps both ends out of programs started elsewhere in the process; the copies
        // made by dup2 do not carry the flag.
        if (::pipe2(fds_, O_CLOEXEC) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return fds_[0] >= 0; }
    int read() const { return fds_[0]; }
    int write() const { return fds_[1]; }
    void closeWrite() { CloseOne(fds_[1]); }
    void closeRead() { CloseOne(fds_[0]); }

  private:
    int fds_[2];
    static void CloseOne(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            // -1 marks the end as closed, so the destructor does not close a number that may since
            // belong to another file.
            fd = -1;
        }
    }
};

// Splits what the tool writes into lines and keeps the last few.
class LineSplitter {
  public:
    explicit LineSplitter(const std::function<void(std::string_view)>& onLine) : onLine_(onLine) {}

    void feed(std::string_view bytes) {
        for (const char c : bytes) {
            if (c == '\n' || c == '\r' || c == '\b') {
                flush();
            } else {
                partial_ += c;
            }
        }
    }
    void flush() {
        if (partial_.empty()) {
            return;
        }
        if (onLine_) {
            onLine_(partial_);
        }
        kept_.push_back(std::move(partial_));
        partial_.clear();
        if (kept_.size() > kKeptLines) {
            kept_.pop_front();
        }
    }
    std::string lastLines() const {
        std::string text;
        for (const auto& line : kept_) {
            text += (text.empty() ? "" : "\n") + line;
        }
        return text;
    }

  private:
    // Only a reference: the request's onLine must outlive the splitter, as it does in RunProcess.
    const std::function<void(std::string_view)>& onLine_;
    std::string partial_;
    std::deque<std::string> kept_;
};

// The pointers lead into the request's own strings, so the request must stay unchanged while the
// vector is used.
std::vector<char*> ArgumentVector(const ProcessRequest& request) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& argument : request.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// stdin from /dev/null, stdout and stderr into the pipe.
int Spawn(const ProcessRequest& request, const Pipe& pipe, pid_t& child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Actions run in the order added: the copies must exist before the closefrom below closes the
    // pipe's own descriptor.
    posix_spawn_file_actions_adddup2(&actions, pipe.write(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe.write(), STDERR_FILENO);
    // The station's own files (another port's copy, the log) are not the
    // tool's: a FUSE program that kept one open would make that port's
    // volume busy for as long as it runs.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    auto argv = ArgumentVector(request);
    // The result is the error number itself, 0 on success; errno is not the place to look.
    const int result = ::posix_spawn(&child, request.program.c_str(), &actions, nullptr,
                                     argv.data(), const_cast<char* const*>(kEnvironment));
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

using Clock = std::chrono::steady_clock;

// Waits until the pipe has something to read or the deadline passes; false
// at the deadline.
bool AwaitOutput(int fd, const std::optional<Clock::time_point>& deadline) {
    for (;;) {
        int wait = -1;
        if (deadline) {
            // Rounded up: 0.3 ms left becomes a wait of 1 ms, where rounding down would give 0 and
            // report the deadline early.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            wait = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
        }
        pollfd entry{fd, POLLIN, 0};
        // An interrupted or expired poll goes round again, and the time left is worked out anew.
        const int ready = ::poll(&entry, 1, wait);
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return true;  // a poll error shows again in the read
        }
    }
}

// Reads until the tool's output ends; false when the deadline came first.
bool ReadAll(int fd, LineSplitter& lines, const std::optional<Clock::time_point>& deadline) {
    char buffer[kReadChunk];
    bool ended = false;
    while (!ended && AwaitOutput(fd, deadline)) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            lines.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
        } else {
            // 0 means every write end is closed, those inherited by the tool's own children
            // included.
            ended = got == 0 || errno != EINTR;
        }
    }
    // Hands over a last line without a line end, also after a timeout.
    lines.flush();
    return ended;
}

std::optional<Clock::time_point> DeadlineOf(const ProcessRequest& request) {
    if (!request.timeout) {
        return std::nullopt;
    }
    return Clock::now() + *request.timeout;
}

std::string Seconds(std::chrono::milliseconds duration) {
    // Rounds to tenths: 1960 ms gives 20 tenths, printed as 2; 1540 ms gives 15, printed as 1.5.
    const auto tenths = (duration.count() + 50) / 100;
    return std::to_string(tenths / 10) +
           (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

void WaitFor(pid_t child, ProcessResult& result) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = std::string("waitpid: ") + std::strerror(errno);
            return;
        }
    }
    // exitStatus is set for a normal exit only; a signal leaves it alone and fills error.
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.error = std::string("ended by signal ") + std::to_string(WTERMSIG(status));
    }
}

}  // namespace

std::optional<std::string> FindSystemTool(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    // The first folder in list order with an executable of that name wins.
    for (const auto folder : kSystemToolFolders) {
        std::string path = std::string(folder) + "/" + std::string(name);
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return std::nullopt;
}

ProcessResult RunProcess(const ProcessRequest& request) {
    ProcessResult result;
    // posix_spawn does no PATH search, so a bare name would be taken relative to the working
    // directory.
    if (request.program.empty() || request.program.front() != '/') {
        result.error = "not an absolute program path: " + request.program;
        return result;
    }
    Pipe pipe;
    if (!pipe.ok()) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    pid_t child = -1;
    if (const int error = Spawn(request, pipe, child); error != 0) {
        result.error = request.program + ": " + std::strerror(error);
        return result;
    }
    result.started = true;
    const auto deadline = DeadlineOf(request);
    // Without this, the station's own write end would keep the read from ever seeing the end of
    // the output.
    pipe.closeWrite();  // the child holds the only write end now
    LineSplitter lines(request.onLine);
    if (!ReadAll(pipe.read(), lines, deadline)) {
        ::kill(child, SIGKILL);  // still ours: it is not reaped before WaitFor
        result.timedOut = true;
    }
    WaitFor(child, result);
    if (result.timedOut) {
        result.exitStatus = -1;  // it may have exited while its output stayed open
        result.error = "timed out after " + Seconds(*request.timeout) + " s";
    }
    result.lastLines = lines.lastLines();
    return result;
}

}  // namespace linuxbackend
