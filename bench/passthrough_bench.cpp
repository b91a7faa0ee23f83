// Simulated pass-through commands per second: the whole road of a command
// (transport, open and close, the emulated bridge's table and state), for a
// small status read and for 64 KB of flash, on one bridge and on twenty
// bridges driven at once as a production run drives them.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bridge/scsi_transport.h"
#include "bridge/taskfile_commands.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

namespace {

constexpr int kBridges = 20;
constexpr std::uint32_t k64K = 64 * 1024;

// Twenty chip-type-13 bridges (configuration in flash) on two hubs.
sim::WorldSpec Bench() {
    sim::WorldSpec world;
    world.name = "bench";
    for (const char* name : {"hubA", "hubB"}) {
        sim::HubSpec root;
        root.name = name;
        root.isRoot = true;
        root.ports = 10;
        world.hubs.push_back(root);
    }
    for (int i = 0; i < kBridges; ++i) {
        sim::BridgeSpec bridge;
        char name[16];
        std::snprintf(name, sizeof name, "b%d",
                      i + 1);  // "b" + ... draws GCC 12's false -Wrestrict
        bridge.name = name;
        bridge.place = {i < 10 ? "hubA" : "hubB", static_cast<std::uint32_t>(i % 10 + 1)};
        bridge.chipType = 13;
        char serial[16];
        std::snprintf(serial, sizeof serial, "BENCH%04d", 1000 + i);
        bridge.serial = serial;
        bridge.master = sim::DriveSpec{};
        world.bridges.push_back(std::move(bridge));
    }
    return world;
}

// One platform for the whole program, installed before the first benchmark.
struct BenchWorld {
    BenchWorld() : platform(Bench(), Options()) {
        for (int i = 0; i < kBridges; ++i) {
            auto& bridge = platform.world().bridgeAt(static_cast<std::size_t>(i));
            bridge.setCommandLogLimit(1024);  // the log's cost counts, its growth does not
            paths.push_back(
                platform.world().interfacePathOf(bridge.name(), sim::InterfaceKind::Disk));
        }
        platform::install(&platform);
    }
    static sim::SimPlatformOptions Options() {
        sim::SimPlatformOptions options;
        options.clock = sim::ClockChoice{sim::ClockKind::Virtual, 1.0};
        return options;
    }
    sim::SimPlatform platform;
    std::vector<std::string> paths;
};

BenchWorld& World() {
    static BenchWorld world;
    return world;
}

const char* PathOf(const benchmark::State& state) {
    return World().paths[static_cast<std::size_t>(state.thread_index()) % kBridges].c_str();
}

void StatusWordRead(benchmark::State& state) {
    const char* path = PathOf(state);
    std::uint8_t status[2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(bridge::ReadBridgeStatusWord(path, status));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StatusWordRead)->ThreadRange(1, kBridges)->UseRealTime();

// The task-file flash read carries at most 8192 bytes: 64 KB is eight blocks.
void FlashRead64KAsEightBlocks(benchmark::State& state) {
    const char* path = PathOf(state);
    std::vector<std::uint8_t> buffer(k64K);
    for (auto _ : state) {
        for (std::uint32_t offset = 0; offset < k64K; offset += bridge::kMaxFlashBlockBytes) {
            benchmark::DoNotOptimize(bridge::ReadFlashBlockDf(path, offset, buffer.data() + offset,
                                                              bridge::kMaxFlashBlockBytes));
        }
    }
    state.SetItemsProcessed(state.iterations() * 8);
    state.SetBytesProcessed(state.iterations() * k64K);
}
BENCHMARK(FlashRead64KAsEightBlocks)->ThreadRange(1, kBridges)->UseRealTime();

// One raw 64 KB data-in command: DF 10 01 00 00 ... FA, 24-bit length.
void RawDataIn64K(benchmark::State& state) {
    const char* path = PathOf(state);
    const std::array<std::uint8_t, 12> cdb = {0xDF, 0x10, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xFA};
    std::vector<std::uint8_t> buffer(k64K);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bridge::SendScsiCommandIn(path, cdb.data(), 12, buffer.data(), k64K));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * k64K);
}
BENCHMARK(RawDataIn64K)->ThreadRange(1, kBridges)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    World();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
