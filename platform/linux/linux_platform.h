#pragma once
// The real machine behind the seam. Everything it touches is a parameter, so
// that tests run it against a fake sysfs tree, a fake /dev and a fake kernel:
//
//   linuxbackend::LinuxPlatform machine;        // /sys, /dev, the real calls
//   platform::install(&machine);
//
// One sysfs snapshot feeds the device tree, the hubs, the volumes and the
// path mapper; the volumes' unmount call is the one every service that
// rewrites or removes a disk uses.
#include <memory>
#include <string>

#include "platform/device_event_dispatcher.h"
#include "platform/host/system_calls.h"
#include "platform/linux/device_paths.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_device_io.h"
#include "platform/linux/linux_device_tree.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/linux_system_formatter.h"
#include "platform/linux/linux_usb_hubs.h"
#include "platform/linux/linux_volumes.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/sysfs_view.h"
#include "platform/linux/udev_monitor.h"
#include "platform/linux/usb_device_removal.h"
#include "platform/linux/volume_mounts.h"
#include "platform/platform.h"

namespace linuxbackend {

struct LinuxPlatformOptions {
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    // The mount table: where "/" lives (never a bridge disk) and what is mounted.
    std::string mountInfoPath = kOwnMountInfo;
    // The swap devices, which are the system's too.
    std::string swapsPath = "/proc/swaps";
    // Where bridge volumes are mounted on demand, one folder per letter.
    std::string mountRoot = VolumeMountsOptions{}.mountRoot;
    // Where the named mutexes keep their lock files; empty: DefaultLockFolder().
    std::string lockFolder;
    host::SystemCalls calls = host::RealSystemCalls();
    // Station device path -> node to open; empty: BridgePathMapper, which
    // knows only the bridges' own names.
    DevicePathMapper mapPath;
    // Safe removal of a USB device; empty: the machine's own (sync, unmount,
    // flush, stop, sysfs remove).
    UsbDeviceRemover removeUsbDevice;
};

class LinuxPlatform final : public platform::Platform {
  public:
    explicit LinuxPlatform(LinuxPlatformOptions options = {});

    platform::DeviceIo& deviceIo() override { return deviceIo_; }
    platform::DeviceTree& deviceTree() override { return deviceTree_; }
    platform::UsbHubs& usbHubs() override { return usbHubs_; }
    platform::Volumes& volumes() override { return volumes_; }
    platform::SystemFormatter& systemFormatter() override { return systemFormatter_; }
    platform::System& system() override { return system_; }
    platform::Clock& clock() override { return clock_; }
    platform::DeviceEvents& deviceEvents() override { return deviceEvents_; }

  private:
    // Members are made in this order: each needs only those above it.
    LinuxPlatformOptions options_;
    LinuxSystem system_;  // first: the others write their reasons to its debug output
    SysfsView sysfs_;
    LinuxVolumes volumes_;
    LinuxDeviceIo deviceIo_;
    LinuxDeviceTree deviceTree_;
    LinuxUsbHubs usbHubs_;
    LinuxSystemFormatter systemFormatter_;
    LinuxClock clock_;
    // The udev monitor opens on the first look (the window's tick), so a
    // platform that is never polled opens no socket.
    std::mutex monitorMutex_;
    std::unique_ptr<UdevMonitor> monitor_;
    platform::DeviceEventDispatcher deviceEvents_;

    void debugLine(const std::string& line) { system_.debugOutput(line); }
    std::function<void(const std::string&)> debugSink() {
        return [this](const std::string& line) { debugLine(line); };
    }
    SysfsSnapshot scan() const;
    VolumeMountsOptions mountOptions();
    DevicePathMapper pathMapper();
    LinuxDeviceIoOptions deviceIoOptions();
    UsbDeviceRemover remover();
    SystemFormatterOptions formatterOptions();
    void lookForChanges();
};

}  // namespace linuxbackend
