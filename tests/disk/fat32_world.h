#pragma once
// Bridge disks with one partition of an exact size from sector 63 each,
// whose volumes have arrived with drive letters, on the virtual clock: the
// fixture of the formatter tests. The outside tools (fsck.fat, blkid, minfo)
// read a sparse copy of the partition's bytes of the disk image.
//
//   Fat32World world(65536);
//   ASSERT_EQ(disk::FormatFat32(world.letter(), {}), 1);
//   EXPECT_FSCK_CLEAN(world);
#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "bridge/disk_queries.h"
#include "platform/sim/sim_device_io.h"
#include "platform/sim/sim_platform.h"
#include "records/run_locks.h"
#include "tests/disk/disk_world.h"  // FindTool, RunTool, TOOL_MISSING
#include "tests/support/sim_world.h"

namespace disk_test {

inline constexpr std::uint64_t kPartitionStartSector = 63;

// The little-endian 32-bit value at an offset.
inline std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at)) | bytes.at(at + 1) << 8 |
           bytes.at(at + 2) << 16 | static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

// Copies length bytes at offset of a sparse file into a new sparse file,
// data extents only, so that a 2 TiB partition costs what was written.
inline bool CopySparseRange(const std::filesystem::path& from, std::uint64_t offset,
                            std::uint64_t length, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0 && ::ftruncate(out, static_cast<off_t>(length)) == 0;
    std::vector<char> chunk(1 << 20);
    for (std::uint64_t at = 0; ok && at < length;) {
        const off_t data = ::lseek(in, static_cast<off_t>(offset + at), SEEK_DATA);
        if (data < 0 || static_cast<std::uint64_t>(data) >= offset + length) {
            break;  // only holes are left
        }
        at = static_cast<std::uint64_t>(data) - offset;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - at));
        const ssize_t got = ::pread(in, chunk.data(), want, data);
        ok = got > 0 && ::pwrite(out, chunk.data(), static_cast<std::size_t>(got),
                                 static_cast<off_t>(at)) == got;
        at += static_cast<std::uint64_t>(got > 0 ? got : 0);
    }
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ::close(out);
    return ok;
}

// Bridges "b1", "b2", ... each with one disk of 63 + partitionSectors
// sectors (an exact 1 x 1 geometry) partitioned as one volume.
class Fat32World {
  public:
    explicit Fat32World(std::uint64_t partitionSectors, std::uint32_t sectorSize = 512,
                        std::size_t bridges = 1)
        : sim_(Spec(partitionSectors, sectorSize, bridges)),
          sectors_(partitionSectors),
          sectorSize_(sectorSize) {
        records::FormatRetryCount = 5;
        for (std::size_t i = 0; i < bridges; ++i) {
            letters_.push_back(partitionAndFindLetter(NameOf(i)));
        }
        forget();
    }
    Fat32World(const Fat32World&) = delete;
    Fat32World& operator=(const Fat32World&) = delete;

    static std::string NameOf(std::size_t index) { return "b" + std::to_string(index + 1); }

    char letter(std::size_t index = 0) const { return letters_.at(index); }
    sim::SimPlatform& platform() { return sim_.platform(); }
    sim::World& world() { return sim_.world(); }
    sim::VirtualClock& clock() { return sim_.clock(); }
    sim::SimDeviceIo& io() { return platform().simDeviceIo(); }
    sim::SimBridge& bridge(std::size_t index = 0) { return world().bridge(NameOf(index)); }
    std::uint32_t sectorSize() const { return sectorSize_; }
    std::uint64_t partitionOffset() const { return kPartitionStartSector * sectorSize_; }
    std::uint64_t partitionBytes() const { return sectors_ * sectorSize_; }
    std::string volumePath(std::size_t index = 0) const {
        return std::string("\\\\.\\") + letter(index) + ":";
    }

    // Forgets disk calls, commands, sleeps and debug lines so far.
    void forget() {
        io().diskCalls().clear();
        for (std::size_t i = 0; i < world().bridgeCount(); ++i) {
            world().bridgeAt(i).clearCommandLog();
        }
        clock().clearSleeps();
        platform().simSystem().clearDebugLines();
    }
    std::vector<std::string> debugLines() { return platform().simSystem().debugLines(); }
    std::vector<sim::DiskService> services() {
        std::vector<sim::DiskService> called;
        for (const auto& call : io().diskCalls().calls()) {
            called.push_back(call.service);
        }
        return called;
    }

    std::filesystem::path image(std::size_t index = 0) {
        std::filesystem::path file;
        bridge(index).inspect(
            [&](sim::BridgeState& state) { file = state.master->disk()->file(); });
        return file;
    }
    // Bytes of the disk, counted from its first sector.
    std::vector<std::uint8_t> diskBytes(std::uint64_t offset, std::size_t length,
                                        std::size_t index = 0) {
        std::vector<std::uint8_t> bytes(length);
        bridge(index).inspect(
            [&](sim::BridgeState& state) { state.master->disk()->read(offset, bytes); });
        return bytes;
    }
    void writeDisk(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
        bridge().inspect(
            [&](sim::BridgeState& state) { state.master->disk()->write(offset, bytes); });
    }
    // Bytes of the volume, counted from its first sector.
    std::vector<std::uint8_t> volumeSector(std::uint64_t sector) {
        return diskBytes(partitionOffset() + sector * sectorSize_, sectorSize_);
    }

