#pragma once
// The disk services of the simulated world as a test sees them: a log of
// every call (when, on which bridge, at which offset, how it ended) and a
// plan of calls that fail on purpose.
//
//   io.diskFaults().add(sim::DiskFault::On(sim::DiskService::WriteAt).forTimes(5));
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_codes.h"

namespace sim {

enum class DiskService {
    Geometry,
    GetLayout,
    SetLayout,
    SetLayoutLegacy,
    CreateDisk,
    UpdateProperties,
    PartitionInfo,
    ReadAt,
    WriteAt,
    // The volume services (sim_volume_services.cpp).
    SetPartitionType,
    LockVolume,
    DismountVolume,
    UnlockVolume,
};

struct DiskCall {
    DiskService service = DiskService::Geometry;
    std::string bridge;  // empty: not a bridge's disk
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint64_t atMs = 0;  // the world's clock when the call came
    bool ok = false;
    platform::ErrorCode error = platform::kErrorNone;
};

struct DiskFault {
    DiskService service = DiskService::WriteAt;
    std::string bridge;                     // empty: any bridge
    std::optional<std::uint64_t> atOffset;  // readAt / writeAt: only at this offset
    std::uint32_t nthTime = 1;              // 1-based, counted over matching calls
    std::uint32_t times = 1;                // from the nth on; 0: all
    platform::ErrorCode error = platform::kErrorIoDevice;

    static DiskFault On(DiskService service);
    DiskFault& onBridge(std::string name);
    DiskFault& at(std::uint64_t offset);
    DiskFault& nth(std::uint32_t n);
    DiskFault& forTimes(std::uint32_t count);
    DiskFault& always();
    DiskFault& withError(platform::ErrorCode code);

    bool matches(const DiskCall& call) const;
};

// Thread-safe.
class DiskFaultPlan {
  public:
    void add(DiskFault fault);
    void clear();
    // Counts the call against every fault; the error of the first that strikes.
    std::optional<platform::ErrorCode> strike(const DiskCall& call);

  private:
    struct Entry {
        DiskFault fault;
        std::uint32_t seen = 0;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Thread-safe.
class DiskCallLog {
  public:
    void add(DiskCall call);
    std::vector<DiskCall> calls() const;
    // Only the calls of one service.
    std::vector<DiskCall> calls(DiskService service) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<DiskCall> calls_;
};

}  // namespace sim
