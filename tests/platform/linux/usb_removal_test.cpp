// Safe removal of a USB device against a fake kernel and a fake sysfs tree:
// the order of its steps, the commands sent, the "remove" write, and the
// answers for a busy mount, missing rights and a device already gone.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_kernel.h"
#include "fake_sysfs.h"
#include "platform/linux/linux_usb_removal.h"

namespace {

using linuxbackend::DevNumber;
using linuxbackend::StorageUnit;
using linuxbackend::UsbDevice;
using linuxbackend::UsbRemovalOptions;
using Steps = std::vector<std::string>;

constexpr char kDevRoot[] = "/fake/dev";

// Gives the "8:16" form in which devices appear in the recorded unmount step.
std::string Name(DevNumber device) {
    return std::to_string(device.major) + ":" + std::to_string(device.minor);
}

StorageUnit Disk(std::string name, DevNumber device, std::vector<std::string> partitions) {
    StorageUnit unit;
    unit.blockName = std::move(name);
    unit.blockDevice = device;
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        // Partitions count from 1 and their minor numbers follow the disk's: with the disk at
        // 8:16, the first is 8:17 and the second 8:18. The expected unmount steps rely on this.
        const auto number = static_cast<std::uint32_t>(i + 1);
        unit.partitions.push_back({partitions[i],
                                   static_cast<int>(number),
                                   {device.major, device.minor + number},
                                   2048,
                                   4096});
    }
    return unit;
}

// The fake kernel answers the nodes; files under the fake sysfs tree are
// real, so the "remove" write lands in a file the test reads back. Every
// call is written down as one step.
class UsbRemoval : public ::testing::Test {
  protected:
    linuxtest::FakeSysfs sysfs;
    linuxtest::FakeKernel kernel;
    host::SystemCalls real = host::RealSystemCalls();
    Steps steps;
    std::vector<std::string> notes;
    std::map<std::string, int> refusedOpens;  // path -> errno
    linuxbackend::UnmountOutcome unmountAnswer{true, {}};
    // Descriptors of real files are kept apart from the fake kernel's, because close and pwrite
    // may hand only the real ones to the system.
    std::set<int> realFds;
    std::set<int> openFds;
    UsbDevice device;

    void SetUp() override {
        device.name = "1-3";
        device.folder = sysfs.root() + "/devices/pci0000:00/0000:00:14.0/usb1/1-3";
        // The file starts out empty, so Written() returns an empty text until the removal writes
        // to it.
        linuxtest::WriteFile(RemoveFile(), "");
    }

    std::string RemoveFile() const { return device.folder + "/remove"; }

