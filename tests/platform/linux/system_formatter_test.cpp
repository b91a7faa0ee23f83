// The system formatter: mkfs tools faked by scripts that record their
// arguments, and the real tools on a loop device.
#include "platform/linux/linux_system_formatter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/mkfs_commands.h"
#include "tests/support/temporary_folder.h"

namespace linuxbackend {
namespace {

using platform::FormatEvent;
using platform::FormatRequest;
using Events = std::vector<std::pair<FormatEvent, std::uint32_t>>;

// Runs LinuxSystemFormatter first against shell scripts that stand in for mkntfs and mkfs.exfat,
// then against the real tools on a loop device. In the fake tests the formatter's hooks read and
// write fixture members: a test sets the target and unmount outcome, calls format, and compares
// the whole list of events, the recorded arguments and the debug lines. An event list ends in
// Done, with 1 for success and 0 for failure. The loop device test needs root and several
// installed tools, and is skipped without them.
constexpr char kNode[] = "/dev/qz-fake-sdx1";
constexpr DevNumber kDevice{8, 17};
const Events kSucceeded = {{FormatEvent::Progress, 100}, {FormatEvent::Done, 1}};
const Events kFailed = {{FormatEvent::Done, 0}};

// A refusal is two events: the one that names the reason, then a failed Done. A failure with no
// reason of its own is kFailed.
Events Refused(FormatEvent event) {
    return {{event, 0}, {FormatEvent::Done, 0}};
}

// The root is the last parameter, because few tests change it, but the first field of the request.
FormatRequest Request(std::string fileSystem, std::string label = "", std::uint32_t cluster = 0,
                      bool quick = true, std::string root = "E:\\") {
    return {std::move(root), std::move(fileSystem), std::move(label), cluster, quick};
}

// Empty lines in the middle are kept, so an empty argument would still show up in the list. An
// argument that holds a newline would be split in two.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A formatter over a folder of fake tools, one letter E: on kNode, and an
// unmounter that answers as the test says.
class FakeToolFormatter : public ::testing::Test {
  protected:
    // A tool that records its arguments, one a line, then runs `body`.
    void writeTool(const std::string& name, const std::string& body) const {
        // The shell's printf repeats its format for each argument, and the quoted "$@" keeps an
        // argument with spaces on one line. The redirection truncates the file, so it holds the
        // last run only. The body comes last and so decides the exit status.
        const auto path = folder_.write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                                  argvFile(name).string() + "'\n" + body + "\n");
        // Without the execute bit the script could not be started as a program.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    void writeBothTools(const std::string& body) const {
        writeTool("mkntfs", body);
        writeTool("mkfs.exfat", body);
    }
    // The arguments the tool was last run with; nullopt when it never ran.
    std::optional<std::vector<std::string>> argumentsOf(const std::string& name) const {
        const auto text = support::ReadFile(argvFile(name));
        return text ? std::optional(Lines(*text)) : std::nullopt;
    }
    // Has to run between table rows: an argument file left by an earlier row would look like a run
    // of the tool in this one. The target and the unmount outcome are not reset.
    void forgetRuns() {
        for (const char* name : {"mkntfs", "mkfs.exfat"}) {
            std::filesystem::remove(argvFile(name));
        }
        unmounted_.clear();
        debugLines_.clear();
    }

    // The hooks capture the fixture and read its members when called, so a test may change target_
    // or unmountOutcome_ at any time before the format. The formatter must not outlive the
    // fixture.
    LinuxSystemFormatter formatter(bool withUnmounter = true) {
        SystemFormatterOptions options;
        // Only the capital letter matches, so a request for "e:\" succeeds only if the formatter
        // raises the letter first.
        options.resolve = [this](char letter) { return letter == 'E' ? target_ : std::nullopt; };
        if (withUnmounter) {
            options.unmount = [this](const std::vector<DevNumber>& devices) {
                // Recorded before the outcome is returned, so an unmount that fails is counted as
                // well.
                unmounted_.push_back(devices);
                return unmountOutcome_;
            };
        }
        // Looks in the temporary folder alone. Tools installed on the machine are not found, so
        // these tests cannot run a real mkfs.
        options.findTool = [this](std::string_view name) -> std::optional<std::string> {
            const auto path = folder_.path() / name;
            return std::filesystem::exists(path) ? std::optional(path.string()) : std::nullopt;
        };
        options.debugLine = [this](std::string_view line) { debugLines_.emplace_back(line); };
        return LinuxSystemFormatter(std::move(options));
    }

