#pragma once
// The device tree, volumes, USB hubs and formatter of the simulated world.
#include <cstdint>

#include "platform/device_tree.h"
#include "platform/sim/removal_plan.h"
#include "platform/sim/sim_formatter.h"
#include "platform/sim/sim_usb_hubs.h"
#include "platform/sim/sim_volume_files.h"
#include "platform/sim/sim_world.h"
#include "platform/usb_hubs.h"
#include "platform/volumes.h"

namespace sim {

class SimDeviceTree final : public platform::DeviceTree {
  public:
    explicit SimDeviceTree(World& world) : world_(world) {}

    std::optional<std::vector<std::string>> listInterfaces(platform::InterfaceClass cls) override;
    std::optional<std::vector<platform::DeviceInstance>> listDevices(
        platform::SetupClass cls) override;
    platform::DevNode root() override { return 1; }
    platform::DevNode parent(platform::DevNode node) override;
    platform::DevNode firstChild(platform::DevNode node) override;
    platform::DevNode nextSibling(platform::DevNode node) override;
    std::optional<std::string> instanceId(platform::DevNode node) override;
    std::optional<std::string> property(platform::DevNode node,
                                        platform::NodeProperty which) override;
    // A bridge's USB device node leaves with its bridge (unplugged, its
    // removal events raised) unless its removal plan vetoes the request.
    platform::RemovalOutcome removeSubtree(platform::DevNode node) override;
    platform::RemovalOutcome requestEject(platform::DevNode node) override;

  private:
    platform::RemovalOutcome remove(platform::DevNode node, RemovalRequest request);
    const TreeNode* present(platform::DevNode node) const;
    platform::DevNode firstPresent(const std::vector<platform::DevNode>& nodes,
                                   std::size_t from) const;

    World& world_;
};

class SimVolumes final : public platform::Volumes {
  public:
    explicit SimVolumes(World& world) : world_(world), files_(world, *this) {}

    std::uint32_t driveMask() override;
    platform::DriveType driveType(char letter) override;
    std::string systemDirectory() override;
    // What a volume holds (partition_volumes.h); a raw volume answers none.
    std::optional<platform::VolumeInformation> volumeInformation(char letter) override;
    platform::CallOutcome setLabel(char letter, const std::string& label) override;
    std::optional<platform::FreeSpace> freeSpace(char letter) override;
    std::optional<std::filesystem::path> hostPath(const std::string& stationPath) override;
    // The volumes' own files, with their size and the faults a test plans
    // (sim_volume_files.h).
    std::unique_ptr<platform::UncachedFile> openUncached(const std::filesystem::path& hostFile,
                                                         platform::UncachedOpen how) override {
        return files_.open(hostFile, how);
    }
    VolumeFiles& files() { return files_; }

  private:
    World& world_;
    VolumeFiles files_;
};

}  // namespace sim
