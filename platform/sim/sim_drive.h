#pragma once
// One drive behind a simulated bridge: its identity, its IDENTIFY data and,
// for an ATA disk, its medium.
#include <filesystem>
#include <memory>

#include "platform/sim/identify_data.h"
#include "platform/sim/sparse_disk.h"
#include "platform/sim/world_spec.h"

namespace sim {

class SimDrive {
  public:
    // An ATA drive gets an image file in diskFolder; an ATAPI drive has none.
    SimDrive(DriveSpec spec, const std::filesystem::path& imageFile);

    const DriveSpec& spec() const { return spec_; }
    bool isAtapi() const { return spec_.kind == DriveKind::Atapi; }
    const IdentifyData& identify() const { return identify_; }
    // nullptr for an ATAPI drive.
    SparseDisk* disk() { return disk_.get(); }

    bool smartGood() const { return smartGood_; }
    void setSmartGood(bool good) { smartGood_ = good; }

  private:
    DriveSpec spec_;
    IdentifyData identify_;
    std::unique_ptr<SparseDisk> disk_;
    bool smartGood_ = true;
};

}  // namespace sim
