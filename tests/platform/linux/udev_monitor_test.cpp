// The udev monitor on the machine's real kernel event source. Loop devices
// are the disks a test can make come and go; the monitor is told to take
// them for USB disks. Needs root and /dev/loop-control, else it skips.
#include <fcntl.h>
#include <linux/loop.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "fake_sysfs.h"
#include "platform/linux/child_process.h"
#include "platform/linux/udev_monitor.h"

namespace {

using linuxbackend::UdevMonitor;
using linuxbackend::UdevMonitorOptions;
using platform::DeviceEvent;
using namespace std::chrono_literals;

constexpr auto kEventDeadline = 10s;
// Far above the indexes losetup --find hands out (it takes the lowest free),
// so no other user of the machine takes the test's device while it exists.
constexpr int kFirstLoopIndex = 600;
constexpr int kLoopIndexTries = 200;

std::string LoopDevpath(int index) {
    return "/devices/virtual/block/loop" + std::to_string(index);
}

// Waits for the socket to have something to read, at most for the time given.
void AwaitReadable(int fd, std::chrono::milliseconds longest) {
    pollfd entry{fd, POLLIN, 0};
    (void)::poll(&entry, 1, static_cast<int>(longest.count()));
}

// A loop device of the test's own, made through /dev/loop-control (its add
// and remove are the kernel's events of a whole disk) and removed at the end.
class OwnLoopDevice {
  public:
    explicit OwnLoopDevice(std::atomic<int>& announced) : announced_(announced) {
        control_ = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    }
    ~OwnLoopDevice() {
        Remove();
        if (control_ >= 0) {
            ::close(control_);
        }
    }
    OwnLoopDevice(const OwnLoopDevice&) = delete;
    OwnLoopDevice& operator=(const OwnLoopDevice&) = delete;

    bool usable() const { return control_ >= 0; }

    // Makes the device at a free index, announcing the index first so that a
    // monitor on another thread knows its events; false when none can be made.
    bool Add() {
        for (int index = kFirstLoopIndex; index < kFirstLoopIndex + kLoopIndexTries; ++index) {
            announced_.store(index);
            if (::ioctl(control_, LOOP_CTL_ADD, index) >= 0) {
                index_ = index;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    bool Remove() {
        if (index_ < 0) {
            return false;
        }
        const bool removed = ::ioctl(control_, LOOP_CTL_REMOVE, index_) >= 0;
        index_ = -1;
        return removed;
    }

  private:
    std::atomic<int>& announced_;
    int control_ = -1;
    int index_ = -1;
};

// A small image attached with losetup --find, detached at the end.
class AttachedLoop {
  public:
    AttachedLoop() {
        const auto losetup = linuxbackend::FindSystemTool("losetup");
        if (!losetup) {
            return;
        }
        losetup_ = *losetup;
        const std::string image = folder_.path() + "/image";
        linuxtest::WriteFile(image, "");
        std::filesystem::resize_file(image, 1 << 20);
        std::string node;
        const auto result = linuxbackend::RunProcess(
            {losetup_, {"--find", "--show", image}, [&](std::string_view line) {
                 if (line.starts_with("/dev/loop")) {
                     node = line;
                 }
             }});
        if (result.succeeded()) {
            node_ = node;
        }
    }
    ~AttachedLoop() {
        if (!node_.empty()) {
            (void)linuxbackend::RunProcess({losetup_, {"--detach", node_}, {}});
        }
    }
    AttachedLoop(const AttachedLoop&) = delete;
    AttachedLoop& operator=(const AttachedLoop&) = delete;

    // "loop3"; empty when it could not be attached.
    std::string name() const { return node_.empty() ? "" : node_.substr(node_.rfind('/') + 1); }

  private:
    linuxtest::TempFolder folder_;
    std::string losetup_;
    std::string node_;
};

class KernelEvents : public ::testing::Test {
  protected:
    std::atomic<int> loopIndex{-1};

    void SetUp() override {
        if (::geteuid() != 0 || ::access("/dev/loop-control", R_OK | W_OK) != 0) {
            GTEST_SKIP() << "needs root and /dev/loop-control to make loop devices";
        }
    }

    // The kernel's own source, whether udevd runs or not: its events come
    // in the order the kernel raised them.
    UdevMonitorOptions KernelOptions() {
        UdevMonitorOptions options;
        options.source = "kernel";
        options.belowUsb = [this](std::string_view devpath) {
            return devpath == LoopDevpath(loopIndex.load());
        };
        return options;
    }
};

#define SKIP_UNLESS_LISTENING(monitor)                                             \
    if (!(monitor).listening()) {                                                  \
        GTEST_SKIP() << "no netlink event socket here (see the debug line above)"; \
    }

// The monitor is polled on a thread of its own, as the window's tick would;
// the events reach the subscriber through the dispatcher.
TEST_F(KernelEvents, DiskAddAndRemoveReachTheSubscriber) {
    UdevMonitor monitor(KernelOptions());
    SKIP_UNLESS_LISTENING(monitor);
    platform::DeviceEventDispatcher events{[&] { monitor.lookForChanges(events); }};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<DeviceEvent> seen;
    auto subscription = events.subscribe([&](const DeviceEvent& event) {
        std::lock_guard hold(lock);
        seen.push_back(event);
        changed.notify_all();
    });
    const auto seenAtLeast = [&](std::size_t wanted) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, kEventDeadline, [&] { return seen.size() >= wanted; });
    };
    OwnLoopDevice loop(loopIndex);
    ASSERT_TRUE(loop.usable());
    std::jthread poller([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            AwaitReadable(monitor.descriptor(), 50ms);
            events.poll();
        }
    });

