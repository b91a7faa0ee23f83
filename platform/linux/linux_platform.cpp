#include "platform/linux/linux_platform.h"

namespace linuxbackend {
namespace {

DevicePathMapper MapperOf(const LinuxPlatformOptions& options) {
    return options.mapPath ? options.mapPath : DevPathPassThrough(options.devRoot);
}

std::string LockFolderOf(const LinuxPlatformOptions& options) {
    return options.lockFolder.empty() ? DefaultLockFolder() : options.lockFolder;
}

UsbDeviceRemover RemoverOf(const LinuxPlatformOptions& options) {
    if (options.removeUsbDevice) {
        return options.removeUsbDevice;
    }
    return [](const UsbDevice&, const std::vector<StorageUnit>&) {
        return platform::RemovalOutcome{};
    };
}

}  // namespace

LinuxPlatform::LinuxPlatform(LinuxPlatformOptions options)
    : calls_(std::move(options.calls)),
      deviceIo_(calls_, options.sysfsRoot, MapperOf(options)),
      sysfs_([root = options.sysfsRoot] {
          return ScanSysfs({root, std::nullopt});
      }),
      deviceTree_(sysfs_, RemoverOf(options)),
      usbHubs_(sysfs_),
      volumes_(calls_),
      system_(calls_, LockFolderOf(options)) {}

}  // namespace linuxbackend
