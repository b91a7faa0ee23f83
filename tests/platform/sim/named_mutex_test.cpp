#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sim/sim_system.h"
#include "sim_world_fixture.h"

namespace {

using namespace std::chrono_literals;

class NamedMutexTest : public ::testing::Test {
  protected:
    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() /
        ("qz-sim-mutex-test-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    void TearDown() override { std::filesystem::remove_all(folder_); }
};

// A second handle of the same name waits until the first lets go, as a
// second process would: the lock lives in the lock file, not in memory.
TEST_F(NamedMutexTest, TwoHandlesOfOneNameExcludeEachOther) {
    auto first = sim::OpenFileMutex(folder_, "RAREVEvari");
    auto second = sim::OpenFileMutex(folder_, "RAREVEvari");
    ASSERT_TRUE(first && second);
    first->lock();
    std::atomic<bool> secondHasIt{false};
    std::thread other([&] {
        second->lock();
        secondHasIt = true;
        second->unlock();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(secondHasIt);
    first->unlock();
    other.join();
    EXPECT_TRUE(secondHasIt);
}

TEST_F(NamedMutexTest, DifferentNamesDoNotInterfere) {
    auto a = sim::OpenFileMutex(folder_, "one");
    auto b = sim::OpenFileMutex(folder_, "two");
    a->lock();
    std::thread other([&] {
        b->lock();
        b->unlock();
    });
    other.join();  // would hang if the names shared a lock
    a->unlock();
}

TEST_F(NamedMutexTest, ThreadsSharingOneHandleAreSerialisedAndTheOwnerMayRelock) {
    auto shared = sim::OpenFileMutex(folder_, "Global\\shared");
    int inside = 0;
    int most = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                shared->lock();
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
    EXPECT_EQ(system.osVersion().major, 6u);
    EXPECT_EQ(system.osVersion().minor, 1u);
    EXPECT_TRUE(system.osVersion().isWindowsFamily);
    EXPECT_NE(system.openNamedMutex("RAREVEvari"), nullptr);
}

}  // namespace
