#pragma once
// Device events from the kernel's netlink socket, read through libudev: the
// block and USB devices that come and go, turned into the station's events
// and handed to a dispatcher.
//
// The monitor never blocks: lookForChanges() takes what is pending and
// returns. It is meant for DeviceEventDispatcher's look-for-changes function,
// which poll() runs from the window's tick:
//
//   platform::DeviceEventDispatcher events{UdevChangeLook(events)};
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_event_dispatcher.h"
#include "platform/linux/uevent_translation.h"

struct udev;
struct udev_monitor;
struct udev_device;

namespace linuxbackend {

// The netlink source to hear: "udev" while udevd runs (its events come once
// the device's nodes and links exist), else "kernel" (the raw events).
std::string UdevSourceFor(const std::string& udevControlPath = "/run/udev/control");

struct UdevMonitorOptions {
    std::string source;  // empty: UdevSourceFor()
    // Whether a device lies below a USB device, from its device path; tests
    // widen it to the devices they can make (loop devices).
    std::function<bool(std::string_view devpath)> belowUsb = DevpathBelowUsb;
    // The socket's receive buffer; 0 keeps libudev's own.
    int receiveBufferBytes = 0;
    // Where the one line goes when the monitor cannot be opened.
    std::function<void(const std::string&)> debugLine;
};

// The events read by one look; lost when the kernel dropped some because the
// socket's buffer was full.
struct ReceivedUevents {
    std::vector<Uevent> events;
    bool lost = false;
};

class UdevMonitor {
  public:
    explicit UdevMonitor(UdevMonitorOptions options = {});
    ~UdevMonitor();
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    // False when no monitor could be opened: then no event ever comes.
    bool listening() const { return monitor_ != nullptr; }
    // The socket, readable when events are pending (for poll); -1 when not
    // listening.
    int descriptor() const;

    // Reads every pending event of the block disks and USB devices.
    ReceivedUevents receivePending();
    // Reads every pending event, posts the translated ones and delivers them.
    // Any thread; the reads of two threads take turns.
    void lookForChanges(platform::DeviceEventDispatcher& events);

  private:
    struct UdevDeleter {
        void operator()(udev* context) const;
    };
    struct MonitorDeleter {
        void operator()(udev_monitor* monitor) const;
    };

    int open(const std::string& source, int receiveBufferBytes);  // 0, or the errno
    Uevent factsOf(udev_device* device) const;

    const std::function<bool(std::string_view)> belowUsb_;
    std::unique_ptr<udev, UdevDeleter> context_;
    std::unique_ptr<udev_monitor, MonitorDeleter> monitor_;
    std::mutex reading_;  // libudev's monitor is not safe for two readers at once
};

// The dispatcher's look-for-changes function, owning its monitor. The
// dispatcher may still be under construction: it is only used when called.
std::function<void()> UdevChangeLook(platform::DeviceEventDispatcher& events,
                                     UdevMonitorOptions options = {});

}  // namespace linuxbackend