    // A file that cannot be opened also reads as an empty text.
    std::string Written() const {
        std::ifstream file(RemoveFile());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The sysfs root is replaced by a fixed word so that the expected steps need not know where
    // the fake tree lies. Paths under the fake device root stay as they are.
    std::string Shown(const std::string& path) const {
        return path.starts_with(sysfs.root()) ? "<sysfs>" + path.substr(sysfs.root().size()) : path;
    }

    int Open(const char* path, int flags, unsigned mode, host::SystemCalls& fake) {
        const std::string shown = Shown(path);
        // Recorded before the refusal is looked up, so a refused open still counts as a step.
        steps.push_back(((flags & O_ACCMODE) == O_RDONLY ? "open-r " : "open-w ") + shown);
        // Looked up by the full path, not the shortened one, so a test must enter RemoveFile() and
        // not its "<sysfs>" form.
        if (const auto refused = refusedOpens.find(path); refused != refusedOpens.end()) {
            errno = refused->second;
            return -1;
        }
        const bool onSysfs = shown.starts_with("<sysfs>");
        const int fd = onSysfs ? real.open(path, flags, mode) : fake.open(path, flags, mode);
        if (fd >= 0) {
            (onSysfs ? realFds : openFds).insert(fd);
        }
        return fd;
    }

    host::SystemCalls Calls() {
        host::SystemCalls calls = kernel.Calls();
        // The kernel's calls are copied into the lambda before open is replaced, so Open reaches
        // the original and does not call itself. The lambda is mutable because Open takes that
        // copy by non-const reference.
        calls.open = [this, fake = calls](const char* path, int flags, unsigned mode) mutable {
            return Open(path, flags, mode, fake);
        };
        calls.close = [this](int fd) {
            steps.push_back("close");
            openFds.erase(fd);
            // erase tells whether the descriptor was a real one. A fake one is just forgotten and
            // reported as closed.
            return realFds.erase(fd) != 0 ? real.close(fd) : 0;
        };
        calls.fsync = [this](int) {
            steps.push_back("fsync");
            return 0;
        };
        calls.ioctl = [this, fake = calls.ioctl](int fd, unsigned long request, void* argument) {
            // The argument is read as an sg_io_hdr whatever the request is, so this holds for
            // SG_IO alone. The first command byte is the operation code, written in decimal: 0x35
            // becomes "SG_IO 53".
            const auto* header = static_cast<const sg_io_hdr*>(argument);
            steps.push_back("SG_IO " + std::to_string(header->cmdp[0]));
            return fake(fd, request, argument);
        };
        calls.pwrite = [this](int fd, const void* data, std::size_t length, std::int64_t offset) {
            // The length is passed along because the data need not end in a zero byte.
            steps.push_back("write " + std::string(static_cast<const char*>(data), length));
            return realFds.count(fd) != 0 ? real.pwrite(fd, data, length, offset) : -1;
        };
        return calls;
    }

    platform::RemovalOutcome Remove(const std::vector<StorageUnit>& units) {
        // Options are built anew for each call, so a changed unmountAnswer or refusedOpens takes
        // effect on the next removal. The lambdas hold this, and the remover is gone before the
        // fixture is.
        UsbRemovalOptions options;
        options.calls = Calls();
        options.sysfsRoot = sysfs.root();
        options.devRoot = kDevRoot;
        options.unmount = [this](const std::vector<DevNumber>& devices) {
            // One call makes one step however many devices it names, so the tests can see that the
            // units are unmounted together.
            std::string step = "unmount";
            for (const DevNumber& number : devices) {
                step += " " + Name(number);
            }
            steps.push_back(step);
            return unmountAnswer;
        };
        options.debugLine = [this](const std::string& line) { notes.push_back(line); };
        const auto remover = linuxbackend::MakeUsbDeviceRemover(std::move(options));
        return remover(device, units);
    }

    // Worth checking after a refusal as well, since an early return is where a descriptor is
    // easily left open.
    void ExpectEveryFdClosed() const {
        EXPECT_TRUE(openFds.empty());
        EXPECT_TRUE(realFds.empty());
    }
};

constexpr std::uint8_t kSync = linuxbackend::kSynchronizeCache10;
constexpr std::uint8_t kStop = linuxbackend::kStartStopUnit;
const std::string kSyncStep = "SG_IO " + std::to_string(kSync);
const std::string kStopStep = "SG_IO " + std::to_string(kStop);

// A bridge with a partitioned disk, an optical drive and a LUN with only a
// generic node: all synced and unmounted first, then each stopped, then the
// device goes.
TEST_F(UsbRemoval, SyncsUnmountsAndStopsEveryUnitThenRemovesTheDevice) {
    StorageUnit cdrom = Disk("sr0", {11, 0}, {});
    cdrom.cdrom = true;
    StorageUnit genericOnly;
    // With no block device there is nothing to fsync or unmount, so this unit first appears when
    // its node is opened for the commands.
    genericOnly.genericName = "sg4";
    const std::vector<StorageUnit> units = {Disk("sdb", {8, 16}, {"sdb1", "sdb2"}), cdrom,
                                            genericOnly};

    const platform::RemovalOutcome outcome = Remove(units);

    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.vetoType, 0u);
    // The whole list is compared, so an extra or misplaced step fails too. Nodes are opened
    // read-only for the fsync and again for writing for the commands; each flush comes before the
    // stop, on the same descriptor.
    const Steps expected = {
        "open-r /fake/dev/sdb",
        "fsync",
        "close",
        "open-r /fake/dev/sdb1",
        "fsync",
        "close",
        "open-r /fake/dev/sdb2",
        "fsync",
        "close",
        "open-r /fake/dev/sr0",
        "fsync",
        "close",
        "unmount 8:16 8:17 8:18 11:0",
        "open-w /fake/dev/sdb",
        kSyncStep,
        kStopStep,
        "close",
        "open-w /fake/dev/sr0",
        kSyncStep,
        kStopStep,
        "close",
        "open-w /fake/dev/sg4",
        kSyncStep,
        kStopStep,
        "close",
        "open-w <sysfs>/devices/pci0000:00/0000:00:14.0/usb1/1-3/remove",
        "write 1",
        "close",
    };
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(Written(), "1");
    EXPECT_TRUE(notes.empty());
    ExpectEveryFdClosed();
}

