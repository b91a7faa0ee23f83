// The disk tests against the system's own tools on the same files:
//  - RunRwSpeedTest on a simulated volume against dd with direct I/O on the
//    same test file (ratios of the speeds: ours / dd's, aim at least 0.9);
//  - CompareFolders with "Advance Compare" against diff -r -q on the same
//    two trees (ratio of the times: diff's / ours, aim at least 1.0).
// Both run on the real clock, on the host folder behind the volume E:.
//
//   qz_disk_bench [--rw-mb=256] [--tree-mb=64] [benchmark flags]
// The full-size runs: --rw-mb=2016 --tree-mb=1024.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/take_flag.h"
#include "disk/folder_compare.h"
#include "disk/rw_pattern_file.h"
#include "disk/rw_speed_test.h"
#include "disk/software_copy.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMiB = 1024 * 1024;

// One root hub with one bridge on port 1, whose drive carries the volume E: that both benchmarks
// use.
sim::WorldSpec BenchWorld() {
    sim::WorldSpec world;
    world.name = "disk-bench";
    sim::HubSpec root;
    root.name = "root";
    root.isRoot = true;
    world.hubs.push_back(root);
    sim::BridgeSpec bridge;
    bridge.name = "b1";
    bridge.place = {"root", 1};
    bridge.chipType = 13;
    bridge.master = sim::DriveSpec{};
    // 2^21 sectors of 512 bytes make 1 GiB, so the shift turns GiB into sectors.
    bridge.master->sectors = std::uint64_t{64} << 21;  // 64 GiB, sparse
    bridge.master->volumes = "E";
    world.bridges.push_back(std::move(bridge));
    return world;
}

// Built on the first call and kept until the program exits, because platform::install is given its
// address. The real clock makes our times comparable with those of dd and diff.
sim::SimPlatform& Platform() {
    static sim::SimPlatform platform(BenchWorld(),
                                     {sim::ClockChoice{sim::ClockKind::Real, 1.0}, false});
    return platform;
}

// The output of a command, with its wall time.
struct CommandRun {
    std::string output;
    double seconds = 0.0;
    int status = 0;
};

// Joins stderr to the output, since dd prints its report there. The time covers the shell's start
// as well as the command. status is the raw wait status from pclose, 0 only when the command
// exited with 0, or -1 when no pipe could be opened.
CommandRun Run(const std::string& command) {
    CommandRun run;
    const auto start = Clock::now();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        run.status = -1;
        return run;
    }
    char chunk[512];
    // Reads to the end of the output before pclose, so the command can't block on a full pipe or
    // be cut off while still writing.
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
        run.output += chunk;
    }
    run.status = pclose(pipe);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