    // The events of one format; the callback declines after `acceptEvents`.
    Events format(const FormatRequest& request, bool withUnmounter = true,
                  std::size_t acceptEvents = SIZE_MAX) {
        Events events;
        formatter(withUnmounter).format(request, [&](FormatEvent event, std::uint32_t argument) {
            events.emplace_back(event, argument);
            // The event is stored before the count is compared: with acceptEvents at 1 the first
            // event is kept and already answered with false. The default, SIZE_MAX, accepts
            // everything.
            return events.size() < acceptEvents;
        });
        return events;
    }

    // The text has to lie within a single debug line; a match across two lines is not found.
    bool debugSays(std::string_view text) const {
        for (const auto& line : debugLines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::string debugText() const {
        std::string text;
        for (const auto& line : debugLines_) {
            text += line + "\n";
        }
        return text;
    }

    std::filesystem::path argvFile(const std::string& name) const {
        return folder_.path() / (name + ".argv");
    }

    support::TemporaryFolder folder_{"qz-mkfs-"};
    // The target carries two device numbers, 8:17 for the volume and 8:16 beside it. The tests
    // expect only the first to reach the unmounter.
    std::optional<VolumeTarget> target_ = VolumeTarget{'E', kNode, kDevice, {8, 16}, true, false};
    UnmountOutcome unmountOutcome_{true, ""};
    std::vector<std::vector<DevNumber>> unmounted_;
    std::vector<std::string> debugLines_;
};

TEST_F(FakeToolFormatter, PassesTheOptionsLabelAndNodeAsSeparateArguments) {
    struct Case {
        FormatRequest request;
        std::string tool;
        std::vector<std::string> arguments;
    };
    // The quick flag works in opposite ways: mkntfs gets -Q for a quick format, while mkfs.exfat
    // gets --full-format for one that is not. A cluster size of 0 and an empty label add no
    // argument. Labels that start with a dash or hold shell characters must arrive unchanged as
    // the value of -L. "Twelve chars" has 12 characters and loses its last one for exFAT.
    const Case cases[] = {
        {Request("NTFS", "DATA"), "mkntfs", {"-Q", "-F", "-L", "DATA", kNode}},
        {Request("ntfs", "", 4096, false, "e:\\"), "mkntfs", {"-F", "-c", "4096", kNode}},
        {Request("NTFS", "-L $(touch x) *", 65536),
         "mkntfs",
         {"-Q", "-F", "-c", "65536", "-L", "-L $(touch x) *", kNode}},
        {Request("EXFAT", "-my label", 131072),
         "mkfs.exfat",
         {"-c", "131072", "-L", "-my label", "--", kNode}},
        {Request("exFAT", "Twelve chars", 0, false),
         "mkfs.exfat",
         {"--full-format", "-L", "Twelve char", "--", kNode}},
    };
    // Both tools are there, so a wrong choice shows as missing arguments and not as a missing
    // tool.
    writeBothTools("exit 0");
    for (const auto& c : cases) {
        forgetRuns();
        EXPECT_EQ(format(c.request), kSucceeded) << c.request.label;
        EXPECT_EQ(argumentsOf(c.tool), c.arguments) << c.request.label;
        // One unmount call for each format, with the volume's own device alone in it.
        EXPECT_EQ(unmounted_, (std::vector<std::vector<DevNumber>>{{kDevice}}));
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "x"));
}

// A label is cut where the volume would cut it, never inside a character.
TEST(LabelWithin, CutsAtWholeCharactersInUtf16Units) {
    struct Case {
        std::string label;
        std::size_t units;
        std::string kept;
    };
    // Bytes and units differ: each of the three umlauts takes two bytes but one unit, so with nine
    // letters the label has 12 units and loses the last letter. The euro sign takes three bytes
    // and one unit, and with ten digits it just fits. The literals are split after an escape
    // because a hex escape would swallow following characters such as "abc" or "123".
    const Case cases[] = {
        {"DATA", 11, "DATA"},
        {"Twelve chars", 11, "Twelve char"},
        {"\xC3\x84\xC3\x96\xC3\x9C"
         "abcdefghi",
         11,
         "\xC3\x84\xC3\x96\xC3\x9C"
         "abcdefgh"},
        {"\xE2\x82\xAC"
         "1234567890",
         11,
         "\xE2\x82\xAC"
         "1234567890"},
        // a character outside the BMP takes two units, and does not fit in one
        {"ABCDEFGHIJ\xF0\x9F\x98\x80", 11, "ABCDEFGHIJ"},
        {"ABCDEFGHI\xF0\x9F\x98\x80", 11, "ABCDEFGHI\xF0\x9F\x98\x80"},
        // a character whose last bytes are missing is left out
        {"AB\xC3", 11, "AB"},
        {"AB\xF0\x9F\x98", 11, "AB"},
        {"", 32, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LabelWithin(c.label, c.units), c.kept) << c.label;
    }
}

// mkntfs backs up over its count with backspaces while it zeroes the device.
TEST_F(FakeToolFormatter, ReportsTheToolsProgressAsItComes) {
    // The raw string leaves the backslashes for the shell's printf to interpret, which also turns
    // %% into a single percent sign.
    writeTool("mkntfs", R"(printf 'Cluster size has been automatically set to 4096 bytes.\n'
printf 'Initializing device with zeroes:   0%%\b\b\b\b 50%%\b\b\b\b 20%%\b\b\b\b100%% - Done.\n'
printf 'Creating NTFS volume structures.\nmkntfs completed successfully. Have a nice day.\n')");
    // The 20 that follows 50 is dropped, since progress must not go back. The 100 appears once,
    // although a successful end reports 100 too when the tool printed no count.
    const Events expected = {{FormatEvent::Progress, 0},
                             {FormatEvent::Progress, 50},
                             {FormatEvent::Progress, 100},
                             {FormatEvent::Done, 1}};
    EXPECT_EQ(format(Request("NTFS", "", 0, false)), expected);
}

TEST_F(FakeToolFormatter, ReportsAFailedToolWithTheReasonItGives) {
    struct Case {
        std::string fileSystem;
        std::string body;
        Events events;
        std::string debugText;
    };
    // The reason is read from the tool's words. The first three messages begin alike and only the
    // rest separates too small, too big and no known reason. The last one holds both "small" and
    // "big" and must match neither. With kill -9 $$ the script ends itself by a signal, so there
    // is no exit status, and the 5 percent already reported stays in the list.
    const Case cases[] = {
        {"NTFS",
         "echo 'The cluster size is invalid.  It must be equal to, or larger than, the sector "
         "size.'; exit 1",
         Refused(FormatEvent::ClusterSizeTooSmall), "exit status 1"},
        {"NTFS",
         "echo 'The cluster size is invalid.  It cannot be more that 4096 times the size of the "
         "sector size.'; exit 1",
         Refused(FormatEvent::ClusterSizeTooBig), "4096 times"},
        {"NTFS",
         "echo 'The cluster size is invalid.  It must be a power of two, e.g. 1024.'; exit 1",
         kFailed, "power of two"},
        {"NTFS", "echo 'Device is too small (512kiB).  Minimum NTFS volume size is 1MiB.'; exit 1",
         Refused(FormatEvent::VolumeTooSmall), "Minimum NTFS volume size"},
        {"NTFS", "echo '/dev/qz-fake-sdx1 is mounted.'; exit 1", Refused(FormatEvent::VolumeInUse),
         "is mounted"},
        {"NTFS",
         "printf '  5%%\\n'; kill -9 $$",
         {{FormatEvent::Progress, 5}, {FormatEvent::Done, 0}},
         "signal 9"},
        // exfatprogs says it failed yet exits 0 for a cluster size past its largest
        {"EXFAT",
         "echo 'cluster size(0) exceeds max cluster size(33554432)'; echo; "
         "echo 'exFAT format fail!'; exit 0",
         Refused(FormatEvent::ClusterSizeTooBig), "exit status 0"},
        {"EXFAT",
         "echo 'cluster size (256 bytes) is smaller than sector size (512 bytes)'; "
         "echo 'exFAT format fail!'; exit 255",
         Refused(FormatEvent::ClusterSizeTooSmall), "smaller than sector size"},
        {"EXFAT", "echo 'too small or big cluster size: 3'; exit 1", kFailed, "big cluster size"},
    };
    for (const auto& c : cases) {
        // Both scripts get the same body, so the row's file system alone decides which one speaks.
        writeBothTools(c.body);
        forgetRuns();
        EXPECT_EQ(format(Request(c.fileSystem, "", 4096)), c.events) << c.body;
        EXPECT_TRUE(debugSays(c.debugText)) << c.body << "\n" << debugText();
        EXPECT_TRUE(debugSays("failed")) << debugText();
    }
}

TEST_F(FakeToolFormatter, NamesThePackageOfAMissingTool) {
    struct Case {
        std::string present;
        std::string fileSystem;
        std::string debugText;
    };
    // Each row installs the other file system's tool. That one is enough for available(), but it
    // must not be run in place of the missing one.
    const Case cases[] = {
        {"mkfs.exfat", "NTFS", "mkntfs is missing: install the Debian package ntfs-3g"},
        {"mkntfs", "EXFAT", "mkfs.exfat is missing: install the Debian package exfatprogs"},
    };
    for (const auto& c : cases) {
        // The row before left its tool in the folder. Removing a file that does not exist is no
        // error here.
        std::filesystem::remove(folder_.path() / "mkntfs");
        std::filesystem::remove(folder_.path() / "mkfs.exfat");
        writeTool(c.present, "exit 0");
        forgetRuns();
        EXPECT_TRUE(formatter().available());
        EXPECT_EQ(format(Request(c.fileSystem)), kFailed);
        EXPECT_TRUE(debugSays(c.debugText)) << debugText();
        EXPECT_EQ(argumentsOf(c.present), std::nullopt);
    }
}

TEST_F(FakeToolFormatter, IsAvailableOnlyWithATool) {
    EXPECT_FALSE(formatter().available());
    writeTool("mkfs.exfat", "exit 0");
    EXPECT_TRUE(formatter().available());
    // With no letters to resolve nothing can be formatted.
    EXPECT_FALSE(LinuxSystemFormatter().available());
}

// Calls refused before any tool runs, each with the event that says why.
TEST_F(FakeToolFormatter, RefusesWhatItCannotFormatWithoutRunningATool) {
    struct Case {
        std::string what;
        FormatRequest request;
        std::optional<VolumeTarget> target;
        UnmountOutcome unmount;
        Events events;
        bool unmounts;
        std::string debugText;
    };
    // The base target is valid, and each copy changes only what its row is about, so a refusal has
    // one cause.
    const VolumeTarget disk{'E', kNode, kDevice, {8, 16}, true, false};
    VolumeTarget optical = disk;
    optical.node = "/dev/sr0";
    optical.cdrom = true;
    VolumeTarget relative = disk;
    // A node that starts with a dash could be taken for an option by the tool.
    relative.node = "-sdx1";
    const UnmountOutcome unmounts{true, ""};
    // Only the busy row reaches the unmounter. The others must be refused before it, so that a
    // volume is not unmounted for a format that cannot happen.
    const Case cases[] = {
        {"busy",
         Request("NTFS"),
         disk,
         {false, "/media/qz is busy"},
         Refused(FormatEvent::VolumeInUse),
         true,
         "/media/qz is busy"},
        {"unknown letter", Request("NTFS", "", 0, true, "Q:\\"), disk, unmounts,
         Refused(FormatEvent::NoMediaInDrive), false, "no volume has this letter"},
        {"no letter", Request("NTFS", "", 0, true, ""), disk, unmounts,
         Refused(FormatEvent::NoMediaInDrive), false, "no volume has this letter"},
        {"gone", Request("NTFS"), std::nullopt, unmounts, Refused(FormatEvent::NoMediaInDrive),
         false, "no volume has this letter"},
        {"optical", Request("NTFS"), optical, unmounts, Refused(FormatEvent::NoMediaInDrive), false,
         "optical drive"},
        {"FAT32", Request("FAT32"), disk, unmounts, Refused(FormatEvent::IncompatibleFileSystem),
         false, "no tool here makes FAT32"},
        {"relative node", Request("NTFS"), relative, unmounts, kFailed, false,
         "not an absolute path"},
    };
    // With both tools in place, a refusal cannot come from a missing one.
    writeBothTools("exit 0");
    for (const auto& c : cases) {
        forgetRuns();
        target_ = c.target;
        unmountOutcome_ = c.unmount;
        EXPECT_EQ(format(c.request), c.events) << c.what;
        EXPECT_EQ(unmounted_.empty(), !c.unmounts) << c.what;
        EXPECT_EQ(argumentsOf("mkntfs"), std::nullopt) << c.what;
        EXPECT_TRUE(debugSays(c.debugText)) << c.what << "\n" << debugText();
    }
}

TEST_F(FakeToolFormatter, FormatsNothingWithoutAnUnmounter) {
    writeBothTools("exit 0");
    // With no way to unmount, the format is refused even though target and tool are fine, since
    // the volume might still be mounted.
    EXPECT_EQ(format(Request("NTFS"), false), kFailed);
    EXPECT_EQ(argumentsOf("mkntfs"), std::nullopt);
    EXPECT_TRUE(debugSays("no unmounter")) << debugText();
}

// A tool stopped midway would leave neither the old volume nor a new one:
// it runs to its end, and the format does not count.
TEST_F(FakeToolFormatter, LetsTheToolFinishWhenTheCallbackDeclines) {
    const auto finished = folder_.path() / "finished";
    // The touch comes after all the output, so the file shows that the script was not stopped at
    // the first percentage.
    writeTool("mkntfs", "printf '  0%%\\n 50%%\\n 80%%\\n'; touch '" + finished.string() + "'");
    // The callback declines at 0, so 50 and 80 are not passed on. Done still arrives, with 0,
    // although the tool itself exits with success.
    const Events expected = {{FormatEvent::Progress, 0}, {FormatEvent::Done, 0}};
    EXPECT_EQ(format(Request("NTFS", "", 0, false), true, 1), expected);
    EXPECT_TRUE(std::filesystem::exists(finished));
    EXPECT_TRUE(debugSays("asked to stop")) << debugText();
}

// ---- the real tools on a loop device ----

ProcessResult RunTool(std::string_view name, std::vector<std::string> arguments,
                      std::vector<std::string>* lines = nullptr) {
    // A tool that is not found becomes an empty program path. Callers check Unavailable first, so
    // that does not come up in the loop test.
    const auto program = FindSystemTool(name);
    return RunProcess({program.value_or(""), std::move(arguments), [&](std::string_view line) {
                           if (lines != nullptr) {
                               lines->emplace_back(line);
                           }
                       }});
}

// A 64 MiB sparse image with one MBR partition, attached as a loop device
// for the life of the object.
class LoopDisk {
  public:
    // Gives the first reason why the loop test cannot run, or nullopt when it can. It has to be
    // asked before a LoopDisk is built.
    static std::optional<std::string> Unavailable() {
        if (::geteuid() != 0) {
            return "attaching a loop device needs root";
        }
        if (!std::filesystem::exists("/dev/loop-control")) {
            return "this machine has no /dev/loop-control";
        }
        for (const char* tool : {"losetup", "sfdisk", "partx", "blkid", "mkntfs", "mkfs.exfat"}) {
            if (!FindSystemTool(tool)) {
                return std::string(tool) + " is not installed";
            }
        }
        return std::nullopt;
    }

