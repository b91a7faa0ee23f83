#pragma once
// A simulated world of bridges for the enumeration tests, installed as the
// platform on the virtual clock for the life of the object
// (support::SimWorld), with a table of bridge devices of its own.
//
//   EnumerationWorld world({DiskBridge("b1", "EG")});
//   ASSERT_EQ(world.enumerateDisks(), 1);
//   EXPECT_STREQ(world.recordOf("b1")->masterLetters, "EG");
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bridge/device_enumeration.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/sim_world.h"
#include "tests/support/temporary_folder.h"

namespace enumeration_test {

inline constexpr std::uint32_t kPortsPerHub = 128;

// One lock folder for every world of this test process (support::SimWorld
// puts every world's named mutexes there).
inline const std::filesystem::path& ProcessMutexFolder() {
    return support::ProcessMutexFolder();
}

inline sim::DriveSpec AtaDisk(const std::string& volumes, const std::string& serial) {
    sim::DriveSpec drive;
    drive.serial = serial;
    drive.model = "QZ Disk " + serial;
    drive.volumes = volumes;
    return drive;
}

inline sim::DriveSpec AtapiDrive(const std::string& serial) {
    sim::DriveSpec drive;
    drive.kind = sim::DriveKind::Atapi;
    drive.serial = serial;
    drive.model = "QZ Optical " + serial;
    return drive;
}

// A bridge with an ATA master disk holding the volumes (letters, "EG").
inline sim::BridgeSpec DiskBridge(const std::string& name, const std::string& volumes = "") {
    sim::BridgeSpec spec;
    spec.name = name;
    spec.chipType = 4;
    spec.serial = "SN" + name;
    spec.master = AtaDisk(volumes, "M-" + name);
    return spec;
}

inline sim::BridgeSpec UasBridge(const std::string& name, const std::string& volumes = "") {
    sim::BridgeSpec spec = DiskBridge(name, volumes);
    spec.transport = sim::BridgeTransport::Uas;
    return spec;
}

// A bridge that shows only an optical-drive interface, an ATAPI master behind it.
inline sim::BridgeSpec CdromBridge(const std::string& name) {
    sim::BridgeSpec spec = DiskBridge(name);
    spec.master = AtapiDrive("O-" + name);
    spec.diskInterface = false;
    spec.cdromInterface = true;
    return spec;
}

class EnumerationWorld {
  public:
    // Bridges go onto root hubs in order, kPortsPerHub to a hub.
    explicit EnumerationWorld(std::vector<sim::BridgeSpec> bridges,
                              const std::function<void(sim::WorldSpec&)>& edit = {})
        : sim_(Spec(std::move(bridges), edit)),
          table_(std::make_unique<records::BridgeDeviceTable>()) {}
    EnumerationWorld(const EnumerationWorld&) = delete;
    EnumerationWorld& operator=(const EnumerationWorld&) = delete;

    sim::SimPlatform& platform() { return sim_.platform(); }
    sim::World& world() { return sim_.world(); }
    sim::SimBridge& bridge(const std::string& name) { return world().bridge(name); }
    records::BridgeDeviceTable& table() { return *table_; }
    int count() const { return count_; }

    // EnumerateBridgeDisks over the whole table; its result, the count kept.
    int enumerateDisks() {
        count_ = static_cast<int>(records::kMaxBridgeDevices);
        return bridge::EnumerateBridgeDisks(*table_, &count_);
    }
    // EnumerateBridgeCdroms behind the disks found; its result, the total kept.
    int enumerateCdroms() { return bridge::EnumerateBridgeCdroms(*table_, count_, &count_); }

    std::string diskPath(const std::string& name) {
        return world().interfacePathOf(name, sim::InterfaceKind::Disk);
    }
    std::string cdromPath(const std::string& name) {
        return world().interfacePathOf(name, sim::InterfaceKind::Cdrom);
    }

    // The record among the first count() whose path is the bridge's interface; nullptr if none.
    const records::BridgeDeviceRecord* recordOf(
        const std::string& name, sim::InterfaceKind kind = sim::InterfaceKind::Disk) {
        const std::string path = world().interfacePathOf(name, kind);
        for (int i = 0; i < count_; ++i) {
            if (!path.empty() && path == (*table_)[static_cast<std::size_t>(i)].path()) {
                return &(*table_)[static_cast<std::size_t>(i)];
            }
        }
        return nullptr;
    }

    // The bridge's USB device node and its instance ID lower-cased: what a
    // tied record must hold.
    platform::DevNode usbNodeOf(const std::string& name) {
        return nodeOf(name, [](const std::string& id) { return id.starts_with("USB\\"); });
    }
    std::string usbDeviceIdOf(const std::string& name) {
        return Lower(world().nodes()[usbNodeOf(name) - 1].instanceId);
    }
    // The storage node (disk or optical drive) of the bridge.
    platform::DevNode storageNodeOf(const std::string& name, bool cdrom = false) {
        return nodeOf(name, [cdrom](const std::string& id) {
            return !id.starts_with("USB\\") && (id.find("\\CDROM&") != std::string::npos) == cdrom;
        });
    }

    // The commands of a bridge that went through one path.
    std::vector<sim::CommandRecord> commandsVia(const std::string& name, const std::string& path) {
        std::vector<sim::CommandRecord> found;
        for (auto& record : bridge(name).commandLog()) {
            if (record.path == path) {
                found.push_back(record);
            }
        }
        return found;
    }

    static std::string Lower(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        return text;
    }

  private:
    static sim::WorldSpec Spec(std::vector<sim::BridgeSpec> bridges,
                               const std::function<void(sim::WorldSpec&)>& edit) {
        sim::WorldSpec world;
        world.name = "enumeration-test";
        const std::size_t hubs =
            std::max<std::size_t>(1, (bridges.size() + kPortsPerHub - 1) / kPortsPerHub);
        for (std::size_t h = 0; h < hubs; ++h) {
            world.hubs.push_back(support::RootHubSpec("root" + std::to_string(h),
                                                      static_cast<std::uint8_t>(kPortsPerHub)));
        }
        for (std::size_t i = 0; i < bridges.size(); ++i) {
            bridges[i].place = {"root" + std::to_string(i / kPortsPerHub),
                                static_cast<std::uint32_t>(i % kPortsPerHub + 1)};
            bridges[i].flash.size = 4096;  // keeps a world of 257 bridges small
        }
        world.bridges = std::move(bridges);
        if (edit) {
            edit(world);
        }
        return world;
    }
    platform::DevNode nodeOf(const std::string& name,
                             const std::function<bool(const std::string&)>& wanted) {
        const sim::SimBridge* owner = &bridge(name);
        const auto& nodes = world().nodes();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].owner == owner && wanted(nodes[i].instanceId)) {
                return static_cast<platform::DevNode>(i + 1);
            }
        }
        return 0;
    }

    support::SimWorld sim_;
    std::unique_ptr<records::BridgeDeviceTable> table_;  // 370 KB: not on the stack
    int count_ = 0;
};

}  // namespace enumeration_test
