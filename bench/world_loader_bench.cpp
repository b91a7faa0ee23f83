// Loading generated world files of many bridges: each bridge a section of
// its own keys under one of several hubs, as a large bench would be.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/sim/world_loader.h"

namespace {

namespace fs = std::filesystem;

// The port count written into every root and hub section below, and also the divisor that spreads
// the bridges over them.
constexpr int kPortsPerHub = 15;

// Root hubs carry 15 hubs of 15 ports each; bridges fill the hubs' ports.
std::string GeneratedWorld(int bridges) {
    // Rounds up so that a partly filled hub still gets its section: 1000 bridges give 1014 / 15 =
    // 67 hubs, which the next loop puts under 5 roots.
    const int hubs = (bridges + kPortsPerHub - 1) / kPortsPerHub;
    std::string text = "[world]\nName=generated\n";
    for (int root = 0; root * kPortsPerHub < hubs; ++root) {
        text += "[root r" + std::to_string(root) + "]\nPorts=15\n";
    }
    for (int hub = 0; hub < hubs; ++hub) {
        text += "[hub h" + std::to_string(hub) + "]\nAttach=r" +
                std::to_string(hub / kPortsPerHub) + ":" + std::to_string(hub % kPortsPerHub + 1) +
                "\nPorts=15\n";
    }
    // Ports count from 1, so bridge 16 attaches to h1:2. The chip type cycles through 0 to 31,
    // which mixes the types within one file.
    for (int i = 0; i < bridges; ++i) {
        const auto n = std::to_string(i);
        text += "[bridge b" + n + "]\nAttach=h" + std::to_string(i / kPortsPerHub) + ":" +
                std::to_string(i % kPortsPerHub + 1) + "\nChipType=" + std::to_string(i % 32) +
                "\nSerial=QZ" + n + "\nProduct=QZ USB Bridge\nMasterType=ATA\nMasterModel=Disk " +
                n + "\nMasterSectors=2048\nFault1=DF:11=FD check nth=2\n";
    }
    return text;
}

void LoadGeneratedWorld(benchmark::State& state) {
    const auto bridges = static_cast<int>(state.range(0));
    // The random number keeps benchmark processes running at the same time from sharing a file
    // name.
    const fs::path file = fs::temp_directory_path() /
                          ("qz-world-bench-" + std::to_string(std::random_device{}()) + ".ini");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the first load.
    std::ofstream(file, std::ios::binary) << GeneratedWorld(bridges);
    for (auto _ : state) {
        auto result = sim::LoadWorldFile(file);
        if (!result.ok()) {
            // Leaving the loop by break rather than return still reaches the removal of the file
            // below.
            state.SkipWithError(result.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.spec->bridges.size());
    }
    fs::remove(file);
    // Counts bridges rather than files, so the rates of the two sizes can be compared.
    state.SetItemsProcessed(state.iterations() * bridges);
}

BENCHMARK(LoadGeneratedWorld)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
