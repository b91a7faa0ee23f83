#pragma once
// The device tree on Linux, made from sysfs snapshots. A listing rescans;
// the node queries that follow answer from the latest scan, so one walk sees
// one machine:
//
//   root (node 1)
//     root hubs, by controller (PCI path), then bus number
//       USB devices below the hub they hang on (both halves of a USB 3 hub)
//         storage units below their USB device (never the system's own disk)
//
// Removal rescans, finds the USB device a node is, or hangs below, and hands
// it with its storage units to the remover; a node that names no such device
// in that scan is refused with no veto and a line on the debug output. Any
// thread may call.
#include <functional>
#include <memory>
#include <mutex>

#include "platform/device_tree.h"
#include "platform/linux/device_node_registry.h"
#include "platform/linux/device_tree_index.h"
#include "platform/linux/sysfs_view.h"
#include "platform/linux/usb_device_removal.h"

namespace linuxbackend {

class LinuxDeviceTree final : public platform::DeviceTree {
  public:
    using DebugLine = std::function<void(const std::string&)>;

    LinuxDeviceTree(SysfsView& view, UsbDeviceRemover remover, DebugLine debugLine);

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

  private:
    std::shared_ptr<const DeviceTreeIndex> indexOf(std::shared_ptr<const SysfsSnapshot> snapshot);
    std::shared_ptr<const DeviceTreeIndex> latest();
    platform::RemovalOutcome remove(platform::DevNode node, const char* call);

    SysfsView& view_;
    UsbDeviceRemover remover_;
    DebugLine debugLine_;
    DeviceNodeRegistry registry_;
    std::mutex mutex_;
    std::shared_ptr<const DeviceTreeIndex> index_;
};

}  // namespace linuxbackend
