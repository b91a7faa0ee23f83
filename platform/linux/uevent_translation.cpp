/*
 * Maps the text facts of one event to a typed device event, or to nothing. TranslateUevent settles
 * the action first, then tests for a USB device, then for a whole disk whose usbParent flag is
 * set. The path and name tests after it work on text alone, without reading sysfs, and can supply
 * the flags it takes as given.
 */
#include "platform/linux/uevent_translation.h"

#include <algorithm>
#include <cctype>

namespace linuxbackend {
namespace {

using platform::DeviceChange;
using platform::DeviceEvent;
using platform::InterfaceClass;

// all_of is true for an empty range, so without the empty check a bare "usb" or "sr" would pass as
// a numbered name.
bool DigitsOnly(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "usb" followed by the bus number, and nothing else.
bool IsRootHubName(std::string_view name) {
    constexpr std::string_view kPrefix = "usb";
    return name.starts_with(kPrefix) && DigitsOnly(name.substr(kPrefix.size()));
}

std::optional<DeviceChange> ChangeOf(const std::string& action) {
    if (action == "add") {
        return DeviceChange::Arrival;
    }
    if (action == "remove") {
        return DeviceChange::Removal;
    }
    // Any other action, such as "change" or "bind", gives no event.
    return std::nullopt;
}

bool IsUsbDevice(const Uevent& event) {
    return event.subsystem == "usb" && event.devtype == "usb_device";
}

bool IsUsbWholeDisk(const Uevent& event) {
    return event.subsystem == "block" && event.devtype == "disk" && event.usbParent;
}

}  // namespace

std::optional<DeviceEvent> TranslateUevent(const Uevent& event) {
    const auto change = ChangeOf(event.action);
    if (!change) {
        return std::nullopt;
    }
    if (IsUsbDevice(event)) {
        return DeviceEvent{*change, std::nullopt, {}};
    }
    if (IsUsbWholeDisk(event)) {
        const auto cls = event.opticalDrive ? InterfaceClass::Cdrom : InterfaceClass::Disk;
        return DeviceEvent{*change, cls, {}};
    }
    return std::nullopt;
}

DeviceEvent RescanAfterLostEvents() {
    return {DeviceChange::Arrival, InterfaceClass::Disk, {}};
}

bool DevpathBelowUsb(std::string_view devpath) {
    // For "/devices/usb2/2-1" this tests the empty piece before the first slash, then "devices",
    // then "usb2", and stops there with true.
    while (!devpath.empty()) {
        const auto slash = devpath.find('/');
        if (slash == std::string_view::npos) {
            return false;  // the last component is the device itself
        }
        if (IsRootHubName(devpath.substr(0, slash))) {
            return true;
        }
        devpath.remove_prefix(slash + 1);
    }
    return false;
}

bool IsOpticalDriveName(std::string_view sysname) {
    constexpr std::string_view kPrefix = "sr";
    return sysname.starts_with(kPrefix) && DigitsOnly(sysname.substr(kPrefix.size()));
}

}  // namespace linuxbackend
