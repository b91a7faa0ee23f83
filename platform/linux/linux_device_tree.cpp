#include "platform/linux/linux_device_tree.h"

namespace linuxbackend {

using platform::DevNode;

std::optional<std::vector<std::string>> LinuxDeviceTree::listInterfaces(platform::InterfaceClass) {
    return std::vector<std::string>{};
}

std::optional<std::vector<platform::DeviceInstance>> LinuxDeviceTree::listDevices(
    platform::SetupClass) {
    return std::vector<platform::DeviceInstance>{};
}

DevNode LinuxDeviceTree::root() {
    return 0;
}
DevNode LinuxDeviceTree::parent(DevNode) {
    return 0;
}
DevNode LinuxDeviceTree::firstChild(DevNode) {
    return 0;
}
DevNode LinuxDeviceTree::nextSibling(DevNode) {
    return 0;
}

std::optional<std::string> LinuxDeviceTree::instanceId(DevNode) {
    return std::nullopt;
}

std::optional<std::string> LinuxDeviceTree::property(DevNode, platform::NodeProperty) {
    return std::nullopt;
}

platform::RemovalOutcome LinuxDeviceTree::removeSubtree(DevNode) {
    return {};
}
platform::RemovalOutcome LinuxDeviceTree::requestEject(DevNode) {
    return {};
}

}  // namespace linuxbackend
