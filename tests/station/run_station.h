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

namespace run_test {

namespace fs = std::filesystem;
using records::FieldText;
using records::PortRecord;
using station::RunOutcome;

// Twenty station ports: two root hubs of ten, walked in that order.
inline constexpr int kPortsPerRoot = 10;

inline std::string Roots() {
    return "[root r1]\nKind=root_hub30\nPorts=10\n[root r2]\nKind=root_hub20\nPorts=10\n";
}

inline std::string BridgeName(int n) {
    std::ostringstream name;
    name << (n < 10 ? "b0" : "b") << n;
    return name.str();
}

// Bridge n (1 to 20) sits on station port n: chip type 4 with an ATA disk.
inline std::string Bridges(int count, const std::map<int, std::string>& extras = {}) {
    std::ostringstream text;
    text << Roots();
    for (int n = 1; n <= count; ++n) {
        const int root = n <= kPortsPerRoot ? 1 : 2;
        const int port = n <= kPortsPerRoot ? n : n - kPortsPerRoot;
        const auto extra = extras.find(n);
        text << "[bridge " << BridgeName(n) << "]\nAttach=r" << root << ':' << port
             << "\nChipType=4\nMasterType=ATA\nSerial=SN-" << BridgeName(n) << '\n'
             << (extra != extras.end() ? extra->second : "");
    }
    return text.str();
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
// told otherwise), a program folder of its own with the log folder, a
// pattern file and a software image, every message box recorded, and the
// window a RecordingRunHost whose settings turn on every step the worker
// runs.
class RunStation {
  public:
    static constexpr std::size_t kCommandLogLimit = 256;

    explicit RunStation(const std::string& worldText, const std::string& worldKeys = "",
                        sim::ClockChoice clock = {sim::ClockKind::Virtual, 1.0})
        : folder_(fs::temp_directory_path() / FolderName()),
          sim_(Parsed(std::string("[world]\nName=run\n").append(worldKeys).append(worldText)),
               Options(clock)) {
        fs::create_directories(folder_);
        // A run writes gigabytes through twenty bridges; their logs keep only
        // the newest commands, enough for what a run test looks at.
        for (std::size_t i = 0; i < sim_.world().bridgeCount(); ++i) {
            sim_.world().bridgeAt(i).setCommandLogLimit(kCommandLogLimit);
        }
        sim_.simSystem().setProgramFolder(folder_);
        platform::install(&sim_);
        platform::installDialogs(&dialogs_);
        records::ResetSettingsGlobals();
        records::PortRecords.ClearAll();
        disk::ResetRwPattern();
        station::EnsureLogFolder();
        log_ = station::ProductionLog::SetUp();
        WriteFile("RWPattern.txt", PatternText(0));
        WriteFile("image/setup.exe", "MZ setup");
        WriteFile("image/readme.txt", "read me");
        WriteFile("image/drivers/bridge.inf", "[Version]");
        SetAllSteps();
        run_.emplace(host_, log_);
    }
    ~RunStation() {
        run_.reset();
        platform::installDialogs(nullptr);
        platform::install(nullptr);
        records::ResetSettingsGlobals();
        records::PortRecords.ClearAll();
        disk::ResetRwPattern();
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    RunStation(const RunStation&) = delete;
    RunStation& operator=(const RunStation&) = delete;

    RunOutcome Execute() { return run_->ExecuteBtnClick(); }

    RecordingRunHost& host() { return host_; }
    records::ProductionSettings& settings() { return host_.live.settings; }
    station::LiveControls& controls() { return host_.live.controls; }
    station::ProductionRun& run() { return *run_; }
    sim::SimBridge& bridge(int n) { return sim_.world().bridge(BridgeName(n)); }
    const fs::path& folder() const { return folder_; }
    std::vector<std::string> messages() const { return dialogs_.texts(); }
    std::vector<platform::MessageRequest> boxes() const { return dialogs_.boxes(); }

    fs::path WriteFile(const fs::path& name, const std::string& bytes) {
        const fs::path file = folder_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    // The port whose scan found bridge n's USB serial; -1 if none.
    static std::int32_t PortOf(int n) {
        const std::string serial = std::string("SN-").append(BridgeName(n));
        const auto all = records::PortRecords.SnapshotAll();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].inUse != 0 && FieldText(all[i].serial) == serial) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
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
        records::ProductionSettings& s = settings();
        s.EnVenderCheck = 1;
        records::CopyText(s.VerifyVenderID, "1F3C");
        records::CopyText(s.VerifyProductID, "6A21");
        records::CopyText(s.VerifyStringA, "QZ Technology");
        records::CopyText(s.VerifyStringB, "QZ USB Bridge");
        s.EnCheckDiskName = 1;
        records::CopyText(s.DiskName, "QZ QZ416 Bridge");
        s.EnPartition = 1;
        s.EnFormat = 1;
        records::CopyText(s.DiskLabel, "QZDISK");
        s.EnRWTest = 1;
        s.RWDataSize = 2;
        s.PerfShift = 1.0f;
        records::CopyText(s.WriteFileName, (folder_ / "RWPattern.txt").string());
        s.EnSWCopy = 1;
        s.EnFolderCompare = 1;
        records::CopyText(s.SwDstFolder, "SW");
        controls().swImgPathText = (folder_ / "image").string();
        records::MPPassLabel = 1;
    }
    // A world text of the fixture's own that does not parse is a fault of
    // the test itself.
    static sim::WorldSpec Parsed(const std::string& text) {
        auto parsed = sim::ParseWorld(text, "run-test");
        if (!parsed.ok()) {
            throw std::invalid_argument(parsed.error);
        }
        return std::move(*parsed.spec);
    }
    static std::string FolderName() {
        std::ostringstream name;
        name << "qz-run-" << std::random_device{}();
        return name.str();
    }
    static sim::SimPlatformOptions Options(sim::ClockChoice clock) {
        sim::SimPlatformOptions options;
        options.clock = clock;
        return options;
    }

    fs::path folder_;
    sim::SimPlatform sim_;
    sim::RecordingDialogs dialogs_;
    station::ProductionLog log_;
    RecordingRunHost host_;
    std::optional<station::ProductionRun> run_;
};

}  // namespace run_test
