#pragma once
// The fixture of the firmware-step tests: simulated bridges on one root hub,
// scanned and tied up as a run does, and port workers run with only the
// programming steps on, a firmware image of the test's own, and a window
// that records what each posting of the first port showed.
//
//   FirmwareBench bench({{"b1", "ChipType=9\n"}});
//   bench.live().EnFWUpdate = 1;
//   bench.setFirmware(fwmaker::MakeFirmwareFile(9, "6281"));
//   bench.run();
//   EXPECT_EQ(bench.record().firmwareState, StepState::Pass);
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "records/fixed_text.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "station/port_worker.h"
#include "station/run_context.h"
#include "tests/station/port_world.h"
#include "tests/station/quiet_run_host.h"

namespace firmware_test {

using records::PortRecord;
using records::StepState;
using Bytes = std::vector<std::uint8_t>;

inline constexpr StepState F = StepState::Fail;
inline constexpr StepState O = StepState::NotRun;
inline constexpr StepState P = StepState::Pass;
inline constexpr StepState R = StepState::Running;

// How many commands of the bridge's log begin with these bytes.
inline std::size_t Sent(sim::SimBridge& bridge, const Bytes& head) {
    const auto log = bridge.commandLog();
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const auto& record) {
        return std::equal(head.begin(), head.end(), record.cdb.begin());
    }));
}

// What one posting shows of the programming steps.
struct FirmwareView {
    StepState check = StepState::NotRun;
    StepState eeprom = StepState::NotRun;
    StepState firmware = StepState::NotRun;
    std::int32_t progress = 0;
    std::int32_t result = 0;

    static FirmwareView Of(const PortRecord& r) {
        return {r.firmwareCheckState, r.eepromState, r.firmwareState, r.progress, r.result};
    }
    bool operator==(const FirmwareView&) const = default;
};

inline void PrintTo(const FirmwareView& v, std::ostream* out) {
    const auto n = [](StepState s) { return static_cast<int>(s); };
    *out << "{check " << n(v.check) << " ee " << n(v.eeprom) << " fw " << n(v.firmware)
         << " progress " << v.progress << " result " << v.result << "}";
}

// The window: the postings, and what the watched port showed at each.
class FirmwareHost final : public station_test::QuietRunHost {
  public:
    void watch(std::int32_t portIndex) { portIndex_ = portIndex; }
    // Runs on the posting thread after the view is taken.
    void onPost(std::function<void()> hook) { hook_ = std::move(hook); }

    void PostPortStatus() override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++posts_;
            if (portIndex_ >= 0) {
                views_.push_back(FirmwareView::Of(*records::PortRecords.Snapshot(portIndex_)));
            }
        }
        if (hook_) {
            hook_();
        }
    }

    std::vector<FirmwareView> views() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return views_;
    }
    int posts() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return posts_;
    }

  private:
    std::int32_t portIndex_ = -1;
    std::function<void()> hook_;
    mutable std::mutex mutex_;
    std::vector<FirmwareView> views_;
    int posts_ = 0;
};

struct BenchBridge {
    std::string name;
    std::string extra;  // more keys of its section
};

inline std::string BridgesText(const std::vector<BenchBridge>& bridges) {
    std::string text = port_test::Root(8);
    int port = 1;
    for (const auto& bridge : bridges) {
        text += port_test::Bridge(bridge.name, "root:" + std::to_string(port++), bridge.extra);
    }
    return text;
}

class FirmwareBench {
  public:
    FirmwareBench() : FirmwareBench({BenchBridge{"b1", ""}}) {}
    FirmwareBench(std::initializer_list<BenchBridge> bridges, const std::string& worldKeys = "")
        : FirmwareBench(std::vector<BenchBridge>(bridges), worldKeys) {}
    FirmwareBench(const std::vector<BenchBridge>& bridges, const std::string& worldKeys)
        : world_(BridgesText(bridges), worldKeys), names_(NamesOf(bridges)) {
        world_.scanAndTieUp(static_cast<int>(bridges.size()));
        host_.watch(world_.portOf(names_.front()));
        context_.host = &host_;
        copy_.MPResetWait = 30;
        copy_.EEPROMRetry = 3;
        context_.live.settings.EEPROMRetry = 3;
    }

    FirmwareBench(const FirmwareBench&) = delete;
    FirmwareBench& operator=(const FirmwareBench&) = delete;

    port_test::PortWorld& world() { return world_; }
    sim::SimBridge& bridge(const std::string& name = "b1") { return world_.bridge(name); }
    records::ProductionSettings& live() { return context_.live.settings; }
    station::LiveControls& controls() { return context_.live.controls; }
    station::StationSwitches& switches() { return context_.switches; }
    records::ProductionSettings& copy() { return copy_; }
    FirmwareHost& host() { return host_; }
    std::int32_t port(const std::string& name = "b1") { return world_.portOf(name); }
    PortRecord record(const std::string& name = "b1") {
        return port_test::PortWorld::record(port(name));
    }

    // The run's loaded firmware file.
    void setFirmware(std::vector<std::uint8_t> bytes) {
        firmware_ = std::move(bytes);
        context_.firmwareImage = firmware_;
    }
    // Both updates, as the window gives them to the workers.
    void updates(bool fw, bool ee) {
        live().EnFWUpdate = copy().EnFWUpdate = fw ? 1 : 0;
        live().EnEEPROMUpdate = copy().EnEEPROMUpdate = ee ? 1 : 0;
    }

    // The first bridge's worker, on the test's thread.
    int run() { return RunWorker(names_.front()); }
    // Every bridge's worker at once.
    void runAll() {
        std::vector<std::thread> workers;
        for (const auto& name : names_) {
            workers.emplace_back([this, name] { RunWorker(name); });
        }
        for (auto& worker : workers) {
            worker.join();
        }
    }

  private:
    static std::vector<std::string> NamesOf(const std::vector<BenchBridge>& bridges) {
        std::vector<std::string> names;
        for (const auto& bridge : bridges) {
            names.push_back(bridge.name);
        }
        return names;
    }
    int RunWorker(const std::string& name) {
        auto job = std::make_unique<records::PortJob>();
        job->portIndex = world_.portOf(name);
        job->settings = copy_;
        return station::PortWorkerThreadProc(std::move(job), context_);
    }

    port_test::PortWorld world_;
    std::vector<std::string> names_;
    FirmwareHost host_;
    station::RunContext context_;
    records::ProductionSettings copy_;
    std::vector<std::uint8_t> firmware_;
};

}  // namespace firmware_test
