#pragma once
// Uncached files on the simulated volumes. A volume's files are host files
// in its folder, opened with the host's own uncached access (O_DIRECT where
// the host file system takes it); over that the simulation keeps the
// volume's size (a write stops where the volume is full), lets clock time
// pass for every transfer, and carries the faults a test plans:
//
//   VolumeFilePlan plan;
//   plan.writeMiBPerSecond = 128;        // 256 MiB take 2 s of clock time
//   plan.corruptReadAt = {40'000'000};   // one byte read back flipped
//   simPlatform.simVolumes().files().setPlan(plan);
//
// Files outside every volume's folder are refused: the station reaches no
// host file through this service but those of its volumes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/volumes.h"

namespace sim {

class World;

struct VolumeFilePlan {
    std::uint32_t writeMiBPerSecond = 0;  // clock time per transfer; 0: none
    std::uint32_t readMiBPerSecond = 0;
    bool refuseCreate = false;  // CreateNew fails, as on a write-protected volume
    bool refuseRead = false;
    // A write (read) that would pass this offset of the file moves only up to it.
    std::optional<std::uint64_t> writeStopsAt;
    std::optional<std::uint64_t> readStopsAt;
    // Offsets of the file whose byte is read back inverted.
    std::vector<std::uint64_t> corruptReadAt;
    // Runs after a file is closed, on the closing thread.
    std::function<void(const std::filesystem::path&, platform::UncachedOpen)> afterClose;
};

// Thread-safe; every file takes a copy of the plan as it is opened.
class VolumeFiles {
  public:
    VolumeFiles(World& world, platform::Volumes& volumes) : world_(world), volumes_(volumes) {}

    void setPlan(VolumeFilePlan plan);

    std::unique_ptr<platform::UncachedFile> open(const std::filesystem::path& hostFile,
                                                 platform::UncachedOpen how);

  private:
    // The free bytes of the volume whose folder holds the file; nullopt
    // when no volume's does.
    std::optional<std::uint64_t> roomFor(const std::filesystem::path& hostFile);

    World& world_;
    platform::Volumes& volumes_;
    mutable std::mutex mutex_;
    VolumeFilePlan plan_;
};

}  // namespace sim
