#pragma once
// How a bridge answers the system's requests to remove it safely: something
// on the system may hold it for a number of requests (or for ever), and some
// bridges are let go only by an eject request. Thread-safe: removal threads
// of several ports ask at once, and a test may change the plan between runs.
#include <cstdint>
#include <limits>
#include <mutex>

namespace sim {

// The system's veto reasons the simulated world gives (PNP_VETO_TYPE).
inline constexpr std::uint32_t kVetoOutstandingOpen = 5;
inline constexpr std::uint32_t kVetoIllegalDeviceRequest = 8;

enum class RemovalRequest { QueryAndRemove, Eject };

class RemovalPlan {
  public:
    static constexpr std::uint32_t kEveryTime = std::numeric_limits<std::uint32_t>::max();

    RemovalPlan(std::uint32_t vetoes, bool ejectOnly);

    // vetoes: how many more requests of either kind are vetoed (kEveryTime:
    // all); ejectOnly: query-and-remove is always refused, an eject request
    // can remove the bridge.
    void set(std::uint32_t vetoes, bool ejectOnly);
    // Counts the request; the veto it meets, or 0 when it removes the bridge.
    std::uint32_t answer(RemovalRequest request);
    // Requests answered so far, of one kind.
    std::uint32_t requests(RemovalRequest request) const;

  private:
    mutable std::mutex lock_;
    std::uint32_t vetoesLeft_;
    bool ejectOnly_;
    std::uint32_t queryAndRemoves_ = 0;
    std::uint32_t ejects_ = 0;
};

}  // namespace sim
