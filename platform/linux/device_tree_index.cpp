/*
 * Builds the node tree of one snapshot in the constructor and answers lookups from it afterwards.
 * Each root hub is walked depth first: a device is entered, then its USB children, then its
 * storage units, and the children lists keep that order. Entries point into the snapshot, which
 * the shared pointer keeps alive; the registry is held by reference and must outlive the index.
 */
#include "platform/linux/device_tree_index.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "platform/linux/linux_device_names.h"

namespace linuxbackend {

using platform::DevNode;

namespace {

std::vector<const UsbDevice*> RootHubsInOrder(const SysfsSnapshot& snapshot) {
    std::vector<const UsbDevice*> roots;
    for (const auto& device : snapshot.usb) {
        if (device.isRootHub()) {
            roots.push_back(&device);
        }
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const UsbDevice* a, const UsbDevice* b) { return RootHubBefore(*a, *b); });
    return roots;
}

}  // namespace

bool RootHubBefore(const UsbDevice& a, const UsbDevice& b) {
    // A folder a/usb3 goes before b/usb1 because a precedes b. Within one controller the number
    // decides, so bus 3 precedes bus 10, which comparing the names as text would reverse.
    const std::filesystem::path controllerA = std::filesystem::path(a.folder).parent_path();
    const std::filesystem::path controllerB = std::filesystem::path(b.folder).parent_path();
    return std::tie(controllerA, a.busNumber) < std::tie(controllerB, b.busNumber);
}

DeviceTreeIndex::DeviceTreeIndex(std::shared_ptr<const SysfsSnapshot> snapshot,
                                 DeviceNodeRegistry& registry)
    : snapshot_(std::move(snapshot)), registry_(registry) {
    entries_[kRootNode] = TreeEntry{};
    for (const UsbDevice* root : RootHubsInOrder(*snapshot_)) {
        addUsbSubtree(kRootNode, *root);
    }
}

DevNode DeviceTreeIndex::add(DevNode parent, NodeIdentity identity) {
    // Registry numbers start at 2, which leaves 0 free to mean that nothing was added.
    const DevNode node = registry_.nodeOf(identity);
    // A name sysfs shows twice gets one node; the first place keeps it.
    const auto [entry, made] = entries_.try_emplace(node);
    if (!made) {
        return 0;
    }
    entry->second.parent = parent;
    // The registry has stored its own copy of the identity by now, so the string can be moved out.
    entry->second.instanceId = std::move(identity.instanceId);
    entries_[parent].children.push_back(node);
    return node;
}

void DeviceTreeIndex::addUsbSubtree(DevNode parent, const UsbDevice& device) {
    const DevNode node = add(parent, {device.name, UsbInstanceId(device, *snapshot_),
                                      device.busNumber, device.deviceNumber});
    // This identity already has its place in the tree, so its children are not attached again.
    if (node == 0) {
        return;
    }
    entries_[node].usb = &device;
    for (const auto& child : snapshot_->usb) {
        if (!child.isRootHub() && child.parent == device.name) {
            addUsbSubtree(node, child);
        }
    }
    for (const auto& unit : snapshot_->storage) {
        if (!unit.system && unit.usbDevice == device.name) {
            if (const DevNode unitNode =
                    add(node, {unit.hctl(), StorageInstanceId(unit, *snapshot_)})) {
                entries_[unitNode].unit = &unit;
            }
        }
    }
}

// Entries no longer change once the constructor is done, so the pointer holds for as long as the
// index lives.
const TreeEntry* DeviceTreeIndex::find(DevNode node) const {
    const auto found = entries_.find(node);
    return found != entries_.end() ? &found->second : nullptr;
}

// Compares addresses, not contents: the unit must be an element of this index's own snapshot. An
// equal copy, such as one from unitsBelow, gives 0.
DevNode DeviceTreeIndex::nodeOfUnit(const StorageUnit& unit) const {
    for (const auto& [node, entry] : entries_) {
        if (entry.unit == &unit) {
            return node;
        }
    }
    return 0;
}

std::vector<StorageUnit> DeviceTreeIndex::unitsBelow(DevNode node) const {
    std::vector<StorageUnit> units;
    const TreeEntry* entry = find(node);
    if (entry == nullptr) {
        return units;
    }
    // The node's own unit comes first, then those of its children in tree order. An unknown node
    // gives an empty list.
    if (entry->unit != nullptr) {
        units.push_back(*entry->unit);
    }
    for (const DevNode child : entry->children) {
        auto below = unitsBelow(child);
        units.insert(units.end(), below.begin(), below.end());
    }
    return units;
}

}  // namespace linuxbackend
