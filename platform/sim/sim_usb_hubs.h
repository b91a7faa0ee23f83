#pragma once
// The USB hubs of the simulated world: every hub of the tree answers the
// node and connection queries of its ports, and the bridges on them answer
// their device and string descriptors.
//
// A hub opens by its interface path ("\\?\usb#root_hub30#...") or by "\\.\"
// and the connection name its parent hub reports, letter case ignored. What
// a port reports:
//   empty          the status the world file gives it (0: no device)
//   hub            connected, a hub; its connection name and driver key
//   bridge         connected (while present), its descriptors and strings;
//                  the driver key of its USB device node, or none or a
//                  dangling one as the world file says
// Hubs the world file marks cannot be opened, or cannot report their port
// count. Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sim/sim_world.h"
#include "platform/usb_hubs.h"

namespace sim {

class SimUsbHubs final : public platform::UsbHubs {
  public:
    explicit SimUsbHubs(World& world) : world_(world) {}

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

    // Hub handles not closed yet: a walk that leaks one shows here.
    std::size_t openHandleCount() const;

  private:
    // What is on a port right now; nullopt for an unknown handle or port.
    struct PortView {
        const HubEntry* hub = nullptr;
        PortEntry entry;
    };
    std::optional<PortView> port(platform::HubHandle hub, std::uint32_t port) const;
    const HubEntry* hubOf(platform::HubHandle hub) const;
    SimBridge* presentBridge(const PortEntry& entry) const;
    const TreeNode* deviceNode(const PortEntry& entry) const;
    platform::UsbSpeed speedOf(const HubEntry& hub) const;

    World& world_;
    mutable std::mutex mutex_;
    std::map<platform::HubHandle, std::size_t> open_;  // handle -> index into hubs()
    platform::HubHandle nextHandle_ = 0x100;
};

}  // namespace sim
