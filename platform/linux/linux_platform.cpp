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
      volumes_(calls_),
      system_(calls_, LockFolderOf(options)) {}

}  // namespace linuxbackend
