/*
 * Checks mutexes that are backed by lock files in a temporary folder, and the simulated system
 * service that hands out named ones. Exclusion is tested between two handles, between threads that
 * share one handle, and against a plain flock() from outside. Waits that could hang are bounded,
 * so a broken lock shows as a failed check. The last test reads debug lines and the OS version
 * back from a simulated world.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/sim_system.h"
#include "sim_world_fixture.h"
#include "tests/support/second_locker.h"
#include "tests/support/temporary_folder.h"

namespace {

class NamedMutexTest : public ::testing::Test {
  protected:
    support::TemporaryFolder folder{"qz-sim-mutex-test-"};
    const std::filesystem::path& folder_ = folder.path();

    // Whether an opener outside the mutex objects could take the lock now.
    bool FreeForAnotherOpener(const std::string& lockFile) {
        // Without O_CREAT the file must already exist, so this works only after a mutex of that
        // name has been opened. flock() locks belong to the open file description, so a fresh open
        // conflicts with a held lock even inside one process. Closing the descriptor gives up a
        // lock taken here.
        const int fd = ::open((folder_ / lockFile).c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }
};

// A second handle of the same name waits until the first lets go, as a
// second process would: the lock lives in the lock file, not in memory.
TEST_F(NamedMutexTest, TwoHandlesOfOneNameExcludeEachOther) {
    auto first = sim::OpenFileMutex(folder_, "RAREVEvari");
    auto second = sim::OpenFileMutex(folder_, "RAREVEvari");
    ASSERT_TRUE(first && second);
    first->lock();
    EXPECT_FALSE(FreeForAnotherOpener("RAREVEvari.lock"));
    first->unlock();
    EXPECT_TRUE(FreeForAnotherOpener("RAREVEvari.lock"));
    // Both handles are free at this point, as the watcher needs to take the first one itself
    // before it tries the second.
    const auto seen = support::WatchSecondLocker(*first, *second);
    EXPECT_TRUE(seen.heldOff) << "the second handle got the lock while the first held it";
    EXPECT_TRUE(seen.gotThrough);
}

TEST_F(NamedMutexTest, DifferentNamesDoNotInterfere) {
    auto a = sim::OpenFileMutex(folder_, "one");
    auto b = sim::OpenFileMutex(folder_, "two");
    ASSERT_TRUE(a && b);
    a->lock();
    support::Count bLocked;
    std::thread other([&] {
        b->lock();
        bLocked.add();
        b->unlock();
    });
    // The bounded wait comes before the join, because joining first would hang if both names led
    // to one lock.
    EXPECT_TRUE(bLocked.waitFor(1, support::kHandOverBound)) << "the names share one lock";
    a->unlock();  // lets a thread that shared the lock through, so the join never hangs
    other.join();
}

TEST_F(NamedMutexTest, ThreadsSharingOneHandleAreSerialisedAndTheOwnerMayRelock) {
    auto shared = sim::OpenFileMutex(folder_, "Global\\shared");
    // These are plain integers on purpose: the mutex is their only protection, and most records
    // the highest number of threads seen inside together.
    int inside = 0;
    int most = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                shared->lock();
                // The same thread locks twice, so the lock has to count its owner's entries. It is
                // free for the others after the second unlock, not the first.
                shared->lock();
                most = std::max(most, ++inside);
                --inside;
                shared->unlock();
                shared->unlock();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(most, 1);
}

class SimSystemTest : public sim_test::SimWorldTest {};

TEST_F(SimSystemTest, KeepsDebugLinesAndPosesAsTheWorldsOs) {
    auto& system = platform::current().system();
    system.debugOutput("first line");
    system.debugOutput("second line");
    EXPECT_EQ(platform_->simSystem().debugLines(),
              (std::vector<std::string>{"first line", "second line"}));
    // Version 6.1 is the number Windows 7 reports.
    EXPECT_EQ(system.osVersion().major, 6u);
    EXPECT_EQ(system.osVersion().minor, 1u);
    EXPECT_TRUE(system.osVersion().isWindowsFamily);
    EXPECT_NE(system.openNamedMutex("RAREVEvari"), nullptr);
}

}  // namespace
