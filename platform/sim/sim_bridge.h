#pragma once
// One emulated USB-to-ATA/ATAPI bridge: configuration EEPROM, 64 KB of
// bridge memory and registers, status word, SPI NOR flash, the drives behind
// it, a command log and a fault plan. Every command goes through the
// command table (command_table.h). Thread-safe: one lock per bridge, so
// twenty workers can drive twenty bridges at once.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_event_dispatcher.h"
#include "platform/device_io.h"
#include "platform/device_tree.h"
#include "platform/sim/bridge_state.h"
#include "platform/sim/command_log.h"
#include "platform/sim/command_table.h"
#include "platform/sim/removal_plan.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_faults.h"

namespace sim {

struct BridgeEnvironment {
    SimClock& clock;
    FlashTiming timing;
    std::uint32_t commandMs = 0;
    std::filesystem::path diskFolder;  // where the drives' image files go
    // Where the bridge posts the arrival and removal of its interfaces.
    platform::DeviceEventDispatcher* events = nullptr;
};

class SimBridge {
  public:
    SimBridge(BridgeSpec spec, BridgeEnvironment environment);
    SimBridge(const SimBridge&) = delete;
    SimBridge& operator=(const SimBridge&) = delete;

    const BridgeSpec& spec() const { return spec_; }
    const std::string& name() const { return spec_.name; }

    // Runs one pass-through request that came through the given interface.
    // volumeOnSlave: the request came through a volume, which lives on that
    // drive (see CommandContext).
    platform::CallOutcome execute(platform::ScsiPassThroughRequest& request, InterfaceKind via,
                                  const std::string& path,
                                  std::optional<bool> volumeOnSlave = std::nullopt);

    // One of the interfaces the bridge shows, by the path the system first
    // gave it; the world adds them as it builds itself.
    void addInterface(platform::InterfaceClass cls, std::string firstPath);

    // Presence. A vanished bridge refuses opens, fails commands on handles
    // still open, and leaves the interface, device and volume lists. Every
    // change posts the removal or arrival of each interface (its path as it
    // is then) and delivers the events on the calling thread once the
    // bridge's locks are let go; a change the bridge notices only when looked
    // at (a restart's end, a world file's timed unplug or plug) is raised by
    // whichever call looks first (World::pumpDeviceEvents looks at all).
    bool present() const;
    void vanish();
    // Vanishes once this many more commands have been answered.
    void vanishAfter(std::uint32_t commands);
    // Vanishes now and comes back after this much clock time (a restart),
    // the way its restart comeback says: as a new device (generation() one
    // higher), on another port (place()), as a bridge whose chip answers
    // name no chip type, or never.
    void vanishFor(std::uint32_t milliseconds);
    // Back at once, as the same device.
    void reappear();
    // Off the bus until plug(): restarts and reappear() do not bring it back.
    void unplug();
    // On the bus again as a new device (generation() one higher), as after
    // a restart; nothing happens to a bridge that is present.
    void plug();

    // The world file's RestartComeback, changed for the restarts still to come.
    void setRestartComeback(RestartComeback comeback);
    // How many times the bridge came back from a restart as a new device.
    std::uint32_t generation() const;
    // The hub port it is on now.
    UsbPlace place() const;

    FaultPlan& faults() { return faults_; }
    // How it answers safe removal (the world file's RemoveVetoes and
    // RemovedByEjectOnly at first).
    RemovalPlan& removal() { return removal_; }

    std::vector<CommandRecord> commandLog() const;
    void clearCommandLog();
    // Commands answered since the log was last cleared, also those it dropped.
    std::size_t commandCount() const;
    // Keeps only the newest records (a long benchmark); unlimited by default.
    void setCommandLogLimit(std::size_t records);

    // Locked access to the inside, for tests and later command families.
    void inspect(const std::function<void(BridgeState&)>& visit);

    // Shortcuts over inspect().
    std::array<std::uint8_t, kEepromBytes> eeprom() const;
    std::vector<std::uint8_t> memory(std::uint16_t address, std::size_t length) const;
    void setMemory(std::uint16_t address, std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> flash(std::uint32_t address, std::size_t length) const;
    std::uint16_t statusWord() const;
    // The IDs and serial it reports now (an identity block shows after a restart).
    UsbIdentity usbIdentity() const;
    void setStatusWord(std::uint16_t value);

  private:
    CommandRecord recordOf(const platform::ScsiPassThroughRequest& request,
                           const std::string& path) const;
    platform::CallOutcome run(platform::ScsiPassThroughRequest& request, InterfaceKind via,
                              std::optional<bool> volumeOnSlave,
                              const std::optional<FaultRule>& fault);
    bool answersInTime(const platform::ScsiPassThroughRequest& request,
                       const std::optional<FaultRule>& fault);
    void countCommand();
    // The presence changes, under presenceMutex_; they post events but do
    // not deliver them (the caller may hold the command lock).
    void goAway() const;
    void vanishQuietly();
    void vanishForQuietly(std::uint32_t milliseconds);
    void unplugNow() const;
    void plugNow() const;
    void raise(platform::DeviceChange change) const;
    void deliverEvents() const;
    // settle(), then look() under the presence lock; then the events delivered.
    void settled(const std::function<void()>& look) const;

    BridgeSpec spec_;
    BridgeEnvironment environment_;
    FaultPlan faults_;
    RemovalPlan removal_;
    mutable std::mutex mutex_;
    BridgeState state_;
    std::deque<CommandRecord> log_;
    std::size_t logLimit_ = SIZE_MAX;
    std::size_t commandCount_ = 0;
    std::optional<std::uint32_t> vanishCountdown_;  // guarded by mutex_

    // Brings a restarted bridge back once the clock passed returnAtMs_;
    // called with presenceMutex_ held by the presence queries of a bridge
    // that is gone. A present bridge answers them without the lock: every
    // open looks at every bridge's presence and path.
    void settle() const;

    // Apart from what each command writes: every open reads gone_ and
    // generation_ of every bridge.
    alignas(64) mutable std::mutex presenceMutex_;
    mutable std::atomic<bool> gone_{false};  // written under presenceMutex_
    mutable std::optional<std::uint64_t> returnAtMs_;
    // Unplugged: gone until plugged back. The world file's timed unplug
    // and plug; unplugDue_ keeps present() off its lock-free way until the
    // unplug time has been noticed.
    mutable bool unplugged_ = false;
    mutable std::optional<std::uint64_t> unplugAtMs_;
    mutable std::optional<std::uint64_t> plugAtMs_;
    mutable std::atomic<bool> unplugDue_{false};
    std::vector<std::pair<platform::InterfaceClass, std::string>> interfaces_;
    RestartComeback comeback_;
    mutable std::atomic<std::uint32_t> generation_{0};  // written under presenceMutex_
    mutable UsbPlace place_;
    // Set by an unrecognised comeback; the handlers see it as BridgeState::unrecognised.
    mutable std::atomic<bool> unrecognised_{false};
};

}  // namespace sim
