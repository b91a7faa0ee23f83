#pragma once
// The process's table of bridge devices behind a lock of its own. The device
// refresh and the run fill it on the window thread while a worker that
// restarted its bridge enumerates into it again, so nobody reaches the table
// but through this lock: a writer rewrites it under the lock (the enumeration
// and whatever reads its result at once), a reader looks at it under the
// same lock, and neither meets a table half rewritten. The disk enumeration
// also takes the named mutex inside, which keeps other processes out; that
// lock is always the inner one.
//
// A call returns by value (auto): what a caller wants from the table it
// copies out inside the call, never a pointer into it.
#include <mutex>
#include <utility>

#include "records/bridge_device_record.h"

namespace bridge {

class SharedBridgeDevices {
  public:
    // change(records::BridgeDeviceTable&) with the lock held; its result.
    template <typename Change>
    auto Rewrite(Change&& change) {
        const std::lock_guard hold(lock_);
        return std::forward<Change>(change)(table_);
    }

    // look(const records::BridgeDeviceTable&) with the lock held; its result.
    template <typename Look>
    auto Read(Look&& look) const {
        const std::lock_guard hold(lock_);
        return std::forward<Look>(look)(std::as_const(table_));
    }

  private:
    mutable std::mutex lock_;
    records::BridgeDeviceTable table_{};
};

}  // namespace bridge
