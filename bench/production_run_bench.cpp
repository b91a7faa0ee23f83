// A whole production run on the simulated world, twenty ports against one:
// the workers run side by side, so twenty ports should take little longer
// than the slowest one plus the sections that are one port at a time on
// purpose (the measured read/write pass under RwTestLock, restarts and
// system formats under PortResetLock). The clock runs 1000 times faster
// than real time, so the one-second waits of the steps are short and what
// is measured is the station's own work and the simulated disks' I/O.
//
// Prints the ratio of the wall times, the same against the aim (the 1-port
// run plus nineteen more ports' worth of the serialised sections, which a
// probe thread measures in the 1-port run by watching the two locks), and
// the peak resident memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_platform.h"
#include "records/run_locks.h"
#include "station/production_run.h"
#include "tests/station/run_station.h"

namespace {

constexpr double kClockScale = 1000.0;

// A station of `ports` bridges running every disk step, on the scaled clock.
std::unique_ptr<run_test::RunStation> MakeStation(int ports) {
    auto station = std::make_unique<run_test::RunStation>(
        run_test::Bridges(ports), "", sim::ClockChoice{sim::ClockKind::Scaled, kClockScale});
    station->settings().EnVenderCheck = 0;
    return station;
}

// The resident set's high-water mark of this process, in MB; 0 where the
// system does not tell.
double PeakMemoryMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// Measures how long RwTestLock and PortResetLock are held, by trying them
// every 200 microseconds from a thread of its own.
class LockProbe {
  public:
    LockProbe() : thread_([this] { Watch(); }) {}
    ~LockProbe() {
        stop_ = true;
        thread_.join();
    }
    double heldMs() const { return heldMs_.load(); }

  private:
    static bool Held(std::mutex& lock) {
        if (!lock.try_lock()) {
            return true;
        }
        lock.unlock();
        return false;
    }
    void Watch() {
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const auto now = Clock::now();
            if (Held(records::RwTestLock) || Held(records::PortResetLock)) {
                heldMs_ = heldMs_ + std::chrono::duration<double, std::milli>(now - last).count();
            }
            last = now;
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<double> heldMs_{0.0};
    std::thread thread_;
};

void BM_ProductionRun(benchmark::State& state) {
    const int ports = static_cast<int>(state.range(0));
    double serialisedMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto station = MakeStation(ports);
        std::optional<LockProbe> probe;
        if (ports == 1) {
            probe.emplace();
        }
        state.ResumeTiming();
        const station::RunOutcome outcome = station->Execute();
        state.PauseTiming();
        serialisedMs += probe ? probe->heldMs() : 0.0;
        probe.reset();
        if (outcome != station::RunOutcome::Finished || !station->run().allPassed()) {
            state.SkipWithError("the run did not pass");
        }
        station.reset();
        state.ResumeTiming();
    }
    state.counters["ports"] = ports;
    state.counters["serialised_ms"] = serialisedMs / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = PeakMemoryMB();
}
BENCHMARK(BM_ProductionRun)
    ->Arg(1)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The console report, and afterwards the ratio of the two runs' wall times.
class RatioReporter final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const double ports = run.counters.at("ports").value;
                wallMs_[ports] = run.GetAdjustedRealTime();
                serialisedMs_[ports] = run.counters.at("serialised_ms").value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Summary() const {
        if (wallMs_.count(1) == 0 || wallMs_.count(20) == 0) {
            return;
        }
        const double one = wallMs_.at(1);
        const double twenty = wallMs_.at(20);
        const double aim = one + 19.0 * serialisedMs_.at(1);
        std::cout << "20-port run / 1-port run, wall time: " << twenty / one
                  << "\n20-port run / (1-port run + 19 x its serialised " << serialisedMs_.at(1)
                  << " ms): " << twenty / aim << "\npeak resident memory: " << PeakMemoryMB()
                  << " MB\n";
    }

  private:
    std::map<double, double> wallMs_;
    std::map<double, double> serialisedMs_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summary();
    benchmark::Shutdown();
    return 0;
}
