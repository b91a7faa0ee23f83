#pragma once
// Device I/O of the simulated world: handles on bridge interfaces, volumes
// and the system disk; pass-through goes to the bridge's emulator.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/device_io.h"
#include "platform/sim/sim_world.h"

namespace sim {

class SimDeviceIo final : public platform::DeviceIo {
  public:
    explicit SimDeviceIo(World& world);

    platform::DeviceHandle open(const char* path, platform::DeviceAccess access,
                                platform::ErrorCode* error) override;
    void close(platform::DeviceHandle handle) override;
    std::uint32_t maxTransferLength(platform::DeviceHandle handle) override;
    platform::CallOutcome passThrough(platform::DeviceHandle handle,
                                      platform::ScsiPassThroughRequest& request) override;
    platform::CallOutcome storageDeviceNumber(platform::DeviceHandle handle,
                                              platform::StorageDeviceNumber& number) override;

    // Disk and volume services: not simulated yet (sim_unsupported.cpp).
    platform::CallOutcome driveGeometry(platform::DeviceHandle, platform::DiskGeometry&) override;
    platform::CallOutcome getDriveLayout(platform::DeviceHandle, platform::DriveLayout&) override;
    platform::CallOutcome setDriveLayout(platform::DeviceHandle, const platform::DriveLayout&,
                                         bool) override;
    platform::CallOutcome createDisk(platform::DeviceHandle, std::uint32_t) override;
    platform::CallOutcome updateProperties(platform::DeviceHandle) override;
    platform::CallOutcome getPartitionInfo(platform::DeviceHandle,
                                           platform::PartitionEntry&) override;
    platform::CallOutcome setPartitionType(platform::DeviceHandle, std::uint8_t) override;
    platform::CallOutcome lockVolume(platform::DeviceHandle) override;
    platform::CallOutcome dismountVolume(platform::DeviceHandle) override;
    platform::CallOutcome unlockVolume(platform::DeviceHandle) override;
    platform::CallOutcome readAt(platform::DeviceHandle, std::uint64_t, void*, std::uint32_t,
                                 std::uint32_t*) override;
    platform::CallOutcome writeAt(platform::DeviceHandle, std::uint64_t, const void*, std::uint32_t,
                                  std::uint32_t*) override;

    // For tests: the backend's transfer limit, and handle bookkeeping.
    void setMaxTransferLength(std::uint32_t bytes);
    std::size_t openHandleCount() const;
    std::uint64_t opensSoFar() const;

  private:
    struct OpenDevice {
        std::string path;
        SimBridge* bridge = nullptr;  // nullptr: the system disk or volume
        InterfaceKind kind = InterfaceKind::Disk;
        platform::StorageDeviceNumber number;
        std::optional<bool> volumeOnSlave;  // volumes: the drive the volume lives on
    };
    std::optional<OpenDevice> resolve(const std::string& path) const;
    std::optional<OpenDevice> lookup(platform::DeviceHandle handle) const;

    World& world_;
    mutable std::mutex mutex_;
    std::map<platform::DeviceHandle, OpenDevice> open_;
    platform::DeviceHandle nextHandle_ = 1;
    std::uint64_t opens_ = 0;
    std::uint32_t maxTransferLength_;
};

}  // namespace sim
