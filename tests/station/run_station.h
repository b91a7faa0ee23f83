#pragma once
// The station a production-run test (or benchmark) runs: twenty station
// ports on two root hubs, a bridge of chip type 4 with an ATA disk on as
// many of them as asked, and a RunStation that installs the world with a
// program folder of its own, the window and the run.
//
//   RunStation station(Bridges(20));
//   station.host().onPost([&] { ... });
//   EXPECT_EQ(station.Execute(), station::RunOutcome::Finished);
//   EXPECT_EQ(station.LogLines().size(), 20u);
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "disk/rw_pattern_file.h"
#include "platform/platform.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_loader.h"
#include "records/fixed_text.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "station/production_log.h"
#include "station/production_run.h"
#include "station/station_paths.h"
#include "tests/station/recording_run_host.h"
#include "tests/support/all_steps.h"
#include "tests/support/port_of_serial.h"
#include "tests/support/sim_world.h"
#include "tests/support/world_text.h"

namespace run_test {

namespace fs = std::filesystem;
using records::FieldText;
using records::PortRecord;
using station::RunOutcome;

// Twenty station ports: two root hubs of ten, walked in that order.
inline constexpr int kPortsPerRoot = 10;

inline std::string Roots() {
    return support::RootHubSection("r1", kPortsPerRoot) +
           support::RootHubSection("r2", kPortsPerRoot, "root_hub20");
}

inline std::string BridgeName(int n) {
    std::ostringstream name;
    name << (n < 10 ? "b0" : "b") << n;
    return name.str();
}

// Bridge n (1 to 20) sits on station port n: chip type 4 with an ATA disk.
inline std::string Bridges(int count, const std::map<int, std::string>& extras = {}) {
    std::string text = Roots();
    for (int n = 1; n <= count; ++n) {
        const int root = n <= kPortsPerRoot ? 1 : 2;
        const int port = n <= kPortsPerRoot ? n : n - kPortsPerRoot;
        const auto extra = extras.find(n);
        text += support::BridgeSection(
            BridgeName(n), "r" + std::to_string(root) + ":" + std::to_string(port),
            {{"ChipType", "4"}, {"MasterType", "ATA"}, {"Serial", "SN-" + BridgeName(n)}},
            extra != extras.end() ? extra->second : "");
    }
    return text;
}

// 64 KB of pattern as the pattern file writes it: hex digits, 32 bytes a line.
inline std::string PatternText(std::uint8_t seed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < disk::kRwPatternBytes; ++i) {
        const auto byte = static_cast<std::uint8_t>(i * 7 + seed);
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
        if (i % 32 == 31) {
            text += "\r\n";
        }
    }
    return text;
}

// A simulated station: the world installed (on the virtual clock unless
// told otherwise, support::SimWorld), a program folder of its own with the log folder, a
// pattern file and a software image, every message box recorded, and the
// window a RecordingRunHost whose settings turn on every step the worker
// runs.
class RunStation {
  public:
    static constexpr std::size_t kCommandLogLimit = 256;

    // filesFolder holds the files the world text names (FlashImage).
    explicit RunStation(const std::string& worldText, const std::string& worldKeys = "",
                        sim::ClockChoice clock = support::kVirtualClock,
                        const fs::path& filesFolder = {})
        : sim_(support::ParseWorldText(support::WorldSection("run", worldKeys) + worldText,
                                       "run-test", filesFolder),
               support::Boxes::Recorded, clock, "qz-run-") {
        // A run writes gigabytes through twenty bridges; their logs keep only
        // the newest commands, enough for what a run test looks at.
        for (std::size_t i = 0; i < sim_.world().bridgeCount(); ++i) {
            sim_.world().bridgeAt(i).setCommandLogLimit(kCommandLogLimit);
        }
        sim_.platform().simSystem().setProgramFolder(folder());
        station::EnsureLogFolder();
        log_ = station::ProductionLog::SetUp();
        WriteFile("RWPattern.txt", PatternText(0));
        WriteFile("image/setup.exe", "MZ setup");
        WriteFile("image/readme.txt", "read me");
        WriteFile("image/drivers/bridge.inf", "[Version]");
        SetAllSteps();
        run_.emplace(host_, log_);
    }
    ~RunStation() { run_.reset(); }
    RunStation(const RunStation&) = delete;
    RunStation& operator=(const RunStation&) = delete;

    RunOutcome Execute() { return run_->ExecuteBtnClick(); }

    RecordingRunHost& host() { return host_; }
    records::ProductionSettings& settings() { return host_.live.settings; }
    station::LiveControls& controls() { return host_.live.controls; }
    station::ProductionRun& run() { return *run_; }
    sim::SimBridge& bridge(int n) { return sim_.world().bridge(BridgeName(n)); }
    const fs::path& folder() const { return sim_.folder(); }
    std::vector<std::string> messages() const { return sim_.dialogs().texts(); }
    std::vector<platform::MessageRequest> boxes() const { return sim_.dialogs().boxes(); }

    fs::path WriteFile(const fs::path& name, const std::string& bytes) {
        return sim_.environment().write(name, bytes);
    }

    // The port whose scan found bridge n's USB serial; -1 if none.
    static std::int32_t PortOf(int n) {
        return support::PortOfSerial(std::string("SN-").append(BridgeName(n)));
    }
    static PortRecord Record(std::int32_t portIndex) {
        return *records::PortRecords.Snapshot(portIndex);
    }

    // The data lines of the log file, without the header.
    std::vector<std::string> LogLines() const {
        std::ifstream in(log_.currentLogFile(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        std::vector<std::string> lines;
        std::string text = content.str();
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 2;
        }
        if (!lines.empty()) {
            lines.erase(lines.begin());
        }
        return lines;
    }
    const station::ProductionLog& log() const { return log_; }

    // Only the configuration-memory update: the workers have nothing to do
    // on the disks, so a run is quick.
    void SetConfigurationOnly() {
        records::ProductionSettings& s = settings();
        s.EnVenderCheck = s.EnPartition = s.EnFormat = s.EnRWTest = 0;
        s.EnSWCopy = s.EnFolderCompare = 0;
        s.EnEEPROMUpdate = 1;
    }

  private:
    void SetAllSteps() {
        support::AllStepsOn(settings(), folder() / "RWPattern.txt");
        controls().swImgPathText = (folder() / "image").string();
        records::MPPassLabel = 1;
    }

    support::SimWorld sim_;
    station::ProductionLog log_;
    RecordingRunHost host_;
    std::optional<station::ProductionRun> run_;
};

}  // namespace run_test
