// Everything the simulated world does not do yet, in one place: each
// operation answers kErrorNotSupported (or "none"). Later work replaces these
// one by one with real emulation.
#include "platform/sim/sim_device_io.h"
#include "platform/sim/sim_services.h"

namespace sim {
namespace {

constexpr platform::CallOutcome kNotSupported{false, platform::kErrorNotSupported};

platform::RemovalOutcome NotRemoved() {
    return {false, 0, {}};
}

}  // namespace

// Disk and volume services of the partition writers and formatters.
platform::CallOutcome SimDeviceIo::driveGeometry(platform::DeviceHandle, platform::DiskGeometry&) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::getDriveLayout(platform::DeviceHandle, platform::DriveLayout&) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::setDriveLayout(platform::DeviceHandle,
                                                  const platform::DriveLayout&, bool) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::createDisk(platform::DeviceHandle, std::uint32_t) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::updateProperties(platform::DeviceHandle) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::getPartitionInfo(platform::DeviceHandle,
                                                    platform::PartitionEntry&) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::setPartitionType(platform::DeviceHandle, std::uint8_t) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::lockVolume(platform::DeviceHandle) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::dismountVolume(platform::DeviceHandle) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::unlockVolume(platform::DeviceHandle) {
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::readAt(platform::DeviceHandle, std::uint64_t, void*,
                                          std::uint32_t, std::uint32_t* transferred) {
    if (transferred != nullptr)
        *transferred = 0;
    return kNotSupported;
}
platform::CallOutcome SimDeviceIo::writeAt(platform::DeviceHandle, std::uint64_t, const void*,
                                           std::uint32_t, std::uint32_t* transferred) {
    if (transferred != nullptr)
        *transferred = 0;
    return kNotSupported;
}

// Safe removal.
platform::RemovalOutcome SimDeviceTree::removeSubtree(platform::DevNode) {
    return NotRemoved();
}
platform::RemovalOutcome SimDeviceTree::requestEject(platform::DevNode) {
    return NotRemoved();
}

// Volume information, labels, free space and files on a volume.
std::optional<platform::VolumeInformation> SimVolumes::volumeInformation(char) {
    return std::nullopt;
}
platform::CallOutcome SimVolumes::setLabel(char, const std::string&) {
    return kNotSupported;
}
std::optional<platform::FreeSpace> SimVolumes::freeSpace(char) {
    return std::nullopt;
}
std::optional<std::filesystem::path> SimVolumes::hostPath(const std::string&) {
    return std::nullopt;
}

// The system formatter.
bool SimFormatter::available() {
    return false;
}
void SimFormatter::format(const platform::FormatRequest&, const platform::FormatCallback&) {}

}  // namespace sim
