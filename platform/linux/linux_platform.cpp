/*
 * Builds the Linux backend from one options struct and connects its parts. They share sysfs_,
 * whose scans call back into scan(), and volumes_, which lends its resolver and unmounter to path
 * mapping, device I/O, removal and formatting. Path mapping and USB removal can each be replaced
 * through the options.
 */
#include "platform/linux/linux_platform.h"

#include "platform/linux/linux_usb_removal.h"
#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {
namespace {

std::string LockFolderOf(const LinuxPlatformOptions& options) {
    return options.lockFolder.empty() ? DefaultLockFolder() : options.lockFolder;
}

}  // namespace

// Members are built in the order the class declares them, whatever the order here. options_ has to
// come first, and sysfs_ and volumes_ before the parts whose helpers use them. Several callbacks
// capture `this`, so the object must stay at its address.
LinuxPlatform::LinuxPlatform(LinuxPlatformOptions options)
    : options_(std::move(options)),
      system_(options_.calls, LockFolderOf(options_)),
      sysfs_([this] { return scan(); }),
      volumes_(options_.calls, sysfs_, mountOptions(), options_.devRoot),
      deviceIo_(options_.calls, options_.sysfsRoot, pathMapper(), deviceIoOptions()),
      deviceTree_(sysfs_, remover(), debugSink()),
      usbHubs_(sysfs_),
      systemFormatter_(formatterOptions()),
      deviceEvents_([this] { lookForChanges(); }) {}

// The mount table is read at every scan: what the system stands on is never offered.
SysfsSnapshot LinuxPlatform::scan() const {
    return ScanSysfs(
        {options_.sysfsRoot, SystemDevices(options_.mountInfoPath, options_.swapsPath)});
}

VolumeMountsOptions LinuxPlatform::mountOptions() {
    VolumeMountsOptions mounts;
    mounts.mountInfoPath = options_.mountInfoPath;
    mounts.mountRoot = options_.mountRoot;
    mounts.debugLine = debugSink();
    return mounts;
}

DevicePathMapper LinuxPlatform::pathMapper() {
    if (options_.mapPath) {
        return options_.mapPath;
    }
    return BridgePathMapper(options_.devRoot, sysfs_, volumes_.resolver());
}

LinuxDeviceIoOptions LinuxPlatform::deviceIoOptions() {
    LinuxDeviceIoOptions io;
    io.devRoot = options_.devRoot;
    io.unmount = volumes_.unmounter();
    // Only the rescan's effect on later latest() calls is wanted, so its result is dropped.
    io.refreshNames = [this] { (void)sysfs_.rescan(); };
    io.debugLine = debugSink();
    return io;
}

UsbDeviceRemover LinuxPlatform::remover() {
    if (options_.removeUsbDevice) {
        return options_.removeUsbDevice;
    }
    return MakeUsbDeviceRemover(
        {options_.calls, options_.sysfsRoot, options_.devRoot, volumes_.unmounter(), debugSink()});
}

SystemFormatterOptions LinuxPlatform::formatterOptions() {
    SystemFormatterOptions formatter;
    formatter.resolve = volumes_.resolver();
    formatter.unmount = volumes_.unmounter();
    formatter.debugLine = [this](std::string_view line) { debugLine(std::string(line)); };
    return formatter;
}

void LinuxPlatform::lookForChanges() {
    // The monitor is made on the first call and kept, so the pointer stays good after the lock is
    // released. The lock guards only its creation; the look for changes runs outside it.
    UdevMonitor* monitor = nullptr;
    {
        const std::lock_guard lock(monitorMutex_);
        if (!monitor_) {
            UdevMonitorOptions watch;
            watch.debugLine = debugSink();
            monitor_ = std::make_unique<UdevMonitor>(std::move(watch));
        }
        monitor = monitor_.get();
    }
    monitor->lookForChanges(deviceEvents_);
}

}  // namespace linuxbackend
