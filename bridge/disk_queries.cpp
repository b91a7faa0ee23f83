/*
 * Finds a disk's drive letter by matching device numbers and computes its size from the drive
 * geometry. Each query starts from a device path and reports failure as 0. ScopedDevice ties an
 * open handle to a scope, so the early returns in GetDiskSizeMB still close it.
 */
#include "bridge/disk_queries.h"

#include <limits>
#include <string>

#include "bridge/scsi_transport.h"
#include "platform/platform.h"

namespace bridge {
namespace {

constexpr int kDriveLetters = 26;  // bit 0 of the drive mask is A:
constexpr std::uint64_t kBytesPerMiB = 1024 * 1024;

char UpperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Windows numbers devices separately for each device type, so an equal number alone would not
// prove that it is the same disk.
bool SameDisk(const platform::StorageDeviceNumber& a, const platform::StorageDeviceNumber& b) {
    return a.deviceType == b.deviceType && a.deviceNumber == b.deviceNumber;
}

bool MultiplyInto(std::uint64_t& product, std::uint64_t factor) {
    // Dividing the limit first detects overflow before it happens. A factor of 0 skips the
    // division and simply makes the product 0.
    if (factor != 0 && product > std::numeric_limits<std::uint64_t>::max() / factor) {
        return false;
    }
    product *= factor;
    return true;
}

}  // namespace

ScopedDevice::ScopedDevice(const char* path, platform::DeviceAccess access) {
    // With a null path or a failed open the reason is dropped, so callers must ask isOpen() before
    // using the handle.
    if (path != nullptr) {
        platform::ErrorCode ignored = platform::kErrorNone;
        handle_ = platform::current().deviceIo().open(path, access, &ignored);
    }
}

ScopedDevice::~ScopedDevice() {
    if (isOpen()) {
        platform::current().deviceIo().close(handle_);
    }
}

std::optional<std::uint64_t> GeometryBytes(const platform::DiskGeometry& geometry) {
    if (geometry.cylinders < 0) {
        return std::nullopt;
    }
    auto bytes = static_cast<std::uint64_t>(geometry.cylinders);
    // For example, 1024 cylinders x 255 x 63 x 512 bytes make 8,422,686,720 bytes, which
    // GetDiskSizeMB reports as 8032.
    if (!MultiplyInto(bytes, geometry.tracksPerCylinder) ||
        !MultiplyInto(bytes, geometry.sectorsPerTrack) ||
        !MultiplyInto(bytes, geometry.bytesPerSector)) {
        return std::nullopt;
    }
    return bytes;
}

int GetDiskLetter(const char* path, char* letter) {
    if (path == nullptr || letter == nullptr) {
        return 0;
    }
    auto& volumes = platform::current().volumes();
    const std::uint32_t mask = volumes.driveMask();
    platform::StorageDeviceNumber disk;
    if (GetStorageDeviceNumber(path, &disk) == 0) {
        return 0;
    }
    const std::string systemDirectory = volumes.systemDirectory();
    // Upper case is needed because the candidates run from 'A' to 'Z'; a lower-case system path
    // would otherwise fail to exclude its drive.
    const char systemLetter = systemDirectory.empty() ? '\0' : UpperCase(systemDirectory[0]);
    for (int bit = 0; bit < kDriveLetters; ++bit) {
        const char candidate = static_cast<char>('A' + bit);
        if ((mask & (1u << bit)) == 0 || candidate == systemLetter) {
            continue;
        }
        const std::string volumePath = std::string("\\\\.\\") + candidate + ':';
        platform::StorageDeviceNumber volume;
        if (GetStorageDeviceNumber(volumePath.c_str(), &volume) == 1 && SameDisk(volume, disk)) {
            *letter = candidate;
            return 1;
        }
    }
    return 0;
}

int GetDiskSizeMB(const char* path) {
    const ScopedDevice device(path, platform::DeviceAccess::QueryOnly);
    platform::DiskGeometry geometry;
    if (!device.isOpen() ||
        !platform::current().deviceIo().driveGeometry(device.handle(), geometry).ok) {
        return 0;
    }
    const auto bytes = GeometryBytes(geometry);
    if (!bytes) {
        return 0;
    }
    const std::uint64_t mebibytes = *bytes / kBytesPerMiB;
    return static_cast<int>(std::min<std::uint64_t>(mebibytes, std::numeric_limits<int>::max()));
}

}  // namespace bridge
