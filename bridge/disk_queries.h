#pragma once
// The two questions every subsystem asks of a bridge disk: which drive
// letter its volume has, and how large the geometry says it is. The
// partition writer, the free-space query and the port window share them.
#include <cstdint>
#include <optional>

#include "platform/device_io.h"

namespace bridge {

// A device handle that is closed when it goes out of scope: each operation
// opens the device, does one thing and closes it again.
class ScopedDevice {
  public:
    ScopedDevice(const char* path, platform::DeviceAccess access);
    ~ScopedDevice();
    ScopedDevice(const ScopedDevice&) = delete;
    ScopedDevice& operator=(const ScopedDevice&) = delete;

    bool isOpen() const { return handle_ != platform::kInvalidDevice; }
    platform::DeviceHandle handle() const { return handle_; }

  private:
    platform::DeviceHandle handle_ = platform::kInvalidDevice;
};

// Cylinders x tracks per cylinder x sectors per track x bytes per sector;
// nullopt for a negative cylinder count or a product beyond 64 bits.
std::optional<std::uint64_t> GeometryBytes(const platform::DiskGeometry& geometry);

// 1 and the upper-case letter of the alphabetically first volume of the
// disk (never the system drive); 0 with letter untouched otherwise.
[[nodiscard]] int GetDiskLetter(const char* path, char* letter);

// The geometry size in MiB, truncated (capped at the largest int); 0 when
// the device cannot be opened or reports no geometry.
[[nodiscard]] int GetDiskSizeMB(const char* path);

}  // namespace bridge