    // The steps depend on each other: the partition table must be in the image before it is
    // attached, or the scan finds no partition. A failed step leaves its message in error_ and
    // ends the setup, so the caller has to check ready() before using the node.
    explicit LoopDisk(const std::filesystem::path& folder) : image_(folder / "disk.img") {
        std::ofstream(image_).close();
        std::filesystem::resize_file(image_, kImageBytes);
        if (partition() && attach()) {
            findPartition();
        }
    }
    ~LoopDisk() {
        // loop_ is set only once losetup has succeeded, so a disk that was never attached is not
        // detached.
        if (!loop_.empty()) {
            RunTool("losetup", {"-d", loop_});
        }
    }
    // A copy would detach the same loop device a second time.
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& partitionNode() const { return partitionNode_; }
    DevNumber partitionDevice() const { return device_; }

  private:
    static constexpr std::uintmax_t kImageBytes = 64u << 20;
    // With 20 ms between tries, 250 tries wait about five seconds for the node.
    static constexpr int kNodeWaits = 250;

    // sfdisk reads its script from stdin, which RunProcess closes.
    bool partition() {
        const std::string command = "sfdisk -q '" + image_.string() + "' >/dev/null";
        FILE* sfdisk = ::popen(command.c_str(), "w");
        if (sfdisk == nullptr) {
            error_ = "sfdisk did not start";
            return false;
        }
        // An MBR table with one partition: empty start and size take the defaults, which fill the
        // image, and 7 is the type NTFS and exFAT share.
        std::fputs("label: dos\n,,7\n", sfdisk);
        // pclose waits for sfdisk, so the table is complete before the image is attached. popen
        // succeeds once a shell runs, so a missing or failing sfdisk shows up only here.
        if (::pclose(sfdisk) != 0) {
            error_ = "sfdisk failed";
        }
        return ready();
    }
    bool attach() {
        std::vector<std::string> lines;
        // --find picks a free device and --show prints its name, which is the first line of the
        // output. -P asks the kernel to scan for partitions.
        const auto result = RunTool("losetup", {"-P", "--find", "--show", image_.string()}, &lines);
        if (!result.succeeded() || lines.empty()) {
            error_ = "losetup failed: " + result.error + result.lastLines;
            return false;
        }
        loop_ = lines.front();
        return true;
    }
    // Some kernels leave the partition scan to user space.
    void findPartition() {
        // A loop device's name ends in a digit, so a "p" separates the partition number:
        // /dev/loop0 has /dev/loop0p1.
        partitionNode_ = loop_ + "p1";
        if (!std::filesystem::exists(partitionNode_)) {
            RunTool("partx", {"-a", loop_});
        }
        // Starts zeroed: if stat never succeeds, the mode is still 0, which is no block device,
        // and the timeout is reported as an error.
        struct stat status {};
        for (int wait = 0; wait < kNodeWaits && ::stat(partitionNode_.c_str(), &status) != 0;
             ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!S_ISBLK(status.st_mode)) {
            error_ = partitionNode_ + " did not appear";
            return;
        }
        device_ = {major(status.st_rdev), minor(status.st_rdev)};
    }

