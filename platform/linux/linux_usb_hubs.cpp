/*
 * Answers USB hub queries from sysfs snapshots instead of asking the devices. openHub scans, finds
 * the logical hub by name and stores scan, hub list and index under a new handle. The port queries
 * go through port(), which checks handle and port number and returns a PortView whose shared
 * pointer keeps the snapshot alive while the device pointer is in use. The mutex covers only the
 * handle table and the handle counter; an open hub's data is never changed after it is stored, so
 * it is read without the lock.
 */
#include "platform/linux/linux_usb_hubs.h"

#include <algorithm>

#include "base/utf8_to_utf16.h"
#include "platform/linux/linux_device_names.h"
#include "platform/linux/usb_string_descriptor.h"

namespace linuxbackend {

using platform::CallOutcome;
using platform::HubHandle;

namespace {

constexpr CallOutcome kDone{true, platform::kErrorNone};
constexpr CallOutcome kInvalidHandle{false, platform::kErrorInvalidHandle};
constexpr CallOutcome kInvalidPort{false, platform::kErrorInvalidParameter};
constexpr CallOutcome kNotConnected{false, platform::kErrorDeviceNotConnected};
// What the system reports when a device stalls a control request.
constexpr CallOutcome kStalled{false, platform::kErrorGenFailure};

// The same language id is offered at string index 0 and required by stringDescriptor for the other
// indexes.
constexpr std::uint16_t kLanguages[] = {kEnglishLanguage};

// Device descriptor offsets of the string indexes.
constexpr std::size_t kManufacturerIndexOffset = 14;
constexpr std::size_t kProductIndexOffset = 15;
constexpr std::size_t kSerialIndexOffset = 16;

struct StringAttribute {
    std::size_t indexOffset;
    std::optional<std::string> UsbDevice::*text;
};
// The order matters when a descriptor uses one index for several strings: the first match wins, so
// manufacturer goes before product and product before serial.
constexpr StringAttribute kStringAttributes[] = {
    {kManufacturerIndexOffset, &UsbDevice::manufacturer},
    {kProductIndexOffset, &UsbDevice::product},
    {kSerialIndexOffset, &UsbDevice::serial},
};

// Widens byte by byte and decodes nothing, so it suits pure ASCII only. Device strings go through
// Utf8ToUtf16 instead.
std::u16string Ascii16(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// The text behind a string index of the device's descriptor; nullopt when
// the descriptor has no such index or sysfs shows no text for it.
std::optional<std::string> StringText(const UsbDevice& device, std::uint8_t index) {
    // In a device descriptor, index 0 means "no string". Without this test, a request for 0 would
    // match the first attribute the device does not have.
    if (!device.descriptor || index == 0) {
        return std::nullopt;
    }
    for (const auto& attribute : kStringAttributes) {
        if ((*device.descriptor)[attribute.indexOffset] == index) {
            return device.*attribute.text;
        }
    }
    return std::nullopt;
}

}  // namespace

HubHandle LinuxUsbHubs::openHub(const char* path, platform::ErrorCode* error) {
    // A null path is looked up as an empty one. If no name comes out of the path, the search below
    // matches no hub and the open fails with kErrorFileNotFound.
    const auto name = HubNameOfPath(path != nullptr ? path : "");
    auto open = std::make_shared<OpenHub>();
    // A fresh scan: a hub may be opened with no listing before it (after a
    // restart of the station's walk), and must not show ports of before.
    open->snapshot = view_.rescan();
    open->hubs = LogicalHubs(*open->snapshot);
    const auto found =
        std::find_if(open->hubs.begin(), open->hubs.end(),
                     [&](const LogicalHub& hub) { return name && hub.name == *name; });
    HubHandle handle = platform::kInvalidHub;
    if (found != open->hubs.end()) {
        // The index is set before open is moved into the table, where it becomes const. The lock
        // is taken only now, so a slow scan does not hold up queries on other handles.
        open->hub = static_cast<std::size_t>(found - open->hubs.begin());
        const std::lock_guard lock(mutex_);
        handle = nextHandle_++;
        open_.emplace(handle, std::move(open));
    }
    if (error != nullptr) {
        *error =
            handle != platform::kInvalidHub ? platform::kErrorNone : platform::kErrorFileNotFound;
    }
    return handle;
}

// Closing an unknown handle does nothing. A query already running in another thread holds its own
// shared pointer and finishes on the old snapshot.
void LinuxUsbHubs::closeHub(HubHandle hub) {
    const std::lock_guard lock(mutex_);
    open_.erase(hub);
}

std::shared_ptr<const LinuxUsbHubs::OpenHub> LinuxUsbHubs::find(HubHandle hub) const {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(hub);
    return found != open_.end() ? found->second : nullptr;
}

// Ports count from 1, so on a hub with 4 ports, 1 to 4 are valid and port 4 reads ports[3]. An
// empty port is still a success, with view.device left null; callers must test both.
CallOutcome LinuxUsbHubs::port(HubHandle hub, std::uint32_t port, PortView& view) const {
    view.open = find(hub);
    if (!view.open) {
        return kInvalidHandle;
    }
    const auto& ports = view.open->hubs[view.open->hub].ports;
    if (port == 0 || port > ports.size()) {
        return kInvalidPort;
    }
    view.device = DeviceOnPort(*view.open->snapshot, ports[port - 1]);
    return kDone;
}

// A hub whose port count sysfs does not show cannot be walked.
CallOutcome LinuxUsbHubs::portCount(HubHandle hub, std::uint8_t& ports) {
    ports = 0;
    const auto open = find(hub);
    if (!open) {
        return kInvalidHandle;
    }
    const std::size_t count = open->hubs[open->hub].ports.size();
    // The count must fit in one byte: 256 would turn into 0 in the cast below.
    if (count == 0 || count > 0xFF) {
        return {false, platform::kErrorGenFailure};
    }
    ports = static_cast<std::uint8_t>(count);
    return kDone;
}

CallOutcome LinuxUsbHubs::connection(HubHandle hub, std::uint32_t portIndex,
                                     platform::UsbConnectionInfo& info) {
    info = {};
    info.speed = platform::UsbSpeed::Low;  // zeroed, as a failed query leaves it
    PortView view;
    // An empty port leaves here with a successful outcome and the zeroed info, which reads as
    // status 0. A bad handle or port leaves with its error.
    if (const auto outcome = port(hub, portIndex, view); !outcome.ok || view.device == nullptr) {
        return outcome;
    }
    // The query itself succeeds for a device without a descriptor; the trouble shows only in the
    // status, and speed stays Low.
    if (!view.device->descriptor) {
        info.connectionStatus =
            static_cast<std::uint32_t>(platform::ConnectionStatus::DeviceFailedEnumeration);
        return kDone;
    }
    info.connectionStatus = static_cast<std::uint32_t>(platform::ConnectionStatus::DeviceConnected);
    info.deviceIsHub = view.device->isHub();
    info.speed = view.device->speed();
    info.deviceDescriptor = *view.device->descriptor;
    return kDone;
}

// Callers can tell three answers apart: nullopt for a failed lookup or an empty port, an empty
// string for a device that is not a hub, and otherwise the hub's name.
std::optional<std::u16string> LinuxUsbHubs::connectionName(HubHandle hub, std::uint32_t portIndex) {
    PortView view;
    if (!port(hub, portIndex, view).ok || view.device == nullptr) {
        return std::nullopt;
    }
    if (!view.device->isHub()) {
        return std::u16string();  // a device that is no hub has a connection, but no name
    }
    // The device on the port may be just one half of a USB 3 hub. The name is therefore taken from
    // the logical hub it belongs to, so that both halves lead to the same hub.
    const LogicalHub* below = LogicalHubOf(view.open->hubs, view.device->name);
    const UsbDevice* identity =
        below != nullptr ? view.open->snapshot->findUsb(below->name) : nullptr;
    if (identity == nullptr) {
        return std::nullopt;
    }
    return Ascii16(HubConnectionName(*identity, *view.open->snapshot));
}

std::optional<std::u16string> LinuxUsbHubs::driverKeyName(HubHandle hub, std::uint32_t portIndex) {
    PortView view;
    if (!port(hub, portIndex, view).ok || view.device == nullptr) {
        return std::nullopt;
    }
    return Ascii16(UsbDriverKey(*view.device));
}

CallOutcome LinuxUsbHubs::stringDescriptor(HubHandle hub, std::uint32_t portIndex,
                                           std::uint8_t index, std::uint16_t languageId,
                                           std::uint16_t wLength, std::string& reply) {
    reply.clear();
    PortView view;
    if (const auto outcome = port(hub, portIndex, view); !outcome.ok) {
        return outcome;
    }
    if (view.device == nullptr) {
        return kNotConnected;
    }
    // The language id is ignored for index 0, since a caller asks for the list before it knows any
    // language.
    if (index == 0) {
        reply = LanguageListDescriptor(kLanguages);
    } else if (const auto text = StringText(*view.device, index);
               text && languageId == kEnglishLanguage) {
        reply = StringDescriptorOf(base::Utf8ToUtf16(*text));
    } else {
        return kStalled;
    }
    // Only ever shortens: a 20-byte descriptor comes back as 4 bytes for wLength 4 and as 20 bytes
    // for wLength 255.
    reply.resize(std::min<std::size_t>(reply.size(), wLength));
    return kDone;
}

}  // namespace linuxbackend
