#pragma once
// One bridge with an ATA disk on a root hub, on the virtual clock, posing as
// the system the test names: the fixture of the partition tests. The disk
// keeps its bytes in a sparse image file, which outside tools can read.
//
//   DiskWorld world(DiskWorld::Disk(1024 * 1024), "7");
//   EXPECT_EQ(disk::CreateMbrPartitionEx(world.path()), 1);
//   const auto dump = world.tool("sfdisk", "--dump");  // nullopt: not installed
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_device_io.h"
#include "tests/bridge/bridge_world.h"

namespace disk_test {

struct ToolRun {
    int status = 0;
    std::string output;
};

// The disk tools live in the sbin folders, often off a user's PATH.
inline std::optional<std::filesystem::path> FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string search = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin";
    for (std::size_t start = 0; start < search.size();) {
        const std::size_t end = std::min(search.find(':', start), search.size());
        const auto candidate = std::filesystem::path(search.substr(start, end - start)) / name;
        std::error_code error;
        if (end > start && std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// True when the tests run under CI (the variable CI is set), where every
// outside tool must be installed.
inline bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

// Ends a test whose outside tool is missing: a failure under CI, where the
// tool must be there, and a skip with the message elsewhere.
#define TOOL_MISSING(message)                                           \
    do {                                                                \
        if (::disk_test::UnderCi()) {                                   \
            FAIL() << (message) << " (CI is set, so this must not be)"; \
        }                                                               \
        GTEST_SKIP() << (message);                                      \
    } while (false)

inline ToolRun RunTool(const std::filesystem::path& tool, const std::string& arguments,
                       const std::filesystem::path& file) {
    const std::string command = tool.string() + " " + arguments + " '" + file.string() + "' 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        run.status = -1;
        return run;
    }
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) {
        run.output += chunk.data();
    }
    run.status = pclose(pipe);
    return run;
}

class DiskWorld {
  public:
    // An ATA drive of this many sectors; 1 x 1 geometry unless asked for
    // the usual 255 x 63, so that the geometry holds exactly these sectors.
    static sim::DriveSpec Disk(std::uint64_t sectors, std::uint32_t sectorSize = 512,
                               bool exactGeometry = true) {
        sim::DriveSpec drive;
        drive.sectors = sectors;
        drive.sectorSize = sectorSize;
        if (exactGeometry) {
            drive.geometryHeads = 1;
            drive.geometrySectorsPerTrack = 1;
        }
        return drive;
    }

    explicit DiskWorld(sim::DriveSpec drive, const std::string& osName = "7")
        : world_(Bridge(std::move(drive)), osName) {}

    const char* path() const { return world_.path(); }
    sim::SimPlatform& platform() { return world_.platform(); }
    sim::World& world() { return platform().world(); }
    sim::VirtualClock& clock() { return world_.clock(); }
    sim::SimDeviceIo& io() { return platform().simDeviceIo(); }

    std::filesystem::path image() {
        std::filesystem::path file;
        inspectDisk([&](sim::SparseDisk& disk) { file = disk.file(); });
        return file;
    }
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        inspectDisk([&](sim::SparseDisk& disk) { disk.read(offset, bytes); });
        return bytes;
    }
    void write(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
        inspectDisk([&](sim::SparseDisk& disk) { disk.write(offset, bytes); });
    }

    // Runs an outside tool on the image; nullopt when the tool is missing.
    std::optional<ToolRun> tool(const std::string& name, const std::string& arguments) {
        const auto found = FindTool(name);
        if (!found) {
            return std::nullopt;
        }
        return RunTool(*found, arguments, image());
    }

    // The disk services called so far, in order.
    std::vector<sim::DiskService> services() {
        std::vector<sim::DiskService> called;
        for (const auto& call : io().diskCalls().calls()) {
            called.push_back(call.service);
        }
        return called;
    }

  private:
    static sim::BridgeSpec Bridge(sim::DriveSpec drive) {
        auto bridge = bridge_test::BridgeWorld::Bridge(13);
        bridge.master = std::move(drive);
        return bridge;
    }
    template <typename Visit>
    void inspectDisk(Visit visit) {
        world_.bridge().inspect([&](sim::BridgeState& state) { visit(*state.master->disk()); });
    }

    bridge_test::BridgeWorld world_;
};

}  // namespace disk_test
