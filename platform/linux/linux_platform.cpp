#include "platform/linux/linux_platform.h"

namespace linuxbackend {
namespace {

DevicePathMapper MapperOf(const LinuxPlatformOptions& options) {
    return options.mapPath ? options.mapPath : DevPathPassThrough(options.devRoot);
}

std::string LockFolderOf(const LinuxPlatformOptions& options) {
    return options.lockFolder.empty() ? DefaultLockFolder() : options.lockFolder;
}

}  // namespace

LinuxPlatform::LinuxPlatform(LinuxPlatformOptions options)
    : calls_(std::move(options.calls)),
      deviceIo_(calls_, options.sysfsRoot, MapperOf(options)),
      // No bridge storage is listed until the sysfs scanner is wired in here.
      sysfsView_([] { return SysfsSnapshot{}; }),
      volumes_(calls_, sysfsView_, {}, options.devRoot),
      system_(calls_, LockFolderOf(options)) {}

}  // namespace linuxbackend
