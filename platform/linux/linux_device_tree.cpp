/*
 * Answers device tree queries from an index built over one sysfs snapshot. Listings by class,
 * removals and ejects call view_.rescan() first, while the walking queries take view_.latest().
 * Except for listInterfaces, which needs the snapshot alone, and root(), they get their index
 * through indexOf, which caches the last one built. Node numbers mean something only to that index
 * and registry_, and 0 stands for no node. Each query holds its own shared_ptr to the index, so a
 * rescan on another thread cannot free the entries it is reading.
 */
#include "platform/linux/linux_device_tree.h"

#include <algorithm>

#include "platform/linux/linux_device_names.h"
#include "platform/linux/usb_hub_pairing.h"

namespace linuxbackend {

using platform::DevNode;

namespace {

constexpr std::string_view kDiskClassGuid = "{4d36e967-e325-11ce-bfc1-08002be10318}";
constexpr std::string_view kCdromClassGuid = "{4d36e965-e325-11ce-bfc1-08002be10318}";
constexpr std::string_view kRootInstanceId = "HTREE\\ROOT\\0";

// A unit the station may open: not the system's, and with a node to open.
bool IsOffered(const StorageUnit& unit) {
    return !unit.system && (!unit.blockName.empty() || !unit.genericName.empty());
}

// Both listings filter through this test, so a system unit, or one without a node to open, shows
// up in neither.
bool IsOfClass(const StorageUnit& unit, bool cdrom) {
    return IsOffered(unit) && unit.cdrom == cdrom;
}

std::vector<std::string> StoragePaths(const SysfsSnapshot& snapshot, bool cdrom) {
    std::vector<std::string> paths;
    for (const auto& unit : snapshot.storage) {
        if (IsOfClass(unit, cdrom)) {
            paths.push_back(StorageInterfacePath(unit, snapshot));
        }
    }
    return paths;
}

// Root hubs first, as the tree orders them; then the others.
std::vector<std::string> HubPaths(const SysfsSnapshot& snapshot) {
    std::vector<const UsbDevice*> hubs;
    // The sort and the path building below dereference these pointers, so each name LogicalHubs
    // gives has to be found in this same snapshot.
    for (const auto& hub : LogicalHubs(snapshot)) {
        hubs.push_back(snapshot.findUsb(hub.name));
    }
    // Two hubs that are not root hubs compare as equal both ways, and the stable sort then keeps
    // them in LogicalHubs order. With root A before root B, the input X, B, Y, A comes out as A,
    // B, X, Y.
    std::stable_sort(hubs.begin(), hubs.end(), [](const UsbDevice* a, const UsbDevice* b) {
        if (a->isRootHub() != b->isRootHub()) {
            return a->isRootHub();
        }
        return a->isRootHub() && RootHubBefore(*a, *b);
    });
    std::vector<std::string> paths;
    for (const UsbDevice* hub : hubs) {
        paths.push_back(HubInterfacePath(*hub, snapshot));
    }
    return paths;
}

std::string StorageDriverKey(const StorageUnit& unit) {
    std::string hctl = unit.hctl();
    std::replace(hctl.begin(), hctl.end(), ':', '.');
    return std::string(unit.cdrom ? kCdromClassGuid : kDiskClassGuid) + "\\LNX&" + hctl;
}

std::optional<std::string> DriverOf(const TreeEntry& entry) {
    if (entry.usb != nullptr) {
        return UsbDriverKey(*entry.usb);
    }
    return entry.unit != nullptr ? std::optional(StorageDriverKey(*entry.unit)) : std::nullopt;
}

// An empty product string counts as missing. The root hub test has to come before isHub(), or a
// root hub that also counts as a hub would get the generic name.
std::string UsbDescription(const UsbDevice& device) {
    if (device.product && !device.product->empty()) {
        return *device.product;
    }
    if (device.isRootHub()) {
        return "USB Root Hub";
    }
    return device.isHub() ? "Generic USB Hub" : "USB Device";
}

std::optional<std::string> DescriptionOf(const TreeEntry& entry) {
    if (entry.usb != nullptr) {
        return UsbDescription(*entry.usb);
    }
    if (entry.unit == nullptr) {
        return std::nullopt;
    }
    if (!entry.unit->model.empty()) {
        return entry.unit->model;
    }
    return entry.unit->cdrom ? "CD-ROM Drive" : "Disk drive";
}

}  // namespace

LinuxDeviceTree::LinuxDeviceTree(SysfsView& view, UsbDeviceRemover remover, DebugLine debugLine)
    : view_(view), remover_(std::move(remover)), debugLine_(std::move(debugLine)) {}

// Snapshots are compared by address, not by content, so a new snapshot object means a new index
// even when no device changed. The lock covers registry_ as well as index_, because building an
// index uses both. Threads that arrive with different snapshots each get the index of their own;
// the last one stays cached.
std::shared_ptr<const DeviceTreeIndex> LinuxDeviceTree::indexOf(
    std::shared_ptr<const SysfsSnapshot> snapshot) {
    const std::lock_guard lock(mutex_);
    if (!index_ || &index_->snapshot() != snapshot.get()) {
        index_ = std::make_shared<const DeviceTreeIndex>(std::move(snapshot), registry_);
    }
    return index_;
}

std::shared_ptr<const DeviceTreeIndex> LinuxDeviceTree::latest() {
    return indexOf(view_.latest());
}

std::optional<std::vector<std::string>> LinuxDeviceTree::listInterfaces(
    platform::InterfaceClass cls) {
    // Only the snapshot is needed here; the index for it is built when the first node query asks.
    // An empty list means the scan found nothing of the class, while nullopt means the class is
    // not one of these three.
    const auto snapshot = view_.rescan();
    switch (cls) {
        case platform::InterfaceClass::Disk:
            return StoragePaths(*snapshot, false);
        case platform::InterfaceClass::Cdrom:
            return StoragePaths(*snapshot, true);
        case platform::InterfaceClass::UsbHub:
            return HubPaths(*snapshot);
    }
    return std::nullopt;
}

std::optional<std::vector<platform::DeviceInstance>> LinuxDeviceTree::listDevices(
    platform::SetupClass cls) {
    const auto index = indexOf(view_.rescan());
    // Any class other than Cdrom is listed as disks.
    const bool cdrom = cls == platform::SetupClass::Cdrom;
    std::vector<platform::DeviceInstance> devices;
    for (const auto& unit : index->snapshot().storage) {
        // A unit the index has no node for is left out. The find() below is not checked for null,
        // which relies on a nonzero node coming from this same index.
        const DevNode node = IsOfClass(unit, cdrom) ? index->nodeOfUnit(unit) : 0;
        if (node != 0) {
            devices.push_back({index->find(node)->instanceId, node});
        }
    }
    return devices;
}

DevNode LinuxDeviceTree::root() {
    return kRootNode;
}

DevNode LinuxDeviceTree::parent(DevNode node) {
    const auto index = latest();
    const TreeEntry* entry = index->find(node);
    return entry != nullptr ? entry->parent : 0;
}

DevNode LinuxDeviceTree::firstChild(DevNode node) {
    const auto index = latest();
    const TreeEntry* entry = index->find(node);
    return entry != nullptr && !entry->children.empty() ? entry->children.front() : 0;
}

// The sibling is the next entry in the parent's child list: with children 4, 7, 9, node 7 gives 9
// and node 9 gives 0. A node the latest scan no longer has also gives 0.
DevNode LinuxDeviceTree::nextSibling(DevNode node) {
    const auto index = latest();
    const TreeEntry* entry = index->find(node);
    const TreeEntry* up = entry != nullptr ? index->find(entry->parent) : nullptr;
    if (up == nullptr) {
        return 0;
    }
    const auto at = std::find(up->children.begin(), up->children.end(), node);
    return at != up->children.end() && at + 1 != up->children.end() ? *(at + 1) : 0;
}

std::optional<std::string> LinuxDeviceTree::instanceId(DevNode node) {
    const auto index = latest();
    const TreeEntry* entry = index->find(node);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // The root must still be found in the index, but its ID is the constant and not what its entry
    // holds.
    return node == kRootNode ? std::string(kRootInstanceId) : entry->instanceId;
}

std::optional<std::string> LinuxDeviceTree::property(DevNode node, platform::NodeProperty which) {
    const auto index = latest();
    const TreeEntry* entry = index->find(node);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return which == platform::NodeProperty::Driver ? DriverOf(*entry) : DescriptionOf(*entry);
}

platform::RemovalOutcome LinuxDeviceTree::removeSubtree(DevNode node) {
    return remove(node, "removeSubtree");
}

platform::RemovalOutcome LinuxDeviceTree::requestEject(DevNode node) {
    return remove(node, "requestEject");
}

// The USB device the node is, or the one a storage unit hangs below; the
// root and root hubs are no device one can remove. On a fresh scan: a device
// gone since the walk is not removed, and one still there goes with the
// units it has now.
platform::RemovalOutcome LinuxDeviceTree::remove(DevNode node, const char* call) {
    const auto index = indexOf(view_.rescan());
    const TreeEntry* entry = index->find(node);
    // A storage unit steps up to its parent; any other node stands for itself. A node missing from
    // the fresh scan passes through unchanged and is refused by the check below.
    DevNode device = entry != nullptr && entry->unit != nullptr ? entry->parent : node;
    const TreeEntry* usb = index->find(device);
    if (usb == nullptr || usb->usb == nullptr || usb->usb->isRootHub()) {
        debugLine_(std::string("LinuxDeviceTree::") + call + ": node " + std::to_string(node) +
                   " is no removable USB device of the last scan");
        return {};
    }
    // The mutex is not held here, so other queries go on during a slow removal and two removals
    // may overlap. The local index keeps the device entry alive until the remover returns.
    return remover_(*usb->usb, index->unitsBelow(device));
}

}  // namespace linuxbackend
