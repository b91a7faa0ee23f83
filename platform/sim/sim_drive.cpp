/*
 * Builds one drive from its spec: IDENTIFY data first, then a sparse disk if an ATA drive has an
 * image path.
 */
#include "platform/sim/sim_drive.h"

namespace sim {

SimDrive::SimDrive(DriveSpec spec, const std::filesystem::path& imageFile)
    : spec_(std::move(spec)), identify_(BuildIdentifyData(spec_)), smartGood_(spec_.smartGood) {
    if (!isAtapi() && !imageFile.empty()) {
        // mappedPastEnd adds to the size: (100 + 2) sectors of 512 bytes make 52,224.
        disk_ = std::make_unique<SparseDisk>(
            imageFile, (spec_.sectors + spec_.mappedPastEnd) * spec_.sectorSize);
    }
}

}  // namespace sim
