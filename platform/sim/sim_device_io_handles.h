#pragma once
// The open handles of the simulated device I/O. A handle is a number no
// other open in the process gets. Each thread takes its numbers from a block
// of its own, and a block's handles live in one shard with its own lock, so
// workers opening, using and closing their own handles at once share no
// lock and no counter. Thread-safe.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/device_io.h"
#include "platform/sim/command_table.h"

namespace sim {

class SimBridge;

// What a handle was opened on.
struct OpenDevice {
    std::string path;
    SimBridge* bridge = nullptr;  // nullptr: the system disk or volume
    InterfaceKind kind = InterfaceKind::Disk;
    platform::StorageDeviceNumber number;
    std::optional<bool> volumeOnSlave;  // volumes: the drive the volume lives on
    char volumeLetter = 0;              // volumes: the letter it was opened by
};

class OpenHandles {
  public:
    // The number the next open on this thread gets; a handle once added.
    static platform::DeviceHandle Reserve();
    void add(platform::DeviceHandle handle, OpenDevice device);
    // nullptr when the handle is not open.
    std::shared_ptr<const OpenDevice> find(platform::DeviceHandle handle) const;
    // The device the handle was open on; nullptr when it was not open.
    std::shared_ptr<const OpenDevice> remove(platform::DeviceHandle handle);

    std::size_t size() const;
    std::uint64_t addedSoFar() const;

  private:
    static constexpr std::size_t kShards = 64;
    static constexpr std::size_t kCacheLine = 64;  // shards share no cache line

    struct alignas(kCacheLine) Shard {
        mutable std::mutex mutex;
        std::unordered_map<platform::DeviceHandle, std::shared_ptr<const OpenDevice>> devices;
        std::uint64_t added = 0;
    };
    Shard& shardOf(platform::DeviceHandle handle);
    const Shard& shardOf(platform::DeviceHandle handle) const;

    std::array<Shard, kShards> shards_;
};

}  // namespace sim
