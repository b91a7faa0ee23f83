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
#include "tests/support/sim_world.h"
#include "tests/support/temporary_folder.h"

namespace station_test {

class StationWorld {
  public:
    StationWorld()
        : sim_(EmptyWorld(), support::Boxes::Unattended, support::kVirtualClock, "qz_station_") {
        platform().simSystem().setProgramFolder(folder());
        sim_.environment().installDialogs(dialogs_.get());
    }
    StationWorld(const StationWorld&) = delete;
    StationWorld& operator=(const StationWorld&) = delete;

    const std::filesystem::path& folder() const { return sim_.folder(); }
    sim::VirtualClock& clock() { return sim_.clock(); }
    sim::SimPlatform& platform() { return sim_.platform(); }

    std::vector<platform::MessageRequest> boxes() const { return dialogs_->boxes(); }
    std::vector<std::string> messages() const { return dialogs_->texts(); }
    // A fresh recorder: what a test set up is not counted.
    void forgetMessages() {
        dialogs_ = std::make_unique<sim::RecordingDialogs>();
        sim_.environment().installDialogs(dialogs_.get());
    }

    // Writes `text` byte for byte into a file below the program folder.
    std::filesystem::path write(const std::filesystem::path& name, const std::string& text) {
        return sim_.environment().write(name, text);
    }

  private:
    static sim::WorldSpec EmptyWorld() { return support::OneRootWorld("station-test"); }

    // Before the world: the recorder outlives its installation.
    std::unique_ptr<sim::RecordingDialogs> dialogs_ = std::make_unique<sim::RecordingDialogs>();
    support::SimWorld sim_;
};

// A whole file as bytes; nullopt when it cannot be read.
inline std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    return support::ReadFile(file);
}

}  // namespace station_test
