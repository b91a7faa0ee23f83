#pragma once
// Safe removal of the recognised bridges: for each port the system is asked
// to remove the bridge's USB device node, which takes its disk and volumes
// with it. A device that is held gets a few more tries, half a second
// apart; what stays attached the next device refresh shows.
//
// All ports are removed at once, one thread per port, so twenty held
// devices cost the time of one. The caller waits for SafeRemoval::Ended()
// without blocking its own thread: each thread, as it ends, calls the
// wake-up it was given.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/device_tree.h"
#include "records/port_record.h"

namespace station {

inline constexpr int kRemovalAttempts = 5;
inline constexpr std::uint32_t kRemovalRetryMs = 500;

struct NodeRemoval {
    bool removed = false;  // a request of the last attempt removed it
    int attempts = 0;
};

// Up to kRemovalAttempts attempts, each a query-and-remove with an eject
// request when that fails; after a failed one a wait and one more eject.
NodeRemoval SafeRemoveNode(platform::DevNode node);

using PortRecords = std::array<records::PortRecord, records::kStationPortCount>;

class SafeRemoval {
  public:
    // Starts the threads, in port order, for the ports with a recognised
    // bridge, at most `wanted` of them. onEnded runs on each thread as it
    // ends (after Ended() may already say so).
    SafeRemoval(const PortRecords& ports, std::int32_t wanted, std::function<void()> onEnded);
    // Joins what is still running.
    ~SafeRemoval();
    SafeRemoval(const SafeRemoval&) = delete;
    SafeRemoval& operator=(const SafeRemoval&) = delete;

    int startedCount() const { return started_; }
    // True when every thread that was started has ended.
    bool Ended() const;
    void Join();
    // What a port's thread came to; nullopt for a port without one, or
    // while it runs.
    std::optional<NodeRemoval> result(int port) const;

  private:
    void Start(int port);
    void Run(int port);

    // Read-only once the threads run: each reads its own port's entry.
    std::array<platform::DevNode, records::kStationPortCount> nodes_{};
    std::array<std::thread, records::kStationPortCount> threads_;
    std::function<void()> onEnded_;
    int started_ = 0;
    mutable std::mutex lock_;
    int ended_ = 0;  // guarded by lock_
    std::array<std::optional<NodeRemoval>, records::kStationPortCount> results_;  // lock_
};

}  // namespace station
