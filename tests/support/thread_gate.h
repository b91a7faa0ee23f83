#pragma once
// A count that threads of a test raise and wait on, so that a test orders
// its threads by what happened rather than by sleeping.
//
//   support::Count restarted;
//   ... restarted.add();                 // on one thread
//   restarted.waitFor(2);                // on another: both have restarted
//   EXPECT_FALSE(entered.waitFor(1, kHeldOff));  // a bounded try
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace support {

// How long a test gives a thread to do what only a fault would let it do (get
// through a held lock): a fault shows at once, well inside this, and a
// correct lock is only ever waited on this long.
inline constexpr std::chrono::milliseconds kHeldOffWindow{100};
// Far longer than any hand-over between threads takes, even under a
// sanitizer: a wait this long means the other thread is stuck.
inline constexpr std::chrono::seconds kHandOverBound{60};

class Count {
  public:
    void add() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    int value() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return count_;
    }
    // Blocks until the count is at least n.
    void waitFor(int n) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&] { return count_ >= n; });
    }
    // The same for at most the time given; false when the count stayed below n.
    template <typename Rep, typename Period>
    bool waitFor(int n, std::chrono::duration<Rep, Period> bound) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, bound, [&] { return count_ >= n; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

}  // namespace support
