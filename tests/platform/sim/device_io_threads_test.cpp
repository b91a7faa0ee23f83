// The simulated device I/O shares no lock between handles: many threads open,
// use and close handles at once, and each handle stays its own.
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "sim_world_fixture.h"

namespace {

using sim_test::ReadMemoryCdb;

// Many threads start together on a latch and work against one simulated world, and the counts are
// checked after they have joined. Each thread writes to its own slot of a result vector, so the
// tests add no lock that could hide a race. The first test checks the bookkeeping of handles, the
// second opens while a bridge keeps leaving and returning.
class DeviceIoThreadsTest : public sim_test::SimWorldTest {
  protected:
    sim::SimDeviceIo& io() { return platform_->simDeviceIo(); }
};

constexpr int kThreads = 8;
// Must be even: half of each thread's handles stay open, and the count expected below divides by
// two.
constexpr int kOpensPerThread = 300;

TEST_F(DeviceIoThreadsTest, HandlesOpenedAtOnceAreDistinctAndAllGoAway) {
    const std::vector<std::string> paths = {diskPath("disk"), diskPath("flash"), "\\\\.\\E:"};
    const auto opensBefore = io().opensSoFar();
    std::vector<std::vector<platform::DeviceHandle>> seen(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Eight threads share three paths, so the same device is opened by several at once.
            const auto& path = paths[static_cast<std::size_t>(t) % paths.size()];
            for (int n = 0; n < kOpensPerThread; ++n) {
                const auto handle =
                    io().open(path.c_str(), platform::DeviceAccess::ReadWrite, nullptr);
                seen[t].push_back(handle);
                platform::StorageDeviceNumber number;
                // Closes at n = 0, 2, up to 298, which is 150 of 300, and leaves 8 * 150 = 1200
                // open. A failed query closes its handle too and shows up in that count.
                if (!io().storageDeviceNumber(handle, number).ok || n % 2 == 0) {
                    io().close(handle);  // every other handle stays open until the end
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::set<platform::DeviceHandle> distinct;
    for (const auto& handles : seen) {
        for (const auto handle : handles) {
            EXPECT_NE(handle, platform::kInvalidDevice);
            distinct.insert(handle);
        }
    }
    // 2400 different values although half were closed on the way: a closed handle's value is not
    // given out again.
    EXPECT_EQ(distinct.size(), std::size_t{kThreads * kOpensPerThread});
    EXPECT_EQ(io().openHandleCount(), std::size_t{kThreads * kOpensPerThread / 2});
    EXPECT_EQ(io().opensSoFar() - opensBefore, std::uint64_t{kThreads * kOpensPerThread});
    for (const auto handle : distinct) io().close(handle);
    EXPECT_EQ(io().openHandleCount(), 0u);
    platform::StorageDeviceNumber number;
    EXPECT_EQ(io().storageDeviceNumber(*distinct.begin(), number).error,
              platform::kErrorInvalidHandle)
        << "a closed handle is gone";
}

// Opens look at every bridge's presence and path without its lock; a bridge
// that restarts meanwhile is either there under a path or not at all.
TEST_F(DeviceIoThreadsTest, OpensRaceARestartingBridgeSafely) {
    // One more than the threads, because the main thread waits here too and starts its restarts
    // together with them.
    std::latch start(kThreads + 1);
    std::vector<std::thread> threads;
    std::vector<int> good(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int n = 0; n < kOpensPerThread; ++n) {
                const auto sent =
                    in(diskPath(t % 2 == 0 ? "disk" : "flash"), ReadMemoryCdb(0x720F, 1), 1);
                // Even threads use the restarting bridge and may fail at times; their counts are
                // not checked.
                good[t] += sent.call.ok ? 1 : 0;
            }
        });
    }
    start.arrive_and_wait();
    for (int n = 0; n < 50; ++n) {
        bridge("disk").vanishFor(1);
        clock().advanceMs(1);
        EXPECT_TRUE(bridge("disk").present()) << "back after its millisecond";
    }
    for (auto& thread : threads) thread.join();
    // One generation for each of the 50 returns.
    EXPECT_EQ(bridge("disk").generation(), 50u);
    for (int t = 1; t < kThreads; t += 2) {
        EXPECT_EQ(good[t], kOpensPerThread) << "the flash bridge never left";
    }
}

}  // namespace
