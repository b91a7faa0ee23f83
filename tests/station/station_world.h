#pragma once
// The fixture of the station-core tests: an empty simulated world (one root
// hub, no bridges) installed as the platform on the virtual clock, whose
// program folder is a fresh temporary folder, with a dialog service that
// records every message box. The settings globals start from their
// program-start values.
//
//   StationWorld world;
//   world.write("QZMassProd.ini", "[setting]\r\nMPAutorun=1\r\n");
//   station::LoadIniSettings(world.folder() / "QZMassProd.ini", settings);
//   EXPECT_EQ(world.messages(), std::vector<std::string>{});
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/sim_platform.h"
#include "records/production_settings.h"

namespace station_test {

class StationWorld {
  public:
    StationWorld() : platform_(EmptyWorld(), Options()) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_station_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        platform_.simSystem().setProgramFolder(folder_);
        platform::install(&platform_);
        platform::installDialogs(dialogs_.get());
        records::ResetSettingsGlobals();
    }
    ~StationWorld() {
        platform::installDialogs(nullptr);
        platform::install(nullptr);
        records::ResetSettingsGlobals();
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    StationWorld(const StationWorld&) = delete;
    StationWorld& operator=(const StationWorld&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    sim::VirtualClock& clock() { return *platform_.virtualClock(); }
    sim::SimPlatform& platform() { return platform_; }

    std::vector<platform::MessageRequest> boxes() const { return dialogs_->boxes(); }
    std::vector<std::string> messages() const { return dialogs_->texts(); }
    // A fresh recorder: what a test set up is not counted.
    void forgetMessages() {
        dialogs_ = std::make_unique<sim::RecordingDialogs>();
        platform::installDialogs(dialogs_.get());
    }

    // Writes `text` byte for byte into a file below the program folder.
    std::filesystem::path write(const std::filesystem::path& name, const std::string& text) {
        const auto file = folder_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

  private:
    static sim::WorldSpec EmptyWorld() {
        sim::WorldSpec world;
        world.name = "station-test";
        sim::HubSpec root;
        root.name = "root";
        root.isRoot = true;
        world.hubs.push_back(root);
        return world;
    }
    static sim::SimPlatformOptions Options() {
        sim::SimPlatformOptions options;
        options.clock = sim::ClockChoice{sim::ClockKind::Virtual, 1.0};
        return options;
    }

    sim::SimPlatform platform_;
    std::unique_ptr<sim::RecordingDialogs> dialogs_ = std::make_unique<sim::RecordingDialogs>();
    std::filesystem::path folder_;
};

// A whole file as bytes; nullopt when it cannot be read.
inline std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace station_test
