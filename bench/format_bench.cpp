// The FAT32 formatter against mkfs.fat on the same 2 TB sparse image file:
// one partition of 4,294,967,294 sectors from sector 63, made sparse again
// before every format. Both write the same system area (about 512 MiB of
// FAT); mkfs.fat ends with an fsync, so the formatter's run ends with one too.
//
//   qz_format_bench --benchmark_filter=Fat32 --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bridge/disk_queries.h"
#include "disk/fat32_formatter.h"
#include "platform/platform.h"
#include "platform/sim/sim_device_io.h"
#include "platform/sim/sim_platform.h"
#include "records/run_locks.h"

namespace {

constexpr std::uint64_t kFirstSector = 63;
// This is 2^32 - 2, so the partition's own count still fits 32 bits, but adding the first sector
// does not; hence the 64-bit type.
constexpr std::uint64_t kPartitionSectors = 4294967294;
constexpr std::uint32_t kSectorBytes = 512;

// A world with one bridge and one drive, just large enough for the partition to end on the drive's
// last sector.
sim::WorldSpec TwoTerabyteDisk() {
    sim::WorldSpec world;
    world.name = "format-bench";
    world.volumeArrivalMs = 0;
    sim::HubSpec root;
    root.name = "root";
    root.isRoot = true;
    world.hubs.push_back(root);
    sim::BridgeSpec bridge;
    bridge.name = "b1";
    bridge.place = {"root", 1};
    bridge.chipType = 13;
    sim::DriveSpec drive;
    drive.sectors = kFirstSector + kPartitionSectors;
    drive.geometryHeads = 1;
    drive.geometrySectorsPerTrack = 1;
    bridge.master = drive;
    world.bridges.push_back(std::move(bridge));
    return world;
}

sim::SimPlatformOptions VirtualClock() {
    sim::SimPlatformOptions options;
    options.clock = sim::ClockChoice{sim::ClockKind::Virtual, 1.0};
    return options;
}

// One partitioned 2 TB disk for the whole program.
struct BenchDisk {
    // The order matters: the platform is installed first, since GetDiskLetter gets only a path,
    // and the partition must be in place before its letter is asked for.
    BenchDisk() : platform(TwoTerabyteDisk(), VirtualClock()) {
        platform::install(&platform);
        records::FormatRetryCount = 1;
        const std::string path = platform.world().interfacePathOf("b1", sim::InterfaceKind::Disk);
        platform::PartitionEntry entry;
        // 63 * 512 puts the partition at byte 32256.
        entry.startingOffset = kFirstSector * kSectorBytes;
        entry.partitionLength = static_cast<std::int64_t>(kPartitionSectors * kSectorBytes);
        entry.partitionType = 0x07;
        entry.rewritePartition = true;
        platform::DriveLayout layout;
        layout.partitions.push_back(entry);
        auto& io = platform.deviceIo();
        const auto handle = io.open(path.c_str(), platform::DeviceAccess::ReadWrite, nullptr);
        io.setDriveLayout(handle, layout, false);
        io.close(handle);
        char found[2] = {};
        (void)bridge::GetDiskLetter(path.c_str(), found);  // no letter: found stays empty
        letter = found[0];
        // The host file behind the simulated drive, which mkfs.fat, makeSparse and syncImage use
        // directly.
        platform.world().bridge("b1").inspect(
            [&](sim::BridgeState& state) { image = state.master->disk()->file(); });
    }

    // Every byte of the partition a hole again; the table in sector 0 stays.
    void makeSparse() {
        // Punching holes frees the blocks and makes the range read as zeros. KEEP_SIZE must
        // accompany it and keeps the image at full length. Starting at byte 32256 spares the first
        // 63 sectors.
        const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        ::fallocate(file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                    static_cast<off_t>(kFirstSector * kSectorBytes),
                    static_cast<off_t>(kPartitionSectors * kSectorBytes));
        ::close(file);
    }
    // fsync works on the file, not on one descriptor, so a newly opened one also flushes what the
    // formatter wrote.
    void syncImage() {
        const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        ::fsync(file);
        ::close(file);
    }

    sim::SimPlatform platform;
    std::filesystem::path image;
    char letter = 0;
};

// Created on the first call and shared by both benchmarks, so they format the same image.
BenchDisk& Disk() {
    static BenchDisk disk;
    return disk;
}

void BM_FormatFat32_2TB(benchmark::State& state) {
    auto& disk = Disk();
    for (auto _ : state) {
        state.PauseTiming();
        disk.makeSparse();
        // Emptied outside the timed part, so entries from earlier formats don't pile up.
        disk.platform.simDeviceIo().diskCalls().clear();
        state.ResumeTiming();
        if (disk::FormatFat32(disk.letter, disk::Fat32FormatParams{}) != 1) {
            state.SkipWithError("FormatFat32 failed");
            break;
        }
        // Inside the timed part on purpose, to match the fsync within mkfs.fat's time.
        disk.syncImage();
    }
}
// Wall time is what counts, because waiting for the disk uses hardly any CPU time.
BENCHMARK(BM_FormatFat32_2TB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MkfsFat_2TB(benchmark::State& state) {
    auto& disk = Disk();
    // The options fix the layout: 512-byte sectors, 64 per cluster (32 KiB), 32 reserved, two
    // FATs, 63 hidden sectors. The offset is in sectors but the final size in 1 KiB blocks:
    // 4294967294 * 512 / 1024 = 2147483647. About 2^26 clusters at 4 bytes each make 256 MiB per
    // FAT.
    const std::string command =
        "/usr/sbin/mkfs.fat -F 32 -S 512 -s 64 -R 32 -f 2 -h 63 --offset=63 '" +
        disk.image.string() + "' " + std::to_string(kPartitionSectors * kSectorBytes / 1024) +
        " > /dev/null 2>&1";
    // Checked first, so a missing tool is reported as such and not as a failed format.
    if (!std::filesystem::exists("/usr/sbin/mkfs.fat")) {
        state.SkipWithError("mkfs.fat is not installed (package dosfstools)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        disk.makeSparse();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("mkfs.fat failed");
            break;
        }
    }
}
// mkfs.fat runs as a child process, whose work this process's CPU time would not show.
BENCHMARK(BM_MkfsFat_2TB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
