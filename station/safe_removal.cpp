#include "station/safe_removal.h"

#include <system_error>

#include "platform/clock.h"
#include "platform/platform.h"

namespace station {
namespace {

bool Removed(const platform::RemovalOutcome& outcome) {
    return outcome.ok && outcome.vetoType == 0;
}

// One query-and-remove, with an eject request when it fails: the answer of
// the last call made.
platform::RemovalOutcome RemoveOnce(platform::DeviceTree& tree, platform::DevNode node) {
    const platform::RemovalOutcome outcome = tree.removeSubtree(node);
    return outcome.ok ? outcome : tree.requestEject(node);
}

}  // namespace

// The eject after a failed attempt is a last push whose answer nobody reads:
// a device it lets go is still tried for, and the refresh afterwards shows
// it gone.
NodeRemoval SafeRemoveNode(platform::DevNode node) {
    platform::DeviceTree& tree = platform::current().deviceTree();
    for (int attempt = 1; attempt <= kRemovalAttempts; ++attempt) {
        if (Removed(RemoveOnce(tree, node))) {
            return {true, attempt};
        }
        platform::SleepMs(kRemovalRetryMs);
        (void)tree.requestEject(node);
    }
    return {false, kRemovalAttempts};
}

SafeRemoval::SafeRemoval(const PortRecords& ports, std::int32_t wanted,
                         std::function<void()> onEnded)
    : onEnded_(std::move(onEnded)) {
    for (int port = 0; port < records::kStationPortCount && started_ < wanted; ++port) {
        const records::PortRecord& record = ports[static_cast<std::size_t>(port)];
        if (record.isBridge != 0) {
            nodes_[static_cast<std::size_t>(port)] = record.parentDevInst;
            Start(port);
        }
    }
}

SafeRemoval::~SafeRemoval() {
    Join();
}

// A thread the system refuses leaves its slot empty and is not waited for.
void SafeRemoval::Start(int port) {
    try {
        threads_[static_cast<std::size_t>(port)] = std::thread([this, port] { Run(port); });
        ++started_;
    } catch (const std::system_error&) {
    }
}

void SafeRemoval::Run(int port) {
    const NodeRemoval removal = SafeRemoveNode(nodes_[static_cast<std::size_t>(port)]);
    {
        std::lock_guard<std::mutex> hold(lock_);
        results_[static_cast<std::size_t>(port)] = removal;
        ++ended_;
    }
    if (onEnded_) {
        onEnded_();
    }
}

bool SafeRemoval::Ended() const {
    std::lock_guard<std::mutex> hold(lock_);
    return ended_ == started_;
}

void SafeRemoval::Join() {
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

std::optional<NodeRemoval> SafeRemoval::result(int port) const {
    std::lock_guard<std::mutex> hold(lock_);
    return results_.at(static_cast<std::size_t>(port));
}

}  // namespace station
