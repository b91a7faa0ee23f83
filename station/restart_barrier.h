#pragma once
// The restart barrier: how a port worker restarts its bridge and finds it
// again, and how the restarting ports of a run meet before they go on.
//
// A restarted bridge drops off the bus and comes back as a new device, and
// while it re-enumerates the system's device lists change under every other
// port. So each restart and each re-finding attempt is taken under
// PortResetLock, one port at a time, and a port that has found its device
// again (or given up) waits until no port of the run is between restart and
// re-finding any more.
//
// Time an attempt costs: one second before it, and one second for every
// bridge device it examined. None of these waits, nor the half second after
// the restart command, is taken while PortResetLock is held: a re-finding
// with twenty bridges attached would otherwise hold up every other restart
// and every system format for twenty seconds.
//
// The barrier wait itself is a wait on ResetBarrierChanged (run_locks.h),
// not a poll: the counters change only under PortResetLock, every change is
// notified, and a port leaves when ResetBarrierCount equals ActivePortCount.
#include <cstdint>
#include <functional>

#include "records/port_record.h"

namespace station {

inline constexpr std::uint32_t kAfterRestartMs = 500;
inline constexpr std::uint32_t kBeforeAttemptMs = 1000;
inline constexpr std::uint32_t kPerDeviceExaminedMs = 1000;

// Sends a restart to the bridge at path. Its result is never looked at: the
// re-finding decides whether the bridge came back.
using RestartCommand = std::function<void(const char* path)>;

// The vendor restart (FF 04 26).
void VendorRestart(const char* path);

// Restarts the bridge of PortRecords[portIndex] and waits until it is found
// again, for at most resetWait attempts (at least one, whatever resetWait
// says), then waits at the barrier. The record then points at the new device
// and its refound tells the outcome, which is also returned. A port that had
// not failed before fails (failed = true) exactly when its device is not back.
bool RunRestartBarrier(std::int32_t portIndex, std::int32_t resetWait,
                       const RestartCommand& restart, bool& failed);

// One re-finding attempt for a restarted device, from its place in the USB
// tree (record's hubPath, hubPortIndex, stationPort): reads that hub port,
// enumerates the bridge disks into bridge::BridgeDevices and looks for the
// disk of the USB device found there. When found, record takes the disk's
// path, the device's instance ID, the device nodes, and what the bridge now
// reports: chip type, capacity, firmware version and whether it has a flash
// firmware. refound = 1 when found with a recognised chip type, else 0.
// Returns the number of bridge disks enumerated (0 when the enumeration
// failed or the hub port is empty).
//
// Takes PortResetLock itself, twice: around the enumeration and around the
// identification; the second per device examined is waited between the two,
// without the lock. The caller must not hold it.
int RelocatePortDevice(records::PortRecord& record);

}  // namespace station
