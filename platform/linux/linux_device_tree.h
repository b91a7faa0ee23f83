#pragma once
// The device tree on Linux. Until the interfaces and instances are made from
// sysfs, the lists are empty (a machine without bridges, not a failure) and
// the tree has no nodes: every node query answers 0 or nothing, and removal
// is refused with no veto.
#include "platform/device_tree.h"

namespace linuxbackend {

class LinuxDeviceTree final : public platform::DeviceTree {
  public:
    std::optional<std::vector<std::string>> listInterfaces(platform::InterfaceClass cls) override;
    std::optional<std::vector<platform::DeviceInstance>> listDevices(
        platform::SetupClass cls) override;
    platform::DevNode root() override;
    platform::DevNode parent(platform::DevNode node) override;
    platform::DevNode firstChild(platform::DevNode node) override;
    platform::DevNode nextSibling(platform::DevNode node) override;
    std::optional<std::string> instanceId(platform::DevNode node) override;
    std::optional<std::string> property(platform::DevNode node,
                                        platform::NodeProperty which) override;
    platform::RemovalOutcome removeSubtree(platform::DevNode node) override;
    platform::RemovalOutcome requestEject(platform::DevNode node) override;
};

}  // namespace linuxbackend
