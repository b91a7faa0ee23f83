/*
 * Hands out process-wide handle numbers and keeps the record of each open handle in one of the
 * shards. The block a number came from picks its shard, so adding, finding and removing one handle
 * meet at the same mutex. Records are shared and constant, so one returned by a lookup stays
 * usable after its handle is removed.
 */
#include "platform/sim/sim_device_io_handles.h"

#include <atomic>

namespace sim {
namespace {

using platform::DeviceHandle;

constexpr DeviceHandle kBlockHandles = 1024;

// Consecutive blocks go to consecutive threads, and so to different shards.
std::uint64_t BlockOf(DeviceHandle handle) {
    return static_cast<std::uint64_t>(handle / kBlockHandles);
}

}  // namespace

OpenHandles::Shard& OpenHandles::shardOf(DeviceHandle handle) {
    // Handles 1024 to 2047 are block 1 and live in shard 1; block 65 lands there too, as 65 % 64
    // is 1.
    return shards_[BlockOf(handle) % kShards];
}

const OpenHandles::Shard& OpenHandles::shardOf(DeviceHandle handle) const {
    return shards_[BlockOf(handle) % kShards];
}

DeviceHandle OpenHandles::Reserve() {
    // Counting from 1 makes 1024 the first handle, which lets find and remove reject zero and
    // negative values outright.
    static std::atomic<DeviceHandle> nextBlock{1};
    thread_local DeviceHandle next = 0;
    thread_local DeviceHandle end = 0;
    // Equal both on a thread's first call, when both are 0, and when its block is used up. Relaxed
    // order is enough because only the uniqueness of the block number matters.
    if (next == end) {
        next = nextBlock.fetch_add(1, std::memory_order_relaxed) * kBlockHandles;
        end = next + kBlockHandles;
    }
    return next++;
}

void OpenHandles::add(DeviceHandle handle, OpenDevice device) {
    // Built before the lock is taken, so the allocation does not happen under the mutex.
    auto shared = std::make_shared<const OpenDevice>(std::move(device));
    Shard& shard = shardOf(handle);
    std::lock_guard lock(shard.mutex);
    shard.devices.emplace(handle, std::move(shared));
    ++shard.added;
}

std::shared_ptr<const OpenDevice> OpenHandles::find(DeviceHandle handle) const {
    if (handle <= 0) {
        return nullptr;
    }
    const Shard& shard = shardOf(handle);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.devices.find(handle);
    return found != shard.devices.end() ? found->second : nullptr;
}

std::shared_ptr<const OpenDevice> OpenHandles::remove(DeviceHandle handle) {
    if (handle <= 0) {
        return nullptr;
    }
    Shard& shard = shardOf(handle);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.devices.find(handle);
    if (found == shard.devices.end()) {
        return nullptr;
    }
    auto device = std::move(found->second);
    shard.devices.erase(found);
    return device;
}

std::uint64_t OpenHandles::addedSoFar() const {
    std::uint64_t count = 0;
    // Shards are locked one after another, so the sum is no snapshot while other threads open
    // handles.
    for (const auto& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        count += shard.added;
    }
    return count;
}

std::size_t OpenHandles::size() const {
    std::size_t count = 0;
    for (const auto& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        count += shard.devices.size();
    }
    return count;
}

}  // namespace sim
