#pragma once
// What a second locker of a lock does while a first one holds it: whether it
// was held off, and whether it got through once the first let go, each
// found within a bound instead of by hanging.
//
//   const auto seen = support::WatchSecondLocker(*first, *second);
//   EXPECT_TRUE(seen.heldOff);
//   EXPECT_TRUE(seen.gotThrough);
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/thread_gate.h"

namespace support {

struct SecondLocker {
    bool heldOff = false;
    bool gotThrough = false;
};

// Locks holder, has another thread lock second, then unlocks holder.
template <typename Lock>
SecondLocker WatchSecondLocker(Lock& holder, Lock& second) {
    holder.lock();
    Count acquired;
    std::thread other([&] {
        second.lock();
        acquired.add();
        second.unlock();
    });
    SecondLocker seen;
    seen.heldOff = !acquired.waitFor(1, kHeldOffWindow);
    holder.unlock();
    seen.gotThrough = acquired.waitFor(1, kHandOverBound);
    if (!seen.gotThrough) {
        // The other thread can never be joined: end the test binary, failed,
        // rather than hang it.
        std::fprintf(stderr, "the second locker is still waiting after the first let go\n");
        std::abort();
    }
    other.join();
    return seen;
}

}  // namespace support