    std::filesystem::path image_;
    std::string loop_;
    std::string partitionNode_;
    DevNumber device_;
    std::string error_;
};

// -p probes the device itself instead of the cache, so the answer is what the last format wrote.
// No output, as for a volume without a label, gives an empty string.
std::string BlkidValue(const std::string& node, const std::string& tag) {
    std::vector<std::string> lines;
    RunTool("blkid", {"-p", "-o", "value", "-s", tag, node}, &lines);
    return lines.empty() ? "" : lines.front();
}

// Equal steps are allowed and other events are ignored; a step back or a value above 100 fails.
bool CountsForward(const Events& events) {
    std::uint32_t last = 0;
    for (const auto& [event, argument] : events) {
        if (event == FormatEvent::Progress) {
            if (argument < last || argument > 100) {
                return false;
            }
            last = argument;
        }
    }
    return true;
}

TEST(SystemFormatterOnLoopDevice, MakesVolumesBlkidRecognises) {
    if (const auto reason = LoopDisk::Unavailable()) {
        GTEST_SKIP() << *reason;
    }
    // Declared before the disk, so it is destroyed after it: the loop device is detached before
    // its image is deleted.
    const support::TemporaryFolder folder("qz-mkfs-loop-");
    const LoopDisk disk(folder.path());
    ASSERT_TRUE(disk.ready()) << disk.error();
    const VolumeTarget target{'E', disk.partitionNode(), disk.partitionDevice(), {}, true, false};
    std::vector<std::string> debugLines;
    // The unmounter only claims success, since the test never mounts the partition. findTool stays
    // empty, and available() below must hold all the same, so here the formatter has to find the
    // installed tools itself.
    LinuxSystemFormatter formatter(
        {.resolve =
             [&](char letter) { return letter == 'E' ? std::optional(target) : std::nullopt; },
         .unmount =
             [](const std::vector<DevNumber>&) {
                 return UnmountOutcome{true, ""};
             },
         .findTool = {},
         .debugLine = [&](std::string_view line) { debugLines.emplace_back(line); }});
    ASSERT_TRUE(formatter.available());

    struct Case {
        FormatRequest request;
        std::string type;
    };
    // The rows share one partition and alternate between the file systems, each with its own
    // label, so what an earlier row left behind cannot pass for the result of the next.
    const Case cases[] = {
        {Request("NTFS", "QZ NTFS", 0, false), "ntfs"},
        {Request("EXFAT", "-QZ EXFAT", 0, true), "exfat"},
        {Request("NTFS", "-dash label", 4096, true), "ntfs"},
        {Request("EXFAT", "QZ FULL", 65536, false), "exfat"},
    };
    for (const auto& c : cases) {
        Events events;
        formatter.format(c.request, [&](FormatEvent event, std::uint32_t argument) {
            events.emplace_back(event, argument);
            return true;
        });
        // Stops here on an empty list, because back() below needs an element.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), std::pair(FormatEvent::Done, 1u)) << c.request.label;
        EXPECT_TRUE(CountsForward(events)) << c.request.label;
        EXPECT_EQ(BlkidValue(target.node, "TYPE"), c.type) << c.request.label;
        EXPECT_EQ(BlkidValue(target.node, "LABEL"), c.request.label);
        if (c.request.fileSystem == "NTFS" && !c.request.quick) {
            // mkntfs counts while it zeroes the device
            EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& event) {
                return event.first == FormatEvent::Progress && event.second > 0 &&
                       event.second < 100;
            }));
        }
    }
    Events refused;
    // Clusters of 256 bytes are smaller than a 512-byte sector, so the real mkfs.exfat has to turn
    // this down.
    formatter.format(Request("EXFAT", "", 256), [&](FormatEvent event, std::uint32_t argument) {
        refused.emplace_back(event, argument);
        return true;
    });
    EXPECT_EQ(refused, Refused(FormatEvent::ClusterSizeTooSmall));
    // The last row's exFAT volume is still recognised after the refusal.
    EXPECT_EQ(BlkidValue(target.node, "TYPE"), "exfat");
}

}  // namespace
}  // namespace linuxbackend
