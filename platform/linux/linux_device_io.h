#pragma once
// Device I/O on Linux: a handle is the file descriptor of a block node
// (/dev/sdb, /dev/sdb1, /dev/sr0) or a generic SCSI node (/dev/sg2), and a
// pass-through command is one SG_IO ioctl on it. No state is kept between
// calls or handles; every call goes through the injected system-call table.
#include <string>

#include "platform/device_io.h"
#include "platform/host/system_calls.h"
#include "platform/linux/device_paths.h"
#include "platform/linux/sysfs_block.h"

namespace linuxbackend {

// What maxTransferLength answers when neither sysfs nor BLKSECTGET knows the
// limit: 64 KiB, which every USB storage driver takes in one command.
inline constexpr std::uint32_t kFallbackMaxTransfer = 65536;

class LinuxDeviceIo final : public platform::DeviceIo {
  public:
    // calls must outlive this object.
    LinuxDeviceIo(const host::SystemCalls& calls, std::string sysfsRoot, DevicePathMapper mapPath);

    platform::DeviceHandle open(const char* path, platform::DeviceAccess access,
                                platform::ErrorCode* error) override;
    void close(platform::DeviceHandle handle) override;
    std::uint32_t maxTransferLength(platform::DeviceHandle handle) override;
    platform::CallOutcome passThrough(platform::DeviceHandle handle,
                                      platform::ScsiPassThroughRequest& request) override;
    platform::CallOutcome storageDeviceNumber(platform::DeviceHandle handle,
                                              platform::StorageDeviceNumber& number) override;

    platform::CallOutcome driveGeometry(platform::DeviceHandle handle,
                                        platform::DiskGeometry& geometry) override;
    platform::CallOutcome getDriveLayout(platform::DeviceHandle handle,
                                         platform::DriveLayout& layout) override;
    platform::CallOutcome setDriveLayout(platform::DeviceHandle handle,
                                         const platform::DriveLayout& layout,
                                         bool isLegacy) override;
    platform::CallOutcome createDisk(platform::DeviceHandle handle,
                                     std::uint32_t signature) override;
    platform::CallOutcome updateProperties(platform::DeviceHandle handle) override;
    platform::CallOutcome getPartitionInfo(platform::DeviceHandle handle,
                                           platform::PartitionEntry& entry) override;
    platform::CallOutcome setPartitionType(platform::DeviceHandle handle,
                                           std::uint8_t type) override;

    platform::CallOutcome lockVolume(platform::DeviceHandle handle) override;
    platform::CallOutcome dismountVolume(platform::DeviceHandle handle) override;
    platform::CallOutcome unlockVolume(platform::DeviceHandle handle) override;

    platform::CallOutcome readAt(platform::DeviceHandle handle, std::uint64_t offset, void* buffer,
                                 std::uint32_t length, std::uint32_t* transferred) override;
    platform::CallOutcome writeAt(platform::DeviceHandle handle, std::uint64_t offset,
                                  const void* buffer, std::uint32_t length,
                                  std::uint32_t* transferred) override;

  private:
    const host::SystemCalls& calls_;
    SysfsBlock sysfs_;
    DevicePathMapper mapPath_;

    // The sysfs folder of the block device behind an open handle; nullopt with
    // *error set when there is none.
    std::optional<std::string> BlockFolderOf(int fd, platform::ErrorCode* error) const;
};

// O_RDWR or O_RDONLY, always non-blocking (an optical drive without a disc
// still opens) and close-on-exec.
int OpenFlags(platform::DeviceAccess access);

// Linux keeps no disk geometry: this is the usual LBA translation (255 heads,
// 63 sectors per track) over the whole cylinders of the capacity, a fixed
// disk's media type. The partition writer ends its partition there.
platform::DiskGeometry SyntheticGeometry(std::uint64_t capacityBytes, std::uint32_t bytesPerSector);

}  // namespace linuxbackend
