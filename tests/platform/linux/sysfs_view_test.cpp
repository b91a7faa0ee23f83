// The view's kept snapshot when scans overlap.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "platform/linux/sysfs_view.h"
#include "snapshot_builder.h"

namespace {

using linuxtest::kHighSpeed;
using linuxtest::SnapshotBuilder;

// The first scan reads sysfs while the bridge is still there and is slow to
// finish; a second one, begun after the bridge left, is kept before it. The
// first must neither replace the second nor answer with the older machine.
TEST(SysfsView, AScanBegunEarlierNeverReplacesOneBegunLater) {
    SnapshotBuilder before;
    before.root("usb1", 1, kHighSpeed, 4);
    before.device("1-1", "usb1", 1, kHighSpeed, "SN-A");
    SnapshotBuilder after;
    after.root("usb1", 1, kHighSpeed, 4);

    std::latch firstReading(1);
    std::latch secondKept(1);
    std::atomic<int> scans{0};
    linuxbackend::SysfsView view([&] {
        if (++scans == 1) {
            firstReading.count_down();
            secondKept.wait();
            return before.snapshot;
        }
        return after.snapshot;
    });
    std::shared_ptr<const linuxbackend::SysfsSnapshot> first;
    std::thread slow([&] { first = view.rescan(); });
    firstReading.wait();
    const auto second = view.rescan();
    secondKept.count_down();
    slow.join();

    EXPECT_EQ(view.latest(), second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(view.latest()->findUsb("1-1"), nullptr);
}

}  // namespace
