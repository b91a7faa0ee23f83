#pragma once
// USB hubs on Linux, answered from sysfs snapshots. A hub opens by a path the
// device tree listed, or by "\\.\" and the connection name a port reported;
// opening rescans and the handle keeps that snapshot, so a walk through it
// sees one machine as it is now. Each logical hub (a USB 3 hub's two halves as one, see
// usb_hub_pairing.h) answers for its logical ports:
//
//   no device      status 0
//   a device       status 1, hub or not, its speed and device descriptor;
//                  status 2 when sysfs shows no valid device descriptor
//   strings        index 0: the language list (English); the descriptor's
//                  manufacturer, product and serial indexes: the text the
//                  kernel read; anything else fails as a stalled request
//
// Unknown names fail to open (kErrorFileNotFound); unknown or closed handles
// fail with kErrorInvalidHandle, ports outside the hub with
// kErrorInvalidParameter. Any thread may call.
#include <map>
#include <memory>
#include <mutex>

#include "platform/linux/sysfs_view.h"
#include "platform/linux/usb_hub_pairing.h"
#include "platform/usb_hubs.h"

namespace linuxbackend {

class LinuxUsbHubs final : public platform::UsbHubs {
  public:
    explicit LinuxUsbHubs(SysfsView& view) : view_(view) {}

    platform::HubHandle openHub(const char* path, platform::ErrorCode* error) override;
    void closeHub(platform::HubHandle hub) override;
    platform::CallOutcome portCount(platform::HubHandle hub, std::uint8_t& ports) override;
    platform::CallOutcome connection(platform::HubHandle hub, std::uint32_t port,
                                     platform::UsbConnectionInfo& info) override;
    std::optional<std::u16string> connectionName(platform::HubHandle hub,
                                                 std::uint32_t port) override;
    std::optional<std::u16string> driverKeyName(platform::HubHandle hub,
                                                std::uint32_t port) override;
    platform::CallOutcome stringDescriptor(platform::HubHandle hub, std::uint32_t port,
                                           std::uint8_t index, std::uint16_t languageId,
                                           std::uint16_t wLength, std::string& reply) override;

  private:
    // What an open handle holds: the scan it was opened on and its hub there.
    struct OpenHub {
        std::shared_ptr<const SysfsSnapshot> snapshot;
        std::vector<LogicalHub> hubs;
        std::size_t hub = 0;  // index into hubs
    };
    // A port of an open hub and the device on it (nullptr: empty).
    struct PortView {
        std::shared_ptr<const OpenHub> open;
        const UsbDevice* device = nullptr;
    };
    std::shared_ptr<const OpenHub> find(platform::HubHandle hub) const;
    // The port, or the error of a bad handle or port.
    platform::CallOutcome port(platform::HubHandle hub, std::uint32_t port, PortView& view) const;

    SysfsView& view_;
    mutable std::mutex mutex_;
    std::map<platform::HubHandle, std::shared_ptr<const OpenHub>> open_;
    platform::HubHandle nextHandle_ = 0x100;
};

}  // namespace linuxbackend
