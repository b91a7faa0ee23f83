#pragma once
// Device I/O of the simulated world: handles on bridge interfaces, volumes
// and the system disk; pass-through goes to the bridge's emulator.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/device_io.h"
#include "platform/sim/disk_services.h"
#include "platform/sim/sim_world.h"

namespace sim {

struct VolumeContent;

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

    // Disk services on a bridge drive's image (sim_disk_layout.cpp).
    platform::CallOutcome driveGeometry(platform::DeviceHandle, platform::DiskGeometry&) override;
    platform::CallOutcome getDriveLayout(platform::DeviceHandle, platform::DriveLayout&) override;
    platform::CallOutcome setDriveLayout(platform::DeviceHandle, const platform::DriveLayout&,
                                         bool) override;
    platform::CallOutcome createDisk(platform::DeviceHandle, std::uint32_t) override;
    platform::CallOutcome updateProperties(platform::DeviceHandle) override;
    platform::CallOutcome getPartitionInfo(platform::DeviceHandle,
                                           platform::PartitionEntry&) override;
    platform::CallOutcome readAt(platform::DeviceHandle, std::uint64_t, void*, std::uint32_t,
                                 std::uint32_t*) override;
    platform::CallOutcome writeAt(platform::DeviceHandle, std::uint64_t, const void*, std::uint32_t,
                                  std::uint32_t*) override;
    // Volume services on a bridge volume (sim_volume_services.cpp).
    platform::CallOutcome setPartitionType(platform::DeviceHandle, std::uint8_t) override;
    platform::CallOutcome lockVolume(platform::DeviceHandle) override;
    platform::CallOutcome dismountVolume(platform::DeviceHandle) override;
    platform::CallOutcome unlockVolume(platform::DeviceHandle) override;

    // For tests: the backend's transfer limit, and handle bookkeeping.
    void setMaxTransferLength(std::uint32_t bytes);
    std::size_t openHandleCount() const;
    std::uint64_t opensSoFar() const;
    // For tests: every disk service call, and the ones that fail on purpose.
    DiskCallLog& diskCalls() { return diskCalls_; }
    DiskFaultPlan& diskFaults() { return diskFaults_; }

  private:
    struct OpenDevice {
        std::string path;
        SimBridge* bridge = nullptr;  // nullptr: the system disk or volume
        InterfaceKind kind = InterfaceKind::Disk;
        platform::StorageDeviceNumber number;
        std::optional<bool> volumeOnSlave;  // volumes: the drive the volume lives on
        char volumeLetter = 0;              // volumes: the letter it was opened by
    };
    struct DiskWork;
    std::optional<OpenDevice> resolve(const std::string& path) const;
    std::optional<OpenDevice> lookup(platform::DeviceHandle handle) const;
    std::optional<OpenDevice> physicalDrive(const std::string& path) const;
    // Why a disk service cannot run on the device at all; names the bridge in the call.
    std::optional<platform::ErrorCode> refusalOf(const std::optional<OpenDevice>& device,
                                                 DiskCall& call) const;
    platform::CallOutcome onDisk(platform::DeviceHandle handle, DiskCall call,
                                 const std::function<platform::CallOutcome(DiskWork&)>& work);
    platform::CallOutcome onVolume(
        platform::DeviceHandle handle, DiskService service,
        const std::function<platform::CallOutcome(const VolumeEntry&, const VolumeContent&)>& work);

    World& world_;
    mutable std::mutex mutex_;
    std::map<platform::DeviceHandle, OpenDevice> open_;
    platform::DeviceHandle nextHandle_ = 1;
    std::uint64_t opens_ = 0;
    std::uint32_t maxTransferLength_;
    DiskCallLog diskCalls_;
    DiskFaultPlan diskFaults_;
};

}  // namespace sim
