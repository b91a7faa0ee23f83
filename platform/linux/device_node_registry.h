#pragma once
// Device-tree node numbers for Linux devices. A device keeps its number for
// as long as it is present with the same identity, so a walk and a later
// query agree: a USB device's sysfs name, instance ID, bus and device number
// (the kernel numbers each attachment anew), a storage unit's H:C:T:L (new
// for each attachment too) and instance ID. Another device on the same port,
// the same device plugged in again or under another ID gets a fresh number.
// Numbers are never handed out twice, so a stale number names nothing.
// Node 1 is the tree's root. Any thread may call.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/device_tree.h"

namespace linuxbackend {

struct NodeIdentity {
    std::string sysfsName;  // "1-3.2", or a storage unit's "6:0:0:0"
    std::string instanceId;
    int busNumber = 0;     // a USB device's; 0 for a storage unit
    int deviceNumber = 0;  // a USB device's; 0 for a storage unit
    auto operator<=>(const NodeIdentity&) const = default;
};

inline constexpr platform::DevNode kRootNode = 1;

class DeviceNodeRegistry {
  public:
    // The number of the identity, made on first sight.
    platform::DevNode nodeOf(const NodeIdentity& identity);
    // The identity a number was made for; nullopt for the root and for
    // numbers never handed out.
    std::optional<NodeIdentity> identityOf(platform::DevNode node) const;

  private:
    mutable std::mutex mutex_;
    std::map<NodeIdentity, platform::DevNode> nodes_;
    std::map<platform::DevNode, NodeIdentity> identities_;
    platform::DevNode next_ = kRootNode + 1;
};

}  // namespace linuxbackend
