#include "platform/sim/sim_services.h"

namespace sim {

std::uint32_t SimVolumes::driveMask() {
    std::uint32_t mask = 0;
    for (const auto* volume : world_.volumes()) {
        mask |= 1u << (volume->letter - 'A');
    }
    for (const char letter : world_.spec().remoteDrives) {
        if (world_.letterPresent(letter)) {
            mask |= 1u << (letter - 'A');
        }
    }
    world_.countDriveMaskRead();
    return mask;
}

platform::DriveType SimVolumes::driveType(char letter) {
    if (world_.isRemoteDrive(letter)) {
        return platform::DriveType::Remote;
    }
    const VolumeEntry* volume = world_.findVolume(letter);
    if (volume == nullptr) {
        return platform::DriveType::NoRootDir;
    }
    if (volume->kind == InterfaceKind::Cdrom) {
        return platform::DriveType::Cdrom;
    }
    return platform::DriveType::Fixed;  // bridge disks report no removable medium
}

std::string SimVolumes::systemDirectory() {
    return std::string(1, world_.spec().systemDrive) + ":\\WINDOWS";
}

}  // namespace sim
