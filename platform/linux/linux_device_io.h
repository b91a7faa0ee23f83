#pragma once
// Device I/O on Linux: a handle is the file descriptor of a block node
// (/dev/sdb, /dev/sdb1, /dev/sr0) or a generic SCSI node (/dev/sg2), and a
// pass-through command is one SG_IO ioctl on it. No state is kept between
// calls or handles; every call goes through the injected system-call table.
//
// Linux has no layout calls: they read and write the MBR in the first sector
// of the whole disk (mbr_sectors.h) and have the kernel re-read it
// (partition_table_reread.h), with every mount of the disk taken off first.
#include <functional>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/host/system_calls.h"
#include "platform/linux/device_paths.h"
#include "platform/linux/mbr_sectors.h"
#include "platform/linux/partition_table_reread.h"
#include "platform/linux/raw_io_right.h"
#include "platform/linux/sysfs_block.h"
#include "platform/linux/volume_target.h"

namespace linuxbackend {

// What maxTransferLength answers when neither sysfs nor BLKSECTGET knows the
// limit: 64 KiB, which every USB storage driver takes in one command.
inline constexpr std::uint32_t kFallbackMaxTransfer = 65536;

struct LinuxDeviceIoOptions {
    // Where a partition's whole disk is opened to read or change its table
    // entry: devRoot + "/" + the disk's name.
    std::string devRoot = "/dev";
    // Takes the mounts off a disk before its table is written and off a node
    // before it is opened for exclusive use; empty: nothing is unmounted.
    Unmounter unmount;
    // Brings the mapper's names up to date (a fresh sysfs scan) when a node
    // turned out to hold another device; empty: such an open just fails.
    std::function<void()> refreshNames;
    // Where the reasons of refused calls go; empty: platform::DebugLine.
    std::function<void(const std::string& line)> debugLine;
    // The clock of the re-read retries; empty: RealPause().
    Pause pause;
    RereadRetries reread;
    // The once-per-process notice of a refused vendor command; null: the
    // process's own (RawIoRefusalNotice()).
    OnceNotice* rawIoNotice = nullptr;
};

class LinuxDeviceIo final : public platform::DeviceIo {
  public:
    // calls must outlive this object.
    LinuxDeviceIo(const host::SystemCalls& calls, std::string sysfsRoot, DevicePathMapper mapPath,
                  LinuxDeviceIoOptions options = {});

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

    static constexpr int kOtherDevice = -2;
    int OpenMapped(const MappedNode& node, platform::DeviceAccess access,
                   platform::ErrorCode* error);
    bool HoldsDevice(int fd, DevNumber device) const;
    void DropCached(int fd, std::uint64_t offset, std::uint32_t length) const;
    LinuxDeviceIoOptions options_;

    void Debug(const std::string& line) const;

    // The sysfs folder of the block device behind an open handle; nullopt with
    // *error set when there is none.
    std::optional<std::string> BlockFolderOf(int fd, platform::ErrorCode* error) const;
    // The folder of a whole disk behind the handle; kErrorNotSupported for a
    // partition or a node that is no disk.
    std::optional<std::string> WholeDiskFolderOf(int fd, platform::ErrorCode* error) const;
    // The node's own device and, for a whole disk, its partitions'.
    std::vector<DevNumber> DevicesBehind(int fd) const;
    // Unmounts them through the Unmounter; kErrorBusy when a mount stays.
    platform::CallOutcome TakeMountsOff(const std::vector<DevNumber>& devices,
                                        const std::string& what) const;

    // Reads the first 512 bytes of a disk whole, or fails.
    platform::CallOutcome ReadMbr(int fd, std::array<std::uint8_t, mbr::kBytes>& sector);
    // Unmounts the disk, locks it, edits its MBR (edit false: refused,
    // nothing is written), writes and flushes it and, when asked, has the
    // kernel re-read the table.
    platform::CallOutcome RewriteMbr(int fd, const std::string& diskFolder,
                                     const std::function<bool(mbr::Sector)>& edit, bool reread);
    platform::CallOutcome Reread(int fd, const std::string& diskFolder);
    platform::CallOutcome ShowTablePartitions(int fd, const std::string& diskFolder);

    struct PartitionFacts;
    platform::CallOutcome FactsOf(int fd, PartitionFacts& facts) const;
    // The type, boot flag and recognition of the partition's entry in its
    // disk's MBR.
    platform::CallOutcome ReadEntryOf(const PartitionPlace& place, platform::PartitionEntry& entry);
    // The disk of a partition, opened by its name under the /dev root; -1
    // with errno set when it cannot be.
    int OpenDiskOf(const PartitionPlace& place, int flags) const;
    // Takes the mounts off a node before it is opened for exclusive use.
    platform::CallOutcome ClearForExclusiveUse(const std::string& node) const;
};

// O_RDWR or O_RDONLY, always non-blocking (an optical drive without a disc
// still opens) and close-on-exec.
int OpenFlags(platform::DeviceAccess access);

// Linux keeps no disk geometry: this is the usual LBA translation (255 heads,
// 63 sectors per track) over the whole cylinders of the capacity, a fixed
// disk's media type. The partition writer ends its partition there.
platform::DiskGeometry SyntheticGeometry(std::uint64_t capacityBytes, std::uint32_t bytesPerSector);

}  // namespace linuxbackend
