#pragma once
// What the station knows about each of its 20 USB sockets, and the small
// types around it: the state of one production step, the failed identity
// checks, and what a port worker is given.
//
// Workers write their own port's record while the UI thread reads all of
// them, so the records live in PortRecordTable: each behind its own lock,
// written through Update and read as a Snapshot (a copy taken under the
// lock). Only yieldResult is touched outside the lock, by one atomic
// exchange, so each finished port is counted exactly once.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/device_tree.h"
#include "platform/usb_hubs.h"
#include "records/bridge_device_record.h"
#include "records/production_settings.h"

namespace records {

inline constexpr std::int32_t kStationPortCount = 20;

// Station port n (1 to 20) has record n - 1. Anything else has no record.
constexpr std::optional<std::int32_t> PortIndexOfStationPort(std::int32_t stationPort) {
    if (stationPort < 1 || stationPort > kStationPortCount) {
        return std::nullopt;
    }
    return stationPort - 1;
}

constexpr bool IsPortIndex(std::int32_t index) {
    return index >= 0 && index < kStationPortCount;
}

enum class StepState : std::int32_t {
    Fail = -1,
    NotRun = 0,  // not enabled, or not for this chip type
    Pass = 1,
    Running = 2,
    NotApplicable = 3,  // skipped: an earlier step of the port failed
    Unmatched = 4,      // the step worked but a measured value lay out of range
};

// Texts of a state in the port list and in the production log; empty for a
// value outside the six states.
std::string_view StepStateListText(StepState state);
std::string_view StepStateLogText(StepState state);

// Identity checks that failed. 0x40 and the bits above 0x80 are never set.
using VerifyMask = std::uint32_t;
inline constexpr VerifyMask kVerifyVidPid = 0x01;
inline constexpr VerifyMask kVerifyManufacturer = 0x02;
inline constexpr VerifyMask kVerifyProduct = 0x04;
inline constexpr VerifyMask kVerifyDiskName = 0x08;  // INQUIRY vendor and product
inline constexpr VerifyMask kVerifyVolumeLabel = 0x10;
inline constexpr VerifyMask kVerifyNoDriveLetter = 0x20;
inline constexpr VerifyMask kVerifyDriveFirmware = 0x80;

// A 32-bit field that one thread exchanges while another holds the record's
// lock. Copying it reads it atomically, so a snapshot never races the
// exchange.
class AtomicInt32 {
  public:
    constexpr AtomicInt32(std::int32_t value = 0) noexcept : value_(value) {}
    AtomicInt32(const AtomicInt32& other) noexcept : value_(other.load()) {}
    AtomicInt32& operator=(const AtomicInt32& other) noexcept {
        value_.store(other.load());
        return *this;
    }
    AtomicInt32& operator=(std::int32_t value) noexcept {
        value_.store(value);
        return *this;
    }
    operator std::int32_t() const noexcept { return load(); }

    std::int32_t load() const noexcept { return value_.load(); }
    std::int32_t exchange(std::int32_t value) noexcept { return value_.exchange(value); }

