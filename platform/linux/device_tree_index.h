#pragma once
// The device tree of one snapshot: the root, the root hubs (RootHubBefore), the USB
// devices below the hubs they hang on, and the storage units below their USB
// device. Nodes are numbered by a registry that outlives the snapshots, so a
// device keeps its node from one scan to the next. Storage units that hold
// the running system are left out; USB devices whose parent sysfs does not
// show are left out too (nothing could reach them).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/device_node_registry.h"
#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {

// The order of root hubs, in the tree and in the hub listing (and so of the
// station's port numbers): by their controller's sysfs folder, the PCI path,
// which stays from boot to boot; by bus number only within one controller,
// since bus numbers follow the order the controllers were probed in.
bool RootHubBefore(const UsbDevice& a, const UsbDevice& b);

struct TreeEntry {
    platform::DevNode parent = 0;
    std::vector<platform::DevNode> children;
    std::string instanceId;
    const UsbDevice* usb = nullptr;     // set for a USB device
    const StorageUnit* unit = nullptr;  // set for a storage unit
};

class DeviceTreeIndex {
  public:
    DeviceTreeIndex(std::shared_ptr<const SysfsSnapshot> snapshot, DeviceNodeRegistry& registry);

    const SysfsSnapshot& snapshot() const { return *snapshot_; }
    // nullptr for a node this snapshot does not hold.
    const TreeEntry* find(platform::DevNode node) const;
    // The node of a storage unit; 0 when the tree does not hold it.
    platform::DevNode nodeOfUnit(const StorageUnit& unit) const;
    // The storage units of a node and of every node below it.
    std::vector<StorageUnit> unitsBelow(platform::DevNode node) const;

  private:
    platform::DevNode add(platform::DevNode parent, NodeIdentity identity);
    void addUsbSubtree(platform::DevNode parent, const UsbDevice& device);

    std::shared_ptr<const SysfsSnapshot> snapshot_;
    DeviceNodeRegistry& registry_;
    std::map<platform::DevNode, TreeEntry> entries_;
};

}  // namespace linuxbackend