    // Runs a tool on a sparse copy of the partition; nullopt when it is missing.
    std::optional<ToolRun> toolOnPartition(const std::string& name, const std::string& arguments,
                                           std::size_t index = 0) {
        const auto found = FindTool(name);
        if (!found) {
            return std::nullopt;
        }
        const auto copy = image(index).parent_path() / ("partition-" + NameOf(index) + ".img");
        if (!CopySparseRange(image(index), partitionOffset(), partitionBytes(), copy)) {
            return ToolRun{-1, "the partition could not be copied"};
        }
        auto run = RunTool(*found, arguments, copy);
        std::filesystem::remove(copy);
        return run;
    }

  private:
    static sim::WorldSpec Spec(std::uint64_t partitionSectors, std::uint32_t sectorSize,
                               std::size_t bridges) {
        auto world = support::PosingAs(support::OneRootWorld("format-test", 15), "7");
        world.volumeArrivalMs = 0;
        for (std::size_t i = 0; i < bridges; ++i) {
            sim::BridgeSpec bridge;
            bridge.name = NameOf(i);
            bridge.place = {"root", static_cast<std::uint32_t>(i + 1)};
            bridge.chipType = 13;
            sim::DriveSpec drive;
            drive.sectors = kPartitionStartSector + partitionSectors;
            drive.sectorSize = sectorSize;
            drive.geometryHeads = 1;
            drive.geometrySectorsPerTrack = 1;
            drive.serial = "QZ" + std::to_string(1000 + i);
            bridge.master = drive;
            bridge.serial = "SN" + std::to_string(1000 + i);
            world.bridges.push_back(std::move(bridge));
        }
        return world;
    }
    // The disk was used before: the partition holds an NTFS boot sector, so
    // the volume arrives with a file system and can hold files.
    char partitionAndFindLetter(const std::string& name) {
        const std::string path = world().interfacePathOf(name, sim::InterfaceKind::Disk);
        std::vector<std::uint8_t> boot(sectorSize_);
        const std::string oem = "NTFS    ";
        std::copy(oem.begin(), oem.end(), boot.begin() + 3);
        boot[510] = 0x55;
        boot[511] = 0xAA;
        world().bridge(name).inspect(
            [&](sim::BridgeState& state) { state.master->disk()->write(partitionOffset(), boot); });
        platform::PartitionEntry entry;
        entry.startingOffset = static_cast<std::int64_t>(partitionOffset());
        entry.partitionLength = static_cast<std::int64_t>(partitionBytes());
        entry.partitionType = 0x07;
        entry.partitionNumber = 1;
        entry.rewritePartition = true;
        platform::DriveLayout layout;
        layout.partitions.push_back(entry);
        auto& io = platform().deviceIo();
        const auto handle = io.open(path.c_str(), platform::DeviceAccess::ReadWrite, nullptr);
        io.setDriveLayout(handle, layout, false);
        io.close(handle);
        char found[2] = {};
        return bridge::GetDiskLetter(path.c_str(), found) == 1 ? found[0] : '\0';
    }

    support::SimWorld sim_;
    std::uint64_t sectors_;
    std::uint32_t sectorSize_;
    std::vector<char> letters_;
};

// The lines of fsck.fat's output that report something: all but its banner,
// its summary, blank lines and "Leaving filesystem unchanged.".
inline std::vector<std::string> FsckFindings(const std::string& output) {
    std::vector<std::string> findings;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const bool routine = line.empty() || line.starts_with("fsck.fat ") ||
                             line.find(" files, ") != std::string::npos ||
                             line == "Leaving filesystem unchanged.";
        if (!routine) {
            findings.push_back(line);
        }
    }
    return findings;
}

inline constexpr const char* kNoFsck =
    "fsck.fat is not installed (package dosfstools, scripts/deps)";
inline constexpr const char* kNoBlkid = "blkid is not installed (package util-linux)";
inline constexpr const char* kNoMinfo = "minfo is not installed (package mtools, scripts/deps)";

// fsck.fat -n on a volume of the world must find nothing to repair; a
// missing dosfstools ends the test (TOOL_MISSING).
#define EXPECT_FSCK_CLEAN_AT(world, index)                                    \
    do {                                                                      \
        const auto fsck = (world).toolOnPartition("fsck.fat", "-n", (index)); \
        if (!fsck) {                                                          \
            TOOL_MISSING(::disk_test::kNoFsck);                               \
        }                                                                     \
        EXPECT_EQ(fsck->status, 0) << fsck->output;                           \
    } while (false)
#define EXPECT_FSCK_CLEAN(world) EXPECT_FSCK_CLEAN_AT(world, 0)

}  // namespace disk_test
