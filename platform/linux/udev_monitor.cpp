#include "platform/linux/udev_monitor.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace linuxbackend {
namespace {

// The filter lets through only what can make an event (uevent_translation.h):
// whole disks and USB devices, not partitions or USB interfaces.
struct Match {
    const char* subsystem;
    const char* devtype;
};
constexpr Match kMatches[] = {{"block", "disk"}, {"usb", "usb_device"}};

std::string Text(const char* value) {
    return value != nullptr ? value : "";
}

struct DeviceDeleter {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using DeviceRef = std::unique_ptr<udev_device, DeviceDeleter>;

bool AddFilters(udev_monitor* monitor) {
    for (const Match& match : kMatches) {
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor, match.subsystem,
                                                            match.devtype) < 0) {
            return false;
        }
    }
    return true;
}

// Read before anything else can change errno; never 0 for a failure.
int LastError() {
    return errno != 0 ? errno : EIO;
}

}  // namespace

std::string UdevSourceFor(const std::string& udevControlPath) {
    std::error_code ignored;
    return std::filesystem::exists(udevControlPath, ignored) ? "udev" : "kernel";
}

void UdevMonitor::UdevDeleter::operator()(udev* context) const {
    udev_unref(context);
}

void UdevMonitor::MonitorDeleter::operator()(udev_monitor* monitor) const {
    udev_monitor_unref(monitor);
}

UdevMonitor::UdevMonitor(UdevMonitorOptions options) : belowUsb_(std::move(options.belowUsb)) {
    const std::string source = options.source.empty() ? UdevSourceFor() : options.source;
    const int cause = open(source, options.receiveBufferBytes);
    if (cause != 0 && options.debugLine) {
        options.debugLine("device events off: the " + source +
                          " event socket cannot be opened: " + std::strerror(cause));
    }
}

UdevMonitor::~UdevMonitor() = default;

// Each step may fail where netlink is refused (a sandbox, a container
// without it); the errno of the failed step tells why, and a monitor that
// failed a step is dropped.
int UdevMonitor::open(const std::string& source, int receiveBufferBytes) {
    errno = 0;
    context_.reset(udev_new());
    if (!context_) {
        return LastError();
    }
    std::unique_ptr<udev_monitor, MonitorDeleter> monitor(
        udev_monitor_new_from_netlink(context_.get(), source.c_str()));
    if (!monitor || !AddFilters(monitor.get())) {
        return LastError();
    }
    if (receiveBufferBytes > 0) {
        // A smaller buffer than asked for only means lost events are noticed.
        (void)udev_monitor_set_receive_buffer_size(monitor.get(), receiveBufferBytes);
    }
    if (udev_monitor_enable_receiving(monitor.get()) < 0) {
        return LastError();
    }
    monitor_ = std::move(monitor);
    return 0;
}

int UdevMonitor::descriptor() const {
    return monitor_ ? udev_monitor_get_fd(monitor_.get()) : -1;
}

Uevent UdevMonitor::factsOf(udev_device* device) const {
    Uevent event;
    event.action = Text(udev_device_get_action(device));
    event.subsystem = Text(udev_device_get_subsystem(device));
    event.devtype = Text(udev_device_get_devtype(device));
    event.sysname = Text(udev_device_get_sysname(device));
    event.devpath = Text(udev_device_get_devpath(device));
    event.usbParent = belowUsb_ && belowUsb_(event.devpath);
    event.opticalDrive = IsOpticalDriveName(event.sysname) ||
                         Text(udev_device_get_property_value(device, "ID_CDROM")) == "1";
    return event;
}

// The socket is non-blocking: a read with nothing pending fails with EAGAIN,
// which ends the look. Any other failure ends it too (the next tick reads on),
// except the overflow, which is noted and read past.
ReceivedUevents UdevMonitor::receivePending() {
    ReceivedUevents received;
    std::lock_guard lock(reading_);
    if (!monitor_) {
        return received;
    }
    for (;;) {
        errno = 0;
        const DeviceRef device(udev_monitor_receive_device(monitor_.get()));
        if (device) {
            received.events.push_back(factsOf(device.get()));
        } else if (errno == ENOBUFS) {
            received.lost = true;
        } else if (errno != EINTR) {
            return received;
        }
    }
}

void UdevMonitor::lookForChanges(platform::DeviceEventDispatcher& events) {
    const ReceivedUevents received = receivePending();
    if (received.lost) {
        events.post(RescanAfterLostEvents());
    }
    for (const Uevent& uevent : received.events) {
        if (auto event = TranslateUevent(uevent)) {
            events.post(std::move(*event));
        }
    }
    events.deliver();
}

std::function<void()> UdevChangeLook(platform::DeviceEventDispatcher& events,
                                     UdevMonitorOptions options) {
    auto monitor = std::make_shared<UdevMonitor>(std::move(options));
    return [monitor, &events] { monitor->lookForChanges(events); };
}

}  // namespace linuxbackend
