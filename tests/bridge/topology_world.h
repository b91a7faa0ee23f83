#pragma once
// A simulated world for the topology tests, from world-file text or a spec
// built in code, installed as the platform on the virtual clock with a
// dialog service that records every message box, for the life of the object
// (support::SimWorld).
//
//   TopologyWorld world(Root("r1", 4) + Device("b3", "r1:3"));
//   bridge::EnumerateUsbPorts();
//   EXPECT_EQ(world.placed(), (Placements{{3, "SN-b3"}}));
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_usb_hubs.h"
#include "platform/sim/world_loader.h"
#include "records/fixed_text.h"
#include "records/port_record.h"
#include "tests/support/sim_world.h"
#include "tests/support/world_text.h"

namespace topology_test {

// World-file sections (support/world_text.h).
inline std::string Root(const std::string& name, int ports, const std::string& kind = "root_hub30",
                        const std::string& extra = "") {
    return support::RootHubSection(name, ports, kind, extra);
}
inline std::string Hub(const std::string& name, const std::string& attach, int ports,
                       const std::string& extra = "") {
    return support::HubSection(name, attach, ports, extra);
}
// A bridge with the serial "SN-<name>" unless extra gives other keys.
inline std::string Device(const std::string& name, const std::string& attach,
                          const std::string& extra = "") {
    return support::BridgeSection(name, attach, {{"Serial", "SN-" + name}}, extra);
}
// Bridges <prefix><n> on ports first..last of a hub.
inline std::string Devices(const std::string& prefix, const std::string& hub, int first, int last) {
    std::string text;
    for (int port = first; port <= last; ++port) {
        text += Device(prefix + std::to_string(port), hub + ":" + std::to_string(port));
    }
    return text;
}

// A station port and the serial of the record there.
using Placements = std::vector<std::pair<int, std::string>>;

// A text of the test's own that does not parse fails the test.
inline sim::WorldSpec ParsedOrFail(const std::string& text) {
    return support::ParseWorldText(text, "topology-test");
}

class TopologyWorld {
  public:
    explicit TopologyWorld(const std::string& worldText)
        : TopologyWorld(ParsedOrFail(support::WorldSection("topology") + worldText)) {}
    explicit TopologyWorld(sim::WorldSpec spec) : sim_(std::move(spec), support::Boxes::Recorded) {}
    TopologyWorld(const TopologyWorld&) = delete;
    TopologyWorld& operator=(const TopologyWorld&) = delete;

    sim::SimPlatform& platform() { return sim_.platform(); }
    sim::World& world() { return sim_.world(); }
    std::vector<platform::MessageRequest> boxes() const { return sim_.dialogs().boxes(); }
    std::vector<std::string> messages() const { return sim_.dialogs().texts(); }
    std::size_t openHubHandles() {
        return dynamic_cast<sim::SimUsbHubs&>(platform().usbHubs()).openHandleCount();
    }

    // The records in use, by station port.
    static Placements placed() {
        Placements found;
        const auto all = records::PortRecords.SnapshotAll();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].inUse != 0) {
                found.emplace_back(static_cast<int>(i + 1), records::FieldText(all[i].serial));
            }
        }
        return found;
    }
    static records::PortRecord record(int stationPort) {
        return *records::PortRecords.Snapshot(stationPort - 1);
    }
    // The instance ID of the bridge's USB device node, as the system reports it.
    std::string usbInstanceIdOf(const std::string& bridge) {
        for (const auto& node : world().nodes()) {
            if (node.owner == world().findBridge(bridge) && node.instanceId.starts_with("USB\\")) {
                return node.instanceId;
            }
        }
        return {};
    }

  private:
    support::SimWorld sim_;
};

}  // namespace topology_test
