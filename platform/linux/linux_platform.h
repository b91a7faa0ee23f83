#pragma once
// The real machine behind the seam. Everything it touches is a parameter, so
// that tests run it against a fake sysfs tree, a fake /dev and a fake kernel:
//
//   linuxbackend::LinuxPlatform machine;        // /sys, /dev, the real calls
//   platform::install(&machine);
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
#include "platform/linux/sysfs_view.h"
#include "platform/linux/usb_device_removal.h"
#include "platform/platform.h"

namespace linuxbackend {

struct LinuxPlatformOptions {
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    // Where the named mutexes keep their lock files; empty: DefaultLockFolder().
    std::string lockFolder;
    host::SystemCalls calls = host::RealSystemCalls();
    // Station device path -> node to open; empty: DevPathPassThrough(devRoot).
    DevicePathMapper mapPath;
    // Safe removal of a USB device; empty: removal is refused with no veto.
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
    host::SystemCalls calls_;  // before the services that keep a reference to it
    LinuxDeviceIo deviceIo_;
    SysfsView sysfs_;  // before the tree and the hubs, which answer from it
    LinuxDeviceTree deviceTree_;
    LinuxUsbHubs usbHubs_;
    LinuxVolumes volumes_;
    LinuxSystemFormatter systemFormatter_;
    LinuxSystem system_;
    LinuxClock clock_;
    // Raises nothing yet: udev monitoring comes with the Linux platform work.
    platform::DeviceEventDispatcher deviceEvents_;
};

}  // namespace linuxbackend