// The seconds dd reports: "... copied, 0.123 s, ...".
std::optional<double> DdSeconds(const std::string& output) {
    const auto at = output.find("copied, ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // 8 is the length of "copied, "; strtod stops at the blank before the "s", so "copied, 0.5 s"
    // gives 0.5.
    return std::strtod(output.c_str() + at + 8, nullptr);
}

// One pair of speeds; BM_RwSpeedTest also uses it to add up the speeds of all iterations before
// dividing.
struct Speeds {
    double write = 0.0;
    double read = 0.0;
};

// dd writing and reading the same test file in 32 MiB blocks, past the cache.
std::optional<Speeds> DdSpeeds(const fs::path& file, std::uint64_t blocks) {
    const std::string count = " bs=32M count=" + std::to_string(blocks);
    const auto write = DdSeconds(
        Run("dd if=/dev/zero of='" + file.string() + "'" + count + " oflag=direct").output);
    // The read needs the file that the write has just made, so the order is fixed and the file is
    // removed only afterwards.
    const auto read = DdSeconds(
        Run("dd if='" + file.string() + "' of=/dev/null" + count + " iflag=direct").output);
    fs::remove(file);
    // A missing report means dd failed, for instance where the file system refuses direct I/O; a
    // zero time would divide by zero below.
    if (!write || !read || *write <= 0.0 || *read <= 0.0) {
        return std::nullopt;
    }
    // The size comes from kRwBlockBytes while dd is told bs=32M, so the two must stay equal. Eight
    // blocks are 256 MiB, and 0.5 s then means 512 MiB/s.
    const double mib = static_cast<double>(blocks * disk::kRwBlockBytes / kMiB);
    return Speeds{mib / *write, mib / *read};
}

// Fills the global pattern buffer in memory and marks it as loaded at full length. The fixed seed
// gives the same bytes on each run.
void FillPattern() {
    std::mt19937 random(6041);
    for (auto& byte : disk::RwPatternBuffers.bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    disk::RwPatternBuffers.storedBytes = static_cast<std::int32_t>(disk::kRwPatternBytes);
    disk::RwPatternBuffers.loaded = true;
}

void BM_RwSpeedTest(benchmark::State& state) {
    const auto sizeMB = static_cast<std::int32_t>(state.range(0));
    // Rounds up to whole 32 MiB blocks: 256 gives 8, 257 gives 9.
    const std::uint64_t blocks = (static_cast<std::uint64_t>(sizeMB) + 31) / 32;
    // The host path behind the E: file lets dd work on the same file as our test. The platform
    // must already be installed here.
    const fs::path file = *platform::current().volumes().hostPath("E:\\targetTestFile.mas");
    FillPattern();
    Speeds ours;
    Speeds dd;
    for (auto _ : state) {
        float read = 0.0f;
        float write = 0.0f;
        if (disk::RunRwSpeedTest('E', read, write, sizeMB) == 0) {
            state.SkipWithError("the read/write test failed");
            return;
        }
        // dd runs with the timer paused, so the reported iteration time is ours alone. It rewrites
        // the test file, and DdSpeeds then deletes it, so the next iteration starts without one.
        state.PauseTiming();
        const auto tool = DdSpeeds(file, blocks);
        state.ResumeTiming();
        if (!tool) {
            state.SkipWithError("dd with direct I/O did not run");
            return;
        }
        ours.write += write;
        ours.read += read;
        dd.write += tool->write;
        dd.read += tool->read;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["write_MiBps"] = ours.write / n;
    state.counters["read_MiBps"] = ours.read / n;
    state.counters["dd_write_MiBps"] = dd.write / n;
    state.counters["dd_read_MiBps"] = dd.read / n;
    // Both sums cover the same iterations, so their ratio equals the ratio of the means and needs
    // no division by n.
    state.counters["write_vs_dd"] = ours.write / dd.write;
    state.counters["read_vs_dd"] = ours.read / dd.read;
}

// A software image of about totalMB: 32 folders in two levels, files of
// 4 KiB to 40 MiB in turn, random bytes.
void MakeImage(const fs::path& folder, std::uint64_t totalMB) {
    // One round of the six sizes adds up to a little under 56 MiB.
    static constexpr std::uint64_t kSizes[] = {4 << 10,  60 << 10,  900 << 10,
                                               3 * kMiB, 12 * kMiB, 40 * kMiB};
    std::mt19937_64 random(2105);
    std::vector<std::uint64_t> chunk(kMiB / 8);
    std::uint64_t left = totalMB * kMiB;
    for (std::size_t i = 0; left > 0; ++i) {
        const fs::path dir =
            folder / ("part" + std::to_string(i % 8)) / ("sub" + std::to_string(i % 4));
        fs::create_directories(dir);
        // The last file is cut to what is left, so the total is exact. For 64 MB the second round
        // stops at its fifth file, which gets 4216 KiB instead of 12 MiB.
        const std::uint64_t size = std::min(left, kSizes[i % std::size(kSizes)]);
        std::ofstream out(dir / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
        for (std::uint64_t written = 0; written < size;) {
            // Fresh random words for each chunk of up to 1 MiB keep files and chunks from
            // repeating one another.
            for (auto& word : chunk) {
                word = random();
            }
            const std::uint64_t now = std::min<std::uint64_t>(size - written, kMiB);
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(now));
            written += now;
        }
        left -= size;
    }
}

void BM_FolderCompare(benchmark::State& state) {
    const auto treeMB = static_cast<std::uint64_t>(state.range(0));
    const fs::path master =
        fs::temp_directory_path() / ("qz_bench_image_" + std::to_string(treeMB));
    fs::remove_all(master);
    MakeImage(master, treeMB);
    // Our code reaches the copy as E:\SW through the simulated volume, while diff reads the same
    // files through this host path.
    const fs::path copy = *platform::current().volumes().hostPath("E:\\SW");
    fs::remove_all(copy);
    // The counting pass fills these settings from the master; CompareFolders later works from
    // them.
    records::ProductionSettings counted;
    (void)disk::CompareFolderTree(master.c_str(), "", 0, counted);  // counting only
    if (disk::CopySoftwareImage((master.string() + "\\*.*").c_str(), "E:\\SW") == 0) {
        state.SkipWithError("the software copy failed");
        return;
    }
    counted.bAdvenceCompare = 1;
    const std::string diff = "diff -r -q '" + master.string() + "' '" + copy.string() + "'";
    Run(diff);  // both trees in the page cache before the first timing
    double oursSeconds = 0.0;
    double diffSeconds = 0.0;
    for (auto _ : state) {
        // Each iteration gets its own copy of the counted settings, so whatever one compare
        // changes in them can't reach the next.
        records::ProductionSettings settings = counted;
        const auto start = Clock::now();
        const int matched = disk::CompareFolders(master.c_str(), "E:\\SW", settings);
        // Our time is also taken by hand, because the counters need it as a number to set against
        // diff's.
        oursSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        const CommandRun tool = Run(diff);
        state.ResumeTiming();
        // Times count only when both sides find the trees equal: a compare that stops at a
        // difference would look too fast.
        if (matched == 0 || tool.status != 0) {
            state.SkipWithError("the trees did not compare equal");
            break;
        }
        diffSeconds += tool.seconds;
    }
    state.counters["ours_s"] = oursSeconds / static_cast<double>(state.iterations());
    state.counters["diff_s"] = diffSeconds / static_cast<double>(state.iterations());
    state.counters["diff_vs_ours"] = diffSeconds / oursSeconds;
    // The factor 2 counts master and copy: a 64 MiB tree is 128 MiB per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * treeMB * kMiB * 2));
    fs::remove_all(master);
    fs::remove_all(copy);
}

}  // namespace

// Takes its own two flags before the library parses the rest of the command line, then installs
// the platform, which the benchmarks reach through platform::current().
int main(int argc, char** argv) {
    const std::int64_t rwMB = bench::TakeFlag(argc, argv, "rw-mb", 256);
    const std::int64_t treeMB = bench::TakeFlag(argc, argv, "tree-mb", 64);
    platform::install(&Platform());
    benchmark::RegisterBenchmark("BM_RwSpeedTest", BM_RwSpeedTest)
        ->Arg(rwMB)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // A fixed iteration count makes the library run the function without trial rounds, each of
    // which would build and copy the trees again.
    benchmark::RegisterBenchmark("BM_FolderCompare", BM_FolderCompare)
        ->Arg(treeMB)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Uninstalled before the static platform is destroyed at exit, so no pointer to a dead object
    // stays behind.
    platform::install(nullptr);
    return 0;
}
