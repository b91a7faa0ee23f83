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
      // The system service is made after the tree, but no line is written before.
      deviceTree_(sysfs_, RemoverOf(options),
                  [this](const std::string& line) { system_.debugOutput(line); }),
      usbHubs_(sysfs_),
      volumes_(calls_),
      system_(calls_, LockFolderOf(options)) {}

}  // namespace linuxbackend