  private:
    std::atomic<std::int32_t> value_;
};

struct PortRecord {
    std::int32_t inUse = 0;         // the topology scan placed a USB device here
    std::int32_t isBridge = 0;      // a recognised bridge (chipType not 0): it takes part in runs
    std::int32_t stationPort = 0;   // 1 to 20
    std::int32_t hubPortIndex = 0;  // 1-based port on its hub
    std::int32_t usb3Link = 0;
    std::uint8_t chipType = 0;   // 0: no recognised bridge
    std::uint8_t flashType = 0;  // maker code of the SPI flash
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    char manufacturer[80] = {};
    char serial[80] = {};
    char product[80] = {};
    char programmedSerial[80] = {};
    char firmwareVersion[18] = {};
    std::int32_t hasFirmware = 0;  // 0: the bridge runs its ROM code ("InCode")
    platform::HubHandle hubHandle = platform::kInvalidHub;  // only during the scan
    char driverKeyName[80] = {};
    // Compared whole with a bridge disk's USB device ID, so it holds as much.
    char deviceInstanceId[kUsbDeviceIdChars] = {};
    // Copied from an interface path, so it holds a whole one.
    char devicePath[kInterfacePathChars] = {};
    char hubPath[260] = {};
    char driveLetter = 0;  // 0: none known
    std::int32_t capacityMB = 0;
    std::int64_t freeBytes = 0;
    std::int32_t hasDriveLetter = 0;
    std::int32_t formatOk = 0;
    StepState partitionState = StepState::NotRun;
    StepState formatState = StepState::NotRun;
    StepState rwState = StepState::NotRun;
    StepState eepromState = StepState::NotRun;
    StepState firmwareState = StepState::NotRun;  // also the erase-flash step
    StepState swCopyState = StepState::NotRun;
    StepState firmwareCheckState = StepState::NotRun;
    StepState folderCompareState = StepState::NotRun;
    StepState verifyState = StepState::NotRun;
    VerifyMask verifyMask = 0;
    StepState usb3State = StepState::NotRun;
    float readSpeed = 0.0f;  // MB/s times PerfShift
    float writeSpeed = 0.0f;
    std::int32_t result = 0;  // -1 fail, 0 not run, 1 pass
    // The result still to be counted into the yield counters; taken with
    // PortRecordTable::TakeYieldResult.
    AtomicInt32 yieldResult = 0;
    std::int32_t progress = 0;  // percent
    std::int32_t refound = 0;   // a restarted bridge was found again
    platform::DevNode devInst = 0;
    platform::DevNode parentDevInst = 0;  // the node safe removal removes
    std::int32_t isUasp = 0;
};

class PortRecordTable {
  public:
    PortRecordTable() = default;
    PortRecordTable(const PortRecordTable&) = delete;
    PortRecordTable& operator=(const PortRecordTable&) = delete;

    // A copy of record `index` taken under its lock; nullopt for an index
    // outside 0 to 19.
    std::optional<PortRecord> Snapshot(std::int32_t index) const;
    std::array<PortRecord, kStationPortCount> SnapshotAll() const;

    // Runs change(PortRecord&) under the record's lock; false, without
    // running it, for an index outside 0 to 19. The change must not call
    // back into the table.
    template <typename Change>
    bool Update(std::int32_t index, Change&& change) {
        if (!IsPortIndex(index)) {
            return false;
        }
        Slot& slot = slots_[static_cast<std::size_t>(index)];
        std::lock_guard<std::mutex> guard(slot.lock);
        std::forward<Change>(change)(slot.record);
        return true;
    }

    // The port's yieldResult, set back to 0 in the same atomic step; 0 for an
    // index outside 0 to 19.
    std::int32_t TakeYieldResult(std::int32_t index);

    // Every record back to its zero state (the start of each scan).
    void ClearAll();

  private:
    struct Slot {
        mutable std::mutex lock;
        PortRecord record;
    };
    std::array<Slot, kStationPortCount> slots_;
};

// The station's records; entry i belongs to station port i + 1.
extern PortRecordTable PortRecords;

// The station port (1 to 20) of the port tree's selected node; 0 until one
// has been selected. Kept across rescans: whoever reads it checks the
// record's isBridge. Read and written by the window thread only.
inline std::atomic<std::int32_t> SelectedPort{0};

// ---------------------------------------------------------------------------
// What one port worker receives.

// Target of WM_PORT_STATUS: "some record changed, redraw the list". The
// window layer queues the redraw onto its own thread; tests count the posts.
class PortStatusTarget {
  public:
    virtual void PostPortStatus() = 0;

  protected:
    ~PortStatusTarget() = default;
};

// The worker reaches the window through the run's RunHost, never through
// its job.
struct PortJob {
    PortStatusTarget* windowHandle = nullptr;
    std::int32_t portIndex = 0;   // 0 to 19
    ProductionSettings settings;  // the worker's own copy, taken at its start
};

}  // namespace records
