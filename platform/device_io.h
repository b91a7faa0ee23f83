#pragma once
// Device I/O: opening a device by its path and moving commands and sectors.
//
// Every operation may be called from any thread at the same time, for the same
// device or different ones. A handle belongs to the thread that opened it until
// it is closed; the backend never shares state between handles.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/error_codes.h"

namespace platform {

using DeviceHandle = std::int64_t;
inline constexpr DeviceHandle kInvalidDevice = -1;

enum class DeviceAccess {
    QueryOnly,  // no read or write rights: enough for identity queries
    Read,
    ReadWrite,  // shared read and write with other openers
    Exclusive,  // read and write, shared with nobody: fails while anyone else has it open
};

enum class DataDirection : std::uint8_t { Out = 0, In = 1 };

// One SCSI pass-through command as a plain value: both backends and the tests
// see the same bytes. The transport fills it; the backend runs it and writes
// back scsiStatus and dataTransferLength.
struct ScsiPassThroughRequest {
    static constexpr std::size_t kMaxCdbLength = 16;

    std::uint8_t pathId = 0;
    std::uint8_t targetId = 1;
    std::uint8_t lun = 0;
    std::uint8_t cdbLength = 0;
    std::uint8_t senseInfoLength = 0;  // the station never asks for sense data
    DataDirection direction = DataDirection::Out;
    std::uint32_t dataTransferLength = 0;  // in: bytes to move; out: bytes moved
    std::uint32_t timeOutSeconds = 0;
    std::uint8_t* dataBuffer = nullptr;  // null exactly when the length is 0
    std::array<std::uint8_t, kMaxCdbLength> cdb{};
    std::uint8_t scsiStatus = 0;  // out: SCSI status byte, 0 = GOOD
};

// What a platform call reports besides its data: whether the call itself
// succeeded and the error it left. A call may succeed and still leave an error.
struct CallOutcome {
    bool ok = false;
    ErrorCode error = kErrorGenFailure;
};

struct StorageDeviceNumber {
    std::uint32_t deviceType = 0;
    std::uint32_t deviceNumber = 0;
    std::uint32_t partitionNumber = 0;
};

inline constexpr std::uint32_t kFileDeviceDisk = 0x07;
inline constexpr std::uint32_t kFileDeviceCdrom = 0x02;

struct DiskGeometry {
    std::int64_t cylinders = 0;
    std::uint32_t mediaType = 0;  // 12 = fixed disk
    std::uint32_t tracksPerCylinder = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t bytesPerSector = 0;
};

struct PartitionEntry {
    std::int64_t startingOffset = 0;   // bytes
    std::int64_t partitionLength = 0;  // bytes
    std::uint32_t hiddenSectors = 0;
    std::uint32_t partitionNumber = 0;
    std::uint8_t partitionType = 0;
    bool bootIndicator = false;
    bool recognizedPartition = false;
    bool rewritePartition = false;
};

// An MBR drive layout, in the legacy and the extended form alike.
struct DriveLayout {
    std::uint32_t signature = 0;
    std::vector<PartitionEntry> partitions;
};

class DeviceIo {
  public:
    virtual ~DeviceIo() = default;

    // Opens an existing device (interface path, "\\.\E:" volume path, disk
    // path). Returns kInvalidDevice and sets *error when it cannot.
    virtual DeviceHandle open(const char* path, DeviceAccess access, ErrorCode* error) = 0;
    virtual void close(DeviceHandle handle) = 0;

    // Largest data transfer one pass-through command may carry on this handle.
    // The transport refuses larger requests rather than split a vendor command.
    virtual std::uint32_t maxTransferLength(DeviceHandle handle) = 0;

    // Runs one command. The backend must not touch bytes of the data buffer
    // beyond dataTransferLength, and must report the bytes actually moved.
    virtual CallOutcome passThrough(DeviceHandle handle, ScsiPassThroughRequest& request) = 0;

    virtual CallOutcome storageDeviceNumber(DeviceHandle handle, StorageDeviceNumber& number) = 0;

    // Disk services of the partition writers and formatters.
    virtual CallOutcome driveGeometry(DeviceHandle handle, DiskGeometry& geometry) = 0;
    virtual CallOutcome getDriveLayout(DeviceHandle handle, DriveLayout& layout) = 0;
    // The legacy call exists only where the system offers it (isLegacy true);
    // otherwise the backend answers kErrorNotSupported.
    virtual CallOutcome setDriveLayout(DeviceHandle handle, const DriveLayout& layout,
                                       bool isLegacy) = 0;
    virtual CallOutcome createDisk(DeviceHandle handle, std::uint32_t signature) = 0;
    virtual CallOutcome updateProperties(DeviceHandle handle) = 0;
    virtual CallOutcome getPartitionInfo(DeviceHandle handle, PartitionEntry& entry) = 0;
    virtual CallOutcome setPartitionType(DeviceHandle handle, std::uint8_t type) = 0;

    // Volume services: exclusive use of a mounted volume while it is rewritten.
    virtual CallOutcome lockVolume(DeviceHandle handle) = 0;
    virtual CallOutcome dismountVolume(DeviceHandle handle) = 0;
    virtual CallOutcome unlockVolume(DeviceHandle handle) = 0;

    // Raw sector access at a byte offset (a multiple of the sector size).
    virtual CallOutcome readAt(DeviceHandle handle, std::uint64_t offset, void* buffer,
                               std::uint32_t length, std::uint32_t* transferred) = 0;
    virtual CallOutcome writeAt(DeviceHandle handle, std::uint64_t offset, const void* buffer,
                                std::uint32_t length, std::uint32_t* transferred) = 0;
};

}  // namespace platform
