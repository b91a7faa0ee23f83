#pragma once
// One bridge whose disk carries the NTFS volume E:, on the virtual clock,
// with recorded dialogs: the fixture of the read/write test, the software
// copy and the folder compare. The volume's files are a host folder
// (volumeFolder()); scratch() is a host folder of the test's own for
// software images and pattern files. Both go with the fixture.
//
//   VolumeWorld world;
//   world.files().setPlan(plan);                 // sim_volume_files.h
//   EXPECT_EQ(disk::RunRwSpeedTest('E', read, write, 2), 1);
//   EXPECT_THAT(world.newTexts(), IsEmpty());
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/world_loader.h"
#include "records/production_settings.h"
#include "tests/support/sim_world.h"
#include "tests/support/temporary_folder.h"

namespace disk_test {

class VolumeWorld {
  public:
    static constexpr char kLetter = 'E';
    static constexpr const char* kBridge = "b1";
    static constexpr std::uint64_t kDefaultSectors = std::uint64_t{8} << 21;  // 8 GiB

    // The drive's volumes share it out evenly, in letter order.
    explicit VolumeWorld(std::uint64_t sectors = kDefaultSectors, const std::string& letters = "E")
        : sim_(World(sectors, letters), support::Boxes::Recorded, support::kVirtualClock,
               "qz_volume_") {}
    VolumeWorld(const VolumeWorld&) = delete;
    VolumeWorld& operator=(const VolumeWorld&) = delete;

    sim::SimPlatform& platform() { return sim_.platform(); }
    sim::VolumeFiles& files() { return platform().simVolumes().files(); }
    sim::VirtualClock& clock() { return sim_.clock(); }
    sim::RecordingDialogs& dialogs() { return sim_.dialogs(); }
    // The texts of the message boxes shown since the last call.
    std::vector<std::string> newTexts() {
        const auto texts = dialogs().texts();
        const std::vector<std::string> fresh(texts.begin() + static_cast<long>(seen_), texts.end());
        seen_ = texts.size();
        return fresh;
    }
    sim::SimBridge& bridge() { return sim_.world().bridge(kBridge); }
    std::string diskPath() {
        return sim_.world().interfacePathOf(kBridge, sim::InterfaceKind::Disk);
    }
    std::filesystem::path volumeFolder(char letter = kLetter) {
        return *platform().volumes().hostPath(std::string{letter, ':', '\\'});
    }
    const std::filesystem::path& scratch() const { return sim_.folder(); }

  private:
    static sim::WorldSpec World(std::uint64_t sectors, const std::string& letters) {
        auto world = support::PosingAs(support::OneRootWorld("volume-test"), "7");
        sim::BridgeSpec bridge;
        bridge.name = kBridge;
        bridge.place = {"root", 1};
        bridge.chipType = 13;
        bridge.master = sim::DriveSpec{};
        bridge.master->sectors = sectors;
        bridge.master->volumes = letters;
        world.bridges.push_back(std::move(bridge));
        return world;
    }
    support::SimWorld sim_;
    std::size_t seen_ = 0;
};

// Writes text (or bytes) to a host file, making its folders.
inline void WriteFile(const std::filesystem::path& file, const std::string& content) {
    support::WriteFile(file, content);
}

}  // namespace disk_test