    ASSERT_TRUE(loop.Add());
    ASSERT_TRUE(seenAtLeast(1)) << "no arrival within the deadline";
    ASSERT_TRUE(loop.Remove());
    ASSERT_TRUE(seenAtLeast(2)) << "no removal within the deadline";
    poller.request_stop();
    poller.join();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].change, platform::DeviceChange::Arrival);
    EXPECT_EQ(seen[1].change, platform::DeviceChange::Removal);
    for (const DeviceEvent& event : seen) {
        EXPECT_EQ(event.interfaceClass, platform::InterfaceClass::Disk);
    }
}

// Attaching a file to a loop device changes a disk that is already there.
TEST_F(KernelEvents, AttachOfALoopDeviceIsReadAndRaisesNothing) {
    UdevMonitor monitor(KernelOptions());
    SKIP_UNLESS_LISTENING(monitor);
    AttachedLoop attached;
    if (attached.name().empty()) {
        GTEST_SKIP() << "losetup --find --show could not attach a loop device";
    }
    std::optional<linuxbackend::Uevent> change;
    const auto until = std::chrono::steady_clock::now() + kEventDeadline;
    while (!change && std::chrono::steady_clock::now() < until) {
        AwaitReadable(monitor.descriptor(), 100ms);
        for (const auto& event : monitor.receivePending().events) {
            if (event.sysname == attached.name() && event.action == "change") {
                change = event;
            }
        }
    }
    ASSERT_TRUE(change) << "no change event of " << attached.name();
    EXPECT_EQ(change->subsystem, "block");
    EXPECT_EQ(change->devtype, "disk");
    EXPECT_EQ(change->devpath, "/devices/virtual/block/" + attached.name());
    EXPECT_FALSE(change->opticalDrive);
    EXPECT_FALSE(linuxbackend::TranslateUevent(*change));
}

// With a buffer far too small for the burst, the kernel drops events: the
// look notes it (the window rescans) and the monitor hears the next ones.
TEST_F(KernelEvents, OverflowIsNotedAndReadPast) {
    UdevMonitorOptions options = KernelOptions();
    options.receiveBufferBytes = 1;  // the kernel raises it to its least
    UdevMonitor monitor(std::move(options));
    SKIP_UNLESS_LISTENING(monitor);
    OwnLoopDevice loop(loopIndex);
    ASSERT_TRUE(loop.usable());
    for (int burst = 0; burst < 40; ++burst) {
        ASSERT_TRUE(loop.Add());
        ASSERT_TRUE(loop.Remove());
    }
    EXPECT_TRUE(monitor.receivePending().lost);

    platform::DeviceEventDispatcher events{[&] { monitor.lookForChanges(events); }};
    std::vector<DeviceEvent> seen;
    auto subscription = events.subscribe([&](const DeviceEvent& event) { seen.push_back(event); });
    ASSERT_TRUE(loop.Add());
    const auto until = std::chrono::steady_clock::now() + kEventDeadline;
    while (seen.empty() && std::chrono::steady_clock::now() < until) {
        AwaitReadable(monitor.descriptor(), 100ms);
        events.poll();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].change, platform::DeviceChange::Arrival);
}

// A source that cannot be opened leaves events off, says so once, and
// breaks nothing else: the dispatcher still delivers what is posted.
TEST(UdevMonitor, UnopenedMonitorSaysSoOnceAndStaysQuiet) {
    std::vector<std::string> lines;
    UdevMonitorOptions options;
    options.source = "no-such-source";
    options.debugLine = [&](const std::string& line) { lines.push_back(line); };
    UdevMonitor monitor(std::move(options));
    EXPECT_FALSE(monitor.listening());
    EXPECT_EQ(monitor.descriptor(), -1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("device events off"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no-such-source"), std::string::npos) << lines[0];

    platform::DeviceEventDispatcher events{[&] { monitor.lookForChanges(events); }};
    std::vector<DeviceEvent> seen;
    auto subscription = events.subscribe([&](const DeviceEvent& event) { seen.push_back(event); });
    events.post({platform::DeviceChange::Removal, platform::InterfaceClass::Cdrom, "x"});
    events.poll();
    events.poll();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "x");
    EXPECT_TRUE(monitor.receivePending().events.empty());
    EXPECT_EQ(lines.size(), 1u);
}

TEST(UdevSource, FollowsWhetherUdevdRuns) {
    linuxtest::TempFolder run;
    const std::string control = run.path() + "/udev/control";
    EXPECT_EQ(linuxbackend::UdevSourceFor(control), "kernel");
    linuxtest::WriteFile(control, "");
    EXPECT_EQ(linuxbackend::UdevSourceFor(control), "udev");
}

}  // namespace