TEST_F(UsbRemoval, SendsAWholeCacheFlushAndAStopWithoutEject) {
    Remove({Disk("sdb", {8, 16}, {})});

    ASSERT_EQ(kernel.sgIoCalls.size(), 2u);
    // Start block and block count are both zero, which in SYNCHRONIZE CACHE (10) means from the
    // first block to the end of the medium.
    const std::vector<std::uint8_t> flush = {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Byte 4 holds the start and the load/eject bits. Both are zero, so the unit stops and the
    // medium stays in.
    const std::vector<std::uint8_t> stop = {0x1B, 0, 0, 0, 0, 0};
    EXPECT_EQ(kernel.sgIoCalls[0].cdb, flush);
    EXPECT_EQ(kernel.sgIoCalls[1].cdb, stop);
    for (const auto& call : kernel.sgIoCalls) {
        EXPECT_EQ(call.header.dxfer_direction, SG_DXFER_NONE);
        EXPECT_EQ(call.header.dxfer_len, 0u);
        // The header counts in milliseconds, so each command gets at least ten seconds: flushing a
        // cache or spinning down a disk can take a while.
        EXPECT_GE(call.header.timeout, 10'000u);
    }
    // A disk without partitions is opened once for the fsync, at index 0, and then for the
    // commands, at index 1. Adding a partition would move this index.
    const auto& commandOpen = kernel.opens.at(1);
    EXPECT_EQ(commandOpen.path, "/fake/dev/sdb");
    EXPECT_EQ(commandOpen.flags & O_ACCMODE, O_RDWR);
}

// A mount that stays vetoes before any unit is stopped or the device touched.
TEST_F(UsbRemoval, MountThatStaysVetoesAndStopsNothing) {
    unmountAnswer = {false, "/run/qzmassprod/volumes/E is busy"};

    const platform::RemovalOutcome outcome = Remove({Disk("sdb", {8, 16}, {"sdb1"})});

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.vetoType, linuxbackend::kVetoOutstandingOpen);
    EXPECT_EQ(outcome.vetoName, "/run/qzmassprod/volumes/E is busy");
    // The unmount is the last step, so neither the nodes were opened for commands nor the "remove"
    // file for writing.
    EXPECT_EQ(steps.back(), "unmount 8:16 8:17");
    EXPECT_TRUE(kernel.sgIoCalls.empty());
    EXPECT_EQ(Written(), "");
    ExpectEveryFdClosed();
}

TEST_F(UsbRemoval, AnswersTheRemoveWriteRefusals) {
    struct Case {
        const char* what;
        int openErrno;
        bool folderPresent;
        bool ok;
        std::uint32_t veto;
    };
    // The last row must stay last: it deletes the device folder and nothing puts it back. Its
    // errno is 0 because no refusal is faked; the open itself fails in the missing folder. That
    // and ENODEV count as success, since the device is gone already, while EBUSY fails without a
    // veto type.
    const Case cases[] = {
        {"no rights", EACCES, true, false, linuxbackend::kVetoInsufficientRights},
        {"not permitted", EPERM, true, false, linuxbackend::kVetoInsufficientRights},
        {"device being removed", ENODEV, true, true, 0},
        {"refused otherwise", EBUSY, true, false, 0},
        {"device folder gone", 0, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture lives through all the rows, so the refusal of one would otherwise carry over
        // to the next.
        refusedOpens.clear();
        if (c.openErrno != 0) {
            refusedOpens[RemoveFile()] = c.openErrno;
        }
        if (!c.folderPresent) {
            std::filesystem::remove_all(device.folder);
        }

        const platform::RemovalOutcome outcome = Remove({Disk("sdb", {8, 16}, {})});

        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.vetoType, c.veto);
        if (!c.ok) {
            EXPECT_NE(outcome.vetoName.find(RemoveFile()), std::string::npos) << outcome.vetoName;
            // The refusal has to name both the file and the system's text for the error, so that
            // the message tells what failed and why.
            EXPECT_NE(outcome.vetoName.find(std::strerror(c.openErrno)), std::string::npos)
                << outcome.vetoName;
        }
        ExpectEveryFdClosed();
    }
}

// A bridge may know neither command, or the node may refuse them: noted,
// and the device is removed all the same.
TEST_F(UsbRemoval, FailedFlushAndStopAreNotedNotFatal) {
    struct Case {
        const char* what;
        std::function<int(sg_io_hdr&)> answer;
        const char* noted;
    };
    // The rows fail at three levels: the ioctl itself with an errno, a completed ioctl whose reply
    // carries a SCSI status, and a reply in which the host adapter reports the trouble. The last
    // two return 0, so the return value alone does not show them.
    const Case cases[] = {
        {"ioctl refused",
         [](sg_io_hdr&) {
             errno = EINVAL;
             return -1;
         },
         "Invalid argument"},
        {"CHECK CONDITION",
         [](sg_io_hdr& reply) {
             reply.status = 0x02;
             return 0;
         },
         "SCSI status 0x02"},
        {"host adapter lost the device",
         [](sg_io_hdr& reply) {
             reply.host_status = 0x01;
             return 0;
         },
         "not completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notes.clear();
        // Emptied for each row, or the "1" of the row before would pass for this row's write.
        linuxtest::WriteFile(RemoveFile(), "");
        // The same answer serves both commands, hence two notes for one disk: a failed flush does
        // not keep the stop from being tried.
        kernel.answerSgIo = c.answer;

        const platform::RemovalOutcome outcome = Remove({Disk("sdb", {8, 16}, {})});

        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(Written(), "1");
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_NE(notes[0].find("SYNCHRONIZE CACHE on /fake/dev/sdb: "), std::string::npos)
            << notes[0];
        EXPECT_NE(notes[1].find("START STOP UNIT on /fake/dev/sdb: "), std::string::npos)
            << notes[1];
        EXPECT_NE(notes[1].find(c.noted), std::string::npos) << notes[1];
    }
}

// A unit whose node has gone between the scan and the removal is passed by.
TEST_F(UsbRemoval, VanishedNodeIsNotedAndPassedBy) {
    // The refusal holds for both opens of the node, the one for the fsync and the one for the
    // commands, so two notes are expected and no command is sent.
    refusedOpens["/fake/dev/sdb"] = ENOENT;

    const platform::RemovalOutcome outcome = Remove({Disk("sdb", {8, 16}, {})});

    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(kernel.sgIoCalls.empty());
    // A missing node does not hold up the removal: the device is still told to go.
    EXPECT_EQ(Written(), "1");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("cannot open /fake/dev/sdb to sync it"), std::string::npos);
    EXPECT_NE(notes[1].find("cannot open /fake/dev/sdb to stop it"), std::string::npos);
    ExpectEveryFdClosed();
}

}  // namespace
