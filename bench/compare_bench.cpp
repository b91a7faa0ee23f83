// The folder compare against diff -r -q, each as a whole process on the
// same two trees, so that start-up, the walk and every look-up count:
// qz_compare_folders (compare_folders_tool.cpp) and diff, in turns, on
// three trees built in a temp folder: many small files, some middle-sized
// ones, a few large ones. Each tree and its copy hold the same random bytes
// and times; both are read once before the timing, so the page cache holds
// them (a tree too large for it measures the disk as well).
//
// The iteration time is ours; counters: ours_s, diff_s and diff_vs_ours
// (diff's time / ours: 1 or more is at least as fast as diff).
//
//   qz_compare_bench [--small=10000] [--middle=100] [--large=4]
//                    [--large-mib=256] [benchmark flags]
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/take_flag.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kKiB = 1024;

struct Tree {
    std::string name;
    std::int64_t files = 0;
    std::uint64_t fileBytes = 0;
};

// Runs a command without its output; its exit status, -1 when it did not run.
int Quiet(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Seconds(const std::string& command, int& status) {
    const auto start = Clock::now();
    status = Quiet(command);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// files of fileBytes random bytes each, 100 to a folder, written to both
// trees with the same last-write time.
void BuildTrees(const Tree& tree, const fs::path& master, const fs::path& copy) {
    std::mt19937_64 random(2105);
    std::vector<std::uint64_t> bytes((tree.fileBytes + 7) / 8);
    const auto time = fs::file_time_type::clock::now();
    for (std::int64_t i = 0; i < tree.files; ++i) {
        for (auto& word : bytes) {
            word = random();
        }
        const fs::path name = fs::path("d" + std::to_string(i / 100)) / ("f" + std::to_string(i));
        for (const fs::path& root : {master, copy}) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(tree.fileBytes));
            fs::last_write_time(root / name, time);
        }
    }
}

void BM_CompareAgainstDiff(benchmark::State& state, const Tree& tree) {
    const fs::path folder = fs::temp_directory_path() / ("qz_compare_bench_" + tree.name);
    const fs::path master = folder / "master";
    const fs::path copy = folder / "copy";
    fs::remove_all(folder);
    BuildTrees(tree, master, copy);
    const std::string ours = Quoted(QZ_COMPARE_FOLDERS) + " " + Quoted(master) + " " + Quoted(copy);
    const std::string diff = "diff -r -q " + Quoted(master) + " " + Quoted(copy);
    int status = 0;
    Seconds(diff, status);  // both trees into the page cache
    double oursSeconds = 0.0;
    double diffSeconds = 0.0;
    for (auto _ : state) {
        int oursStatus = 0;
        int diffStatus = 0;
        const double oursNow = Seconds(ours, oursStatus);
        diffSeconds += Seconds(diff, diffStatus);
        oursSeconds += oursNow;
        state.SetIterationTime(oursNow);
        if (oursStatus != 0 || diffStatus != 0) {
            state.SkipWithError("the trees did not compare equal");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = oursSeconds / n;
    state.counters["diff_s"] = diffSeconds / n;
    state.counters["diff_vs_ours"] = oursSeconds > 0.0 ? diffSeconds / oursSeconds : 0.0;
    fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t small = bench::TakeFlag(argc, argv, "small", 10000);
    const std::int64_t middle = bench::TakeFlag(argc, argv, "middle", 100);
    const std::int64_t large = bench::TakeFlag(argc, argv, "large", 4);
    const auto largeMiB = static_cast<std::uint64_t>(bench::TakeFlag(argc, argv, "large-mib", 256));
    static const std::vector<Tree> trees = {
        {"small_4KiB", small, 4 * kKiB},
        {"middle_100KiB", middle, 100 * kKiB},
        {"large_" + std::to_string(largeMiB) + "MiB", large, largeMiB * kKiB * kKiB},
    };
    for (const Tree& tree : trees) {
        benchmark::RegisterBenchmark(("BM_CompareAgainstDiff/" + tree.name).c_str(),
                                     BM_CompareAgainstDiff, tree)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
