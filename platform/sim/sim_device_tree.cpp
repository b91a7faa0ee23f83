/*
 * Answers device tree queries from the world's node list and carries out removals through the
 * bridge that owns a node. Node numbers count from 1, so node n sits at index n - 1 and 0 means no
 * node. A node that has left answers like one that never existed, and the child and sibling walks
 * step over such nodes.
 */
#include <algorithm>

#include "platform/sim/sim_services.h"

namespace sim {

using platform::DevNode;

namespace {

template <typename Class>
bool Refused(const std::vector<Class>& failing, Class cls) {
    return std::find(failing.begin(), failing.end(), cls) != failing.end();
}

}  // namespace

std::optional<std::vector<std::string>> SimDeviceTree::listInterfaces(
    platform::InterfaceClass cls) {
    // A list set to fail gives nullopt, which callers can tell from the empty list of a class
    // without members.
    if (Refused(world_.spec().failingInterfaceLists, cls)) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const auto* entry : world_.interfaces(cls)) {
        paths.push_back(world_.pathOf(*entry));
    }
    return paths;
}

// Storage devices of a setup class: the disks (or optical drives) of the tree.
std::optional<std::vector<platform::DeviceInstance>> SimDeviceTree::listDevices(
    platform::SetupClass cls) {
    if (Refused(world_.spec().failingDeviceLists, cls)) {
        return std::nullopt;
    }
    // A driver key starts with its setup class, so this prefix selects the nodes. Any class other
    // than Cdrom is treated as disks.
    const std::string_view prefix = cls == platform::SetupClass::Cdrom ? "{4d36e965" : "{4d36e967";
    std::vector<platform::DeviceInstance> devices;
    const auto& nodes = world_.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto node = static_cast<DevNode>(i + 1);
        // rfind with position 0 tests only the start of the key, so a match further in does not
        // count.
        if (nodes[i].driverKey.rfind(prefix, 0) == 0 && world_.nodePresent(node)) {
            devices.push_back({world_.instanceIdOf(node), node});
        }
    }
    return devices;
}

// Presence is tested before the index is formed, so node - 1 is reached only for nodes the world
// reports as present.
const TreeNode* SimDeviceTree::present(DevNode node) const {
    return world_.nodePresent(node) ? &world_.nodes()[node - 1] : nullptr;
}

DevNode SimDeviceTree::firstPresent(const std::vector<DevNode>& nodes, std::size_t from) const {
    for (std::size_t i = from; i < nodes.size(); ++i) {
        if (world_.nodePresent(nodes[i])) {
            return nodes[i];
        }
    }
    return 0;
}

DevNode SimDeviceTree::parent(DevNode node) {
    const TreeNode* entry = present(node);
    return entry != nullptr ? entry->parent : 0;
}

DevNode SimDeviceTree::firstChild(DevNode node) {
    const TreeNode* entry = present(node);
    return entry != nullptr ? firstPresent(entry->children, 0) : 0;
}

// Finds the node among its parent's children and takes the next present one after it. With
// children 4, 7 and 9, and 7 gone, the sibling after 4 is 9.
DevNode SimDeviceTree::nextSibling(DevNode node) {
    const TreeNode* entry = present(node);
    // The root has no parent and so no list of siblings to search.
    if (entry == nullptr || entry->parent == 0) {
        return 0;
    }
    const auto& siblings = world_.nodes()[entry->parent - 1].children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == node) {
            return firstPresent(siblings, i + 1);
        }
    }
    return 0;
}

std::optional<std::string> SimDeviceTree::instanceId(DevNode node) {
    const TreeNode* entry = present(node);
    return entry != nullptr ? std::optional(world_.instanceIdOf(node)) : std::nullopt;
}

std::optional<std::string> SimDeviceTree::property(DevNode node, platform::NodeProperty which) {
    const TreeNode* entry = present(node);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const std::string& value =
        which == platform::NodeProperty::Driver ? entry->driverKey : entry->description;
    // An empty text counts as a property the node does not have.
    return value.empty() ? std::nullopt : std::optional(value);
}

platform::RemovalOutcome SimDeviceTree::removeSubtree(DevNode node) {
    return remove(node, RemovalRequest::QueryAndRemove);
}

platform::RemovalOutcome SimDeviceTree::requestEject(DevNode node) {
    return remove(node, RemovalRequest::Eject);
}

// A node that is gone, or one no bridge owns (the root, a hub), is not
// removed and names no veto, as the system answers for a missing node.
platform::RemovalOutcome SimDeviceTree::remove(DevNode node, RemovalRequest request) {
    const TreeNode* entry = present(node);
    if (entry == nullptr || entry->owner == nullptr) {
        return {false, 0, {}};
    }
    // The owner is asked before anything changes. A nonzero answer is the veto, returned with the
    // instance id of the node the caller named, and the bridge stays plugged in.
    const std::uint32_t veto = entry->owner->removal().answer(request);
    if (veto != 0) {
        return {false, veto, world_.instanceIdOf(node)};
    }
    // This acts on the owning bridge as a whole, so removing any one of its nodes unplugs the
    // bridge.
    entry->owner->unplug();
    return {true, 0, {}};
}

}  // namespace sim
