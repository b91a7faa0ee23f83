#pragma once
// Device I/O of the simulated world: handles on bridge interfaces, volumes
// and the system disk; pass-through goes to the bridge's emulator. No lock
// is shared by all handles: the handle table is sharded, and each command
// takes only its own bridge's lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/device_io.h"
#include "platform/sim/disk_services.h"
#include "platform/sim/sim_device_io_handles.h"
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
    struct DiskWork;
    std::optional<OpenDevice> resolve(const std::string& path) const;
    std::shared_ptr<const OpenDevice> lookup(platform::DeviceHandle handle) const;
    std::optional<OpenDevice> physicalDrive(const std::string& path) const;
    // Why a disk service cannot run on the device at all; names the bridge in the call.
    std::optional<platform::ErrorCode> refusalOf(const OpenDevice* device, DiskCall& call) const;
    platform::CallOutcome onDisk(platform::DeviceHandle handle, DiskCall call,
                                 const std::function<platform::CallOutcome(DiskWork&)>& work);
    platform::CallOutcome onVolume(
        platform::DeviceHandle handle, DiskService service,
        const std::function<platform::CallOutcome(const VolumeEntry&, const VolumeContent&)>& work);

    World& world_;
    OpenHandles handles_;
    std::atomic<std::uint32_t> maxTransferLength_;
    DiskCallLog diskCalls_;
    DiskFaultPlan diskFaults_;
};

}  // namespace sim
