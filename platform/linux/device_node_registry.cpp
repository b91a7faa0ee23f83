/*
 * Hands out node numbers from a counter and keeps the two maps, identity to number and number to
 * identity, in step under one mutex.
 */
#include "platform/linux/device_node_registry.h"

namespace linuxbackend {

platform::DevNode DeviceNodeRegistry::nodeOf(const NodeIdentity& identity) {
    const std::lock_guard lock(mutex_);
    // A known identity leaves the counter alone; the first new one gets 2.
    const auto [entry, made] = nodes_.try_emplace(identity, next_);
    if (made) {
        identities_.emplace(next_, identity);
        ++next_;
    }
    return entry->second;
}

std::optional<NodeIdentity> DeviceNodeRegistry::identityOf(platform::DevNode node) const {
    const std::lock_guard lock(mutex_);
    const auto found = identities_.find(node);
    return found != identities_.end() ? std::optional(found->second) : std::nullopt;
}

}  // namespace linuxbackend
