// The child-process runner: what reaches the program, what comes back.
#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temporary_folder.h"

namespace linuxbackend {
namespace {

struct Run {
    ProcessResult result;
    std::vector<std::string> lines;
};

Run RunTool(const std::string& program, std::vector<std::string> arguments) {
    Run run;
    run.result = RunProcess({program, std::move(arguments),
                             [&](std::string_view line) { run.lines.emplace_back(line); }});
    return run;
}

std::string Tool(std::string_view name) {
    const auto path = FindSystemTool(name);
    return path.value_or("/nonexistent/" + std::string(name));
}

TEST(RunProcess, PassesEachArgumentUnchangedAndThroughNoShell) {
    const support::TemporaryFolder folder("qz-child-");
    const auto marker = folder.path() / "touched";
    const std::string substitution = "$(touch " + marker.string() + ")";
    const auto run = RunTool(
        Tool("printf"), {"[%s]\\n", substitution, "a b", "-n", "", "*", "`id`;|&", "back\\slash"});
    ASSERT_TRUE(run.result.succeeded()) << run.result.error;
    const std::vector<std::string> expected = {
        "[" + substitution + "]", "[a b]", "[-n]", "[]", "[*]", "[`id`;|&]", "[back\\slash]"};
    EXPECT_EQ(run.lines, expected);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunProcess, ReportsTheExitStatusOrTheSignal) {
    struct Case {
        std::string script;
        int exitStatus;
        bool succeeded;
        std::string error;
    };
    const Case cases[] = {
        {"exit 0", 0, true, ""},
        {"exit 3", 3, false, ""},
        {"echo gone >&2; exit 255", 255, false, ""},
        {"kill -9 $$", -1, false, "ended by signal 9"},
    };
    for (const auto& c : cases) {
        const auto run = RunTool(Tool("sh"), {"-c", c.script});
        EXPECT_TRUE(run.result.started) << c.script;
        EXPECT_EQ(run.result.exitStatus, c.exitStatus) << c.script;
        EXPECT_EQ(run.result.succeeded(), c.succeeded) << c.script;
        EXPECT_EQ(run.result.error, c.error) << c.script;
    }
}

// Progress counters overwrite themselves with '\r' or back up with '\b';
// stderr comes in the same stream.
TEST(RunProcess, SplitsLinesAtNewlinesCarriageReturnsAndBackspaces) {
    const auto run = RunTool(Tool("sh"), {"-c",
                                          "printf 'one\\rtwo\\n  3%%\\b\\b\\b\\b 42%%\\r\\n'; "
                                          "printf 'err\\n' >&2; printf 'last'"});
    ASSERT_TRUE(run.result.succeeded()) << run.result.error;
    const std::vector<std::string> expected = {"one", "two", "  3%", " 42%", "err", "last"};
    EXPECT_EQ(run.lines, expected);
    EXPECT_EQ(run.result.lastLines, "one\ntwo\n  3%\n 42%\nerr\nlast");
}

// Reading must keep up with a tool that writes more than a pipe holds, and
// the failure message keeps the end of the output, not its start.
TEST(RunProcess, ReadsLongOutputAndKeepsItsLastLines) {
    const auto run = RunTool(Tool("seq"), {"1", "100000"});
    ASSERT_TRUE(run.result.succeeded()) << run.result.error;
    ASSERT_EQ(run.lines.size(), 100000u);
    EXPECT_EQ(run.lines.back(), "100000");
    EXPECT_TRUE(run.result.lastLines.ends_with("99999\n100000")) << run.result.lastLines;
    EXPECT_FALSE(run.result.lastLines.starts_with("1\n")) << run.result.lastLines;
}

std::optional<pid_t> PidIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (!(in >> pid) || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

// A tool that hangs is killed at its time-out and reaped; one that holds its
// output open after it exited (a process it left behind) ends the wait too.
TEST(RunProcess, KillsAndReapsAToolPastItsTimeout) {
    const support::TemporaryFolder folder("qz-child-");
    const auto pidFile = folder.path() / "pid";
    struct Case {
        std::string script;  // writes the pid that holds the output to pidFile
        bool reaped;         // the pid is the tool's own, and gone afterwards
    };
    const Case cases[] = {
        {"echo $$ > '" + pidFile.string() + "'; echo started; exec sleep 30", true},
        {"sleep 30 & echo $! > '" + pidFile.string() + "'; echo started", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        ProcessRequest request{Tool("sh"),
                               {"-c", c.script},
                               [&](std::string_view line) { lines.emplace_back(line); },
                               std::chrono::milliseconds(300)};
        const auto result = RunProcess(request);
        const auto pid = PidIn(pidFile);
        ASSERT_TRUE(pid) << c.script;
        if (!c.reaped) {
            ::kill(*pid, SIGKILL);  // the sleep the script left behind
        }
        EXPECT_TRUE(result.started) << c.script;
        EXPECT_TRUE(result.timedOut) << c.script;
        EXPECT_FALSE(result.succeeded()) << c.script;
        EXPECT_EQ(result.error, "timed out after 0.3 s") << c.script;
        EXPECT_EQ(lines, std::vector<std::string>{"started"}) << c.script;
        if (c.reaped) {
            EXPECT_EQ(::kill(*pid, 0), -1) << c.script;
            EXPECT_EQ(errno, ESRCH) << "not reaped: " << c.script;
        }
    }
}

TEST(RunProcess, AToolWithinItsTimeoutEndsAsUsual) {
    ProcessRequest request{Tool("sh"), {"-c", "echo done; exit 3"}, {}, std::chrono::seconds(30)};
    const auto result = RunProcess(request);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.lastLines, "done");
}

TEST(RunProcess, RefusesARelativeOrMissingProgram) {
    const auto relative = RunTool("sh", {"-c", "exit 0"});
    EXPECT_FALSE(relative.result.started);
    EXPECT_NE(relative.result.error.find("not an absolute program path"), std::string::npos);

    const auto missing = RunTool("/nonexistent/qz-tool", {});
    EXPECT_FALSE(missing.result.started);
    EXPECT_FALSE(missing.result.succeeded());
    EXPECT_NE(missing.result.error.find("/nonexistent/qz-tool"), std::string::npos);
    EXPECT_TRUE(missing.lines.empty());
}

// Nothing of the station's own environment reaches the tool, and its
// messages come in the C locale.
TEST(RunProcess, GivesTheToolAFixedEnvironment) {
    ASSERT_EQ(::setenv("QZ_LEAKED", "1", 1), 0);
    ASSERT_EQ(::setenv("LC_ALL", "de_DE.UTF-8", 1), 0);
    const auto run = RunTool(Tool("env"), {});
    ::unsetenv("QZ_LEAKED");
    ::unsetenv("LC_ALL");
    ASSERT_TRUE(run.result.succeeded()) << run.result.error;
    const std::vector<std::string> expected = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    EXPECT_EQ(run.lines, expected);
}

// A file the station holds open without close-on-exec (a copy on another
// port's volume) must not stay open in a tool that may live long (a FUSE
// daemon), or that volume could not be unmounted.
TEST(RunProcess, TheToolGetsNoneOfTheStationsOpenFiles) {
    const int held = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as fstreams open files
    ASSERT_GE(held, 0);
    constexpr int kNumber = 57;
    ASSERT_EQ(::dup2(held, kNumber), kNumber);
    const auto run = RunTool(Tool("ls"), {"/proc/self/fd"});
    ::close(kNumber);
    ::close(held);
    ASSERT_TRUE(run.result.succeeded()) << run.result.error;
    EXPECT_THAT(run.lines, ::testing::Not(::testing::Contains(std::to_string(kNumber))));
}

TEST(FindSystemTool, LooksOnlyInTheSystemFolders) {
    const auto shell = FindSystemTool("sh");
    ASSERT_TRUE(shell.has_value());
    EXPECT_TRUE(shell->ends_with("/sh"));
    EXPECT_TRUE(std::filesystem::path(*shell).is_absolute());
    for (const std::string_view name : {"", "qz-no-such-tool", "bin/sh", "../bin/sh", "/bin/sh"}) {
        EXPECT_FALSE(FindSystemTool(name).has_value()) << name;
    }
}

}  // namespace
}  // namespace linuxbackend
