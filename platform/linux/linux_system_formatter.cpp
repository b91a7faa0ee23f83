/*
 * Formats the volume behind a drive letter by running a mkfs tool on its device node. FormatCall
 * goes step by step from letter to node, tool, program and unmount, and a step that fails ends the
 * call itself, so nothing may run after it. While the child runs, its lines pass through
 * ToolOutput, which forwards progress to EventSink at once and holds back refusals and failures
 * until the exit status is known. EventSink alone talks to the caller's callback, and it remembers
 * when the callback has declined.
 */
#include "platform/linux/linux_system_formatter.h"

#include <cctype>

#include "platform/debug_output.h"
#include "platform/linux/child_process.h"
#include "platform/linux/format_progress.h"
#include "platform/linux/mkfs_commands.h"

namespace linuxbackend {
namespace {

using platform::FormatEvent;

// How much of the tool's last words a debug line carries.
constexpr std::size_t kToolWordsBudget = 180;

// Just the first two characters count, so "e:", "E:\" and "E:\folder" all give 'E'. An empty or
// one-character root gives nullopt before root[1] is read.
std::optional<char> RootLetter(std::string_view root) {
    if (root.size() < 2 || root[1] != ':' || !std::isalpha(static_cast<unsigned char>(root[0]))) {
        return std::nullopt;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
}

// The end of the tool's output on one line, its lines joined by " | ".
std::string ToolWords(std::string_view lastLines) {
    // The budget is applied after joining, because each line break grows from one character to
    // three. The end is kept and the start dropped, so a long text comes out as "..." plus its
    // last 180 characters.
    std::string words;
    for (const char c : lastLines) {
        words += c == '\n' ? std::string(" | ") : std::string(1, c);
    }
    if (words.size() > kToolWordsBudget) {
        words = "..." + words.substr(words.size() - kToolWordsBudget);
    }
    return words;
}

// The events of one call: nothing more once the callback declines, and
// always one Done at the end.
class EventSink {
  public:
    // The callback is held by reference, so it must outlive the sink.
    explicit EventSink(const platform::FormatCallback& onEvent) : onEvent_(onEvent) {}

    // Once the callback has returned false, listening_ stays false, since it is assigned only
    // while it is still true.
    void send(FormatEvent event, std::uint32_t argument) {
        if (listening_) {
            listening_ = onEvent_(event, argument);
        }
    }
    // Names the reason first, then ends the call. The callback's answer to the reason does not
    // matter, as Done carries 0 either way.
    void refuse(FormatEvent event) {
        send(event, 0);
        done(false);
    }
    // Done skips the listening_ check so that a callback that declined still learns of the end.
    // Nothing here guards against a second Done, so each path through FormatCall must call done or
    // refuse exactly once.
    void done(bool succeeded) { onEvent_(FormatEvent::Done, succeeded && listening_ ? 1 : 0); }
    bool listening() const { return listening_; }

  private:
    const platform::FormatCallback& onEvent_;
    bool listening_ = true;
};

// What the tool says while it runs: progress goes out at once, a refusal
// and a failure line are kept for the end.
class ToolOutput {
  public:
    ToolOutput(const MkfsTool& tool, EventSink& events) : tool_(tool), events_(events) {}

    // A failure line is remembered for the whole run, and later good lines do not clear it. Of
    // several refusals the first one counts.
    void read(std::string_view line) {
        failed_ = failed_ || ReportsFailure(tool_, line);
        if (!refusal_) {
            refusal_ = MessageEvent(tool_, line);
        }
        if (const auto percent = progress_.advance(line)) {
            events_.send(FormatEvent::Progress, *percent);
        }
    }
    // Called only once the tool has succeeded, so a failed run never gets the closing progress.
    void finish() {
        if (const auto percent = progress_.finish()) {
            events_.send(FormatEvent::Progress, *percent);
        }
    }
    bool failed() const { return failed_; }
    const std::optional<FormatEvent>& refusal() const { return refusal_; }

  private:
    const MkfsTool& tool_;
    EventSink& events_;
    FormatProgress progress_;
    bool failed_ = false;
    std::optional<FormatEvent> refusal_;
};

// One format, from the letter to the Done event.
class FormatCall {
  public:
    FormatCall(const SystemFormatterOptions& options, const platform::FormatRequest& request,
               const platform::FormatCallback& onEvent)
        : options_(options), request_(request), events_(onEvent) {}

    // The tool is chosen and found before anything is unmounted, so an unsupported file system or
    // a missing program leaves the volume mounted as it was.
    void run() {
        const auto target = volume();
        if (!target) {
            return;
        }
        const MkfsTool* tool = MkfsToolFor(request_.fileSystem);
        if (tool == nullptr) {
            debug("no tool here makes " + request_.fileSystem);
            events_.refuse(FormatEvent::IncompatibleFileSystem);
            return;
        }
        const auto program = options_.findTool(tool->program);
        if (!program) {
            debug(std::string(tool->program) + " is missing: install the Debian package " +
                  std::string(tool->package));
            // There is no separate event for a missing program: the caller sees only Done with 0,
            // and the reason goes to the debug line.
            events_.done(false);
            return;
        }
        if (unmounted(*target)) {
            runTool(*tool, *program, target->node);
        }
    }

  private:
    // The disk volume behind the root; nullopt (with the call ended) when
    // there is none.
    std::optional<VolumeTarget> volume() {
        const auto letter = RootLetter(request_.root);
        // A missing resolver is treated like an unknown letter, and both end with NoMediaInDrive.
        auto target = letter && options_.resolve ? options_.resolve(*letter) : std::nullopt;
        if (!target || target->cdrom) {
            debug(target ? "an optical drive is not formatted here" : "no volume has this letter");
            events_.refuse(FormatEvent::NoMediaInDrive);
            return std::nullopt;
        }
        // mkntfs takes no "--", so a node that is not an absolute path could
        // read as an option.
        if (target->node.empty() || target->node.front() != '/') {
            debug("the volume's node \"" + target->node + "\" is not an absolute path");
            events_.done(false);
            return std::nullopt;
        }
        return target;
    }

    bool unmounted(const VolumeTarget& target) {
        if (!options_.unmount) {
            debug("no unmounter: " + target.node + " may be mounted");
            events_.done(false);
            return false;
        }
        // A refused unmount ends the call with VolumeInUse before the tool has touched the node.
        const UnmountOutcome outcome = options_.unmount({target.device});
        if (!outcome.ok) {
            debug(target.node + " stays mounted: " + outcome.reason);
            events_.refuse(FormatEvent::VolumeInUse);
        }
        return outcome.ok;
    }

    void runTool(const MkfsTool& tool, const std::string& program, const std::string& node) {
        ToolOutput output(tool, events_);
        // The lambda refers to output in this stack frame, so it must not be called after
        // RunProcess has returned.
        ProcessRequest process{program, MkfsArguments(tool, request_, node),
                               [&](std::string_view line) { output.read(line); }};
        const ProcessResult result = RunProcess(process);
        // Both conditions are needed: a tool that exits with status 0 but printed a failure line
        // counts as failed.
        if (result.succeeded() && !output.failed()) {
            output.finish();
            finishSucceeded(tool);
            return;
        }
        debug(std::string(tool.program) + " failed (" + Status(result) +
              "): " + ToolWords(result.lastLines));
        // The refusal goes out only now because a matching line in a run that succeeded must not
        // reach the caller. Without one, the caller gets just Done with 0.
        if (output.refusal()) {
            events_.send(*output.refusal(), 0);
        }
        events_.done(false);
    }

    // The volume has been formatted at this point, but when the callback has declined, done(true)
    // still delivers 0.
    void finishSucceeded(const MkfsTool& tool) {
        if (!events_.listening()) {
            debug("asked to stop; " + std::string(tool.program) + " ran to its end all the same");
        }
        events_.done(true);
    }

    // A process that never started, or has a negative exit status, has no usable status number, so
    // its error text is shown instead.
    static std::string Status(const ProcessResult& result) {
        if (!result.started || result.exitStatus < 0) {
            return result.error;
        }
        return "exit status " + std::to_string(result.exitStatus);
    }

    void debug(const std::string& text) const {
        const std::string line = "Format " + request_.root + ": " + text;
        if (options_.debugLine) {
            options_.debugLine(line);
        } else {
            platform::DebugLine(line);
        }
    }

    const SystemFormatterOptions& options_;
    const platform::FormatRequest& request_;
    EventSink events_;
};

}  // namespace

LinuxSystemFormatter::LinuxSystemFormatter(Options options) : options_(std::move(options)) {
    // Filling in the default here lets available() and FormatCall call findTool without testing
    // it.
    if (!options_.findTool) {
        options_.findTool = FindSystemTool;
    }
}

bool LinuxSystemFormatter::available() {
    if (!options_.resolve) {
        return false;
    }
    // One tool is enough, so true does not promise that every file system can be made.
    for (const MkfsTool& tool : MkfsTools()) {
        if (options_.findTool(tool.program)) {
            return true;
        }
    }
    return false;
}

void LinuxSystemFormatter::format(const platform::FormatRequest& request,
                                  const platform::FormatCallback& onEvent) {
    // The temporary FormatCall keeps references to options_, request and onEvent; that works
    // because run() finishes before format() returns.
    FormatCall(options_, request, onEvent).run();
}

}  // namespace linuxbackend
