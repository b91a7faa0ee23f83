#pragma once
// A live simulated world: the hub tree, the bridges on its ports with the
// disk and optical-drive interfaces they show, the volumes with drive
// letters, the system disk, and the device tree the system would report.
// Built once from a WorldSpec; what changes afterwards is the bridges' state
// and presence. Lookups are thread-safe.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/device_event_dispatcher.h"
#include "platform/device_io.h"
#include "platform/device_tree.h"
#include "platform/sim/formatter_plan.h"
#include "platform/sim/sim_bridge.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_system_dialogs.h"
#include "platform/sim/volume_locks.h"
#include "platform/sim/world_spec.h"

namespace sim {

struct InterfaceEntry {
    // The path the system first gave it; a bridge's restarts change it
    // (World::pathOf gives the one it has now).
    std::string firstPath;
    platform::InterfaceClass cls = platform::InterfaceClass::Disk;
    SimBridge* bridge = nullptr;  // nullptr: the system disk, or a hub
    InterfaceKind kind = InterfaceKind::Disk;
    platform::StorageDeviceNumber number;
    std::size_t hub = 0;  // UsbHub interfaces: index into hubs()
};

struct VolumeEntry {
    char letter = 0;
    SimBridge* bridge = nullptr;  // nullptr: the system volume
    bool onSlave = false;
    InterfaceKind kind = InterfaceKind::Disk;
    platform::StorageDeviceNumber number;
};

struct TreeNode {
    std::string instanceId;
    std::string driverKey;
    std::string description;
    platform::DevNode parent = 0;
    std::vector<platform::DevNode> children;
    SimBridge* owner = nullptr;  // the node is present only while its bridge is
    // A bridge's storage node: its instance ID changes with each restart
    // (World::instanceIdOf gives the one it has now).
    bool reenumerates = false;
};

// What sits on one port of a hub.
struct PortEntry {
    enum class Kind { Empty, Hub, Bridge } kind = Kind::Empty;
    std::size_t index = 0;  // into hubs() or bridges()
};

struct HubEntry {
    HubSpec spec;
    int depth = 0;  // 0 for a root hub
    platform::DevNode node = 0;
    std::string interfacePath;
    std::vector<PortEntry> ports;  // ports[i] is port i + 1
};

class PartitionVolumes;

class World {
  public:
    World(WorldSpec spec, SimClock& clock);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const WorldSpec& spec() const { return spec_; }
    SimClock& clock() { return clock_; }
    const std::filesystem::path& diskFolder() const { return diskFolder_; }

    std::size_t bridgeCount() const { return bridges_.size(); }
    SimBridge& bridgeAt(std::size_t index) { return *bridges_.at(index); }
    // nullptr when the world has no bridge of that name.
    SimBridge* findBridge(const std::string& name);
    // Aborts with a message when there is no such bridge: a test's typo.
    SimBridge& bridge(const std::string& name);

    const std::vector<HubEntry>& hubs() const { return hubs_; }

    // A test's hand on the cable: unplugged, the bridge answers nothing and
    // stays gone until plugged back, which makes it a new device (as a
    // restart does). Aborts on an unknown name, as bridge() does.
    void unplug(const std::string& name);
    void plug(const std::string& name);

    // The arrival and removal of the bridges' interfaces. The world raises
    // them as it notices each change, on the thread whose call noticed it;
    // the clock is virtual, so a restart's end or a timed unplug or plug may
    // pass unseen: pumpDeviceEvents() (a window's timer through
    // deviceEvents().poll(), a test) looks at every bridge, raising what is
    // due, and delivers what is pending.
    platform::DeviceEvents& deviceEvents() { return deviceEvents_; }
    void pumpDeviceEvents();

    // Present interfaces of a class, in the system's order.
    std::vector<const InterfaceEntry*> interfaces(platform::InterfaceClass cls) const;
    // The present interface with this path (letter case ignored), or nullptr.
    const InterfaceEntry* findInterface(const std::string& path) const;
    // The interface path of a bridge's disk (or optical drive), as it is
    // now; empty if none.
    std::string interfacePathOf(const std::string& bridgeName, InterfaceKind kind) const;
    // The entry's path now: a bridge that came back from a restart is a new
    // device with a new path (device_names.h, Reenumerated).
    std::string pathOf(const InterfaceEntry& entry) const;

    // Present volumes, the system volume included, in letter order.
    std::vector<const VolumeEntry*> volumes() const;
    const VolumeEntry* findVolume(char letter) const;
    bool isRemoteDrive(char letter) const;
    // False while a letter with windows (WorldSpec::driveLetterWindows) is
    // outside all of them, counted in drive-mask reads so far.
    bool letterPresent(char letter) const;
    // Counts one read of the drive mask, then runs the hook, if any, with the
    // number of reads so far. The volume service calls it once per mask.
    void countDriveMaskRead();
    std::uint32_t driveMaskReads() const { return maskReads_.load(); }
    // A test's look into the moments the station reads the mask (the middle
    // of a drive-letter pass); the hook runs on the reading thread.
    void onDriveMaskRead(std::function<void(std::uint32_t reads)> hook);

    // The volumes partition tables give the bridge drives, and what every
    // volume holds (partition_volumes.h).
    PartitionVolumes& partitionVolumes() const { return *partitionVolumes_; }
    // Who holds which volume (volume_locks.h), and how the system formatter
    // and label changes behave (formatter_plan.h).
    VolumeLocks& volumeLocks() { return volumeLocks_; }
    FormatterPlan& formatterPlan() { return formatterPlan_; }
    // The dialogs the system shows, such as the one after a format.
    SystemDialogs& systemDialogs() { return systemDialogs_; }

    // The device tree. Node n is nodes()[n - 1]; node 1 is the root.
    const std::vector<TreeNode>& nodes() const { return nodes_; }
    bool nodePresent(platform::DevNode node) const;
    // The node's instance ID now (a storage node's changes with each restart).
    std::string instanceIdOf(platform::DevNode node) const;
    // What is on port (1-based) of hubs()[hub] now: a bridge comes back from
    // a restart on the port its comeback names.
    PortEntry portAt(std::size_t hub, std::uint32_t port) const;
    // The USB device node of the bridge at bridgeAt(index); 0 if none.
    platform::DevNode usbNodeOf(std::size_t index) const;

  private:
    friend class WorldBuilder;

    WorldSpec spec_;
    SimClock& clock_;
    std::filesystem::path diskFolder_;
    bool ownsDiskFolder_ = false;
    platform::DeviceEventDispatcher deviceEvents_;  // before the bridges that post to it
    std::vector<std::unique_ptr<SimBridge>> bridges_;
    std::vector<HubEntry> hubs_;
    std::vector<InterfaceEntry> interfaces_;
    // Folded first path -> index into interfaces_ (findInterface).
    mutable std::once_flag pathIndexBuilt_;
    mutable std::unordered_map<std::string, std::size_t> pathIndex_;
    std::vector<VolumeEntry> volumes_;
    std::vector<TreeNode> nodes_;
    std::vector<platform::DevNode> usbNodes_;  // per bridge
    std::atomic<std::uint32_t> maskReads_{0};
    mutable std::mutex hookMutex_;
    std::function<void(std::uint32_t)> maskReadHook_;
    std::unique_ptr<PartitionVolumes> partitionVolumes_;
    VolumeLocks volumeLocks_;
    FormatterPlan formatterPlan_{spec_.formatter};
    SystemDialogs systemDialogs_{spec_.osVersion};
};

}  // namespace sim
