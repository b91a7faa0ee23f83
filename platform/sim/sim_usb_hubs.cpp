/*
 * Answers USB hub queries from the world's device tree. Opening a hub matches its path against the
 * world's hubs and hands out a handle that stands for an index into that list; each later query
 * goes from handle to hub to port entry, then asks whether a hub, a present bridge or nothing is
 * there. The mutex guards the handle table alone, and the world is read outside it. Once a handle
 * is closed, queries on it fail as for one that was never opened.
 */
#include "platform/sim/sim_usb_hubs.h"

#include <algorithm>
#include <cctype>

#include "base/utf8_to_utf16.h"
#include "platform/sim/device_names.h"
#include "platform/sim/usb_descriptors.h"

namespace sim {

using platform::CallOutcome;
using platform::HubHandle;

namespace {

constexpr CallOutcome kDone{true, platform::kErrorNone};
constexpr CallOutcome kInvalidHandle{false, platform::kErrorInvalidHandle};
constexpr CallOutcome kInvalidPort{false, platform::kErrorInvalidParameter};
// What the system reports when a device stalls a control request.
constexpr CallOutcome kStalled{false, platform::kErrorGenFailure};

constexpr std::string_view kInterfacePrefix = "\\\\?\\";
constexpr std::string_view kConnectionPrefix = "\\\\.\\";

// Driver keys far above any the world hands out, so that no node has them.
constexpr int kDanglingDriverKeyBase = 9000;

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A hub path without its "\\?\" or "\\.\" prefix, lower-cased.
std::string HubName(std::string_view path) {
    for (const auto prefix : {kInterfacePrefix, kConnectionPrefix}) {
        if (path.substr(0, prefix.size()) == prefix) {
            return Lower(path.substr(prefix.size()));
        }
    }
    return Lower(path);
}

std::u16string Ascii16(std::string_view text) {
    // Widens byte by byte, which is right only for ASCII; text that may hold more goes through
    // base::Utf8ToUtf16, as in stringDescriptor.
    return std::u16string(text.begin(), text.end());
}

bool Contains(const auto& list, auto value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::uint32_t EmptyPortStatus(const HubSpec& hub, std::uint32_t port) {
    const auto found =
        std::find_if(hub.portStatus.begin(), hub.portStatus.end(),
                     [&](const PortStatusSpec& status) { return status.port == port; });
    return found != hub.portStatus.end() ? found->status : 0;
}

}  // namespace

HubHandle SimUsbHubs::openHub(const char* path, platform::ErrorCode* error) {
    // A null path becomes an empty one here, since a string_view must not be built from a null
    // pointer.
    const std::string name = HubName(path != nullptr ? path : "");
    const auto& hubs = world_.hubs();
    const auto found = std::find_if(hubs.begin(), hubs.end(), [&](const HubEntry& hub) {
        return HubName(hub.interfacePath) == name;
    });
    platform::ErrorCode result = platform::kErrorNone;
    HubHandle handle = platform::kInvalidHub;
    if (found == hubs.end()) {
        result = platform::kErrorFileNotFound;
    } else if (found->spec.openFails) {
        result = platform::kErrorAccessDenied;
    } else {
        std::lock_guard<std::mutex> guard(mutex_);
        // Handles count up and are not given out again, so a stale handle stays unknown instead of
        // reaching a hub opened later.
        handle = nextHandle_++;
        open_[handle] = static_cast<std::size_t>(found - hubs.begin());
    }
    if (error != nullptr) {
        *error = result;
    }
    return handle;
}

void SimUsbHubs::closeHub(HubHandle hub) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Erasing by key makes closing an unknown or already closed handle harmless.
    open_.erase(hub);
}

std::size_t SimUsbHubs::openHandleCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_.size();
}

const HubEntry* SimUsbHubs::hubOf(HubHandle hub) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = open_.find(hub);
    // The pointer is used after the lock is gone, so it relies on the world's hub list staying in
    // place, not on the mutex. Closing the handle meanwhile does not invalidate it.
    return found != open_.end() ? &world_.hubs()[found->second] : nullptr;
}

std::optional<SimUsbHubs::PortView> SimUsbHubs::port(HubHandle hub, std::uint32_t port) const {
    const HubEntry* entry = hubOf(hub);
    // Ports count from 1: a hub with four entries accepts 1 to 4. An unknown handle and a bad port
    // both give nullopt, and callers that must tell them apart ask hubOf again.
    if (entry == nullptr || port == 0 || port > entry->ports.size()) {
        return std::nullopt;
    }
    // The entry points into the contiguous hub list, so its distance from the start is the hub
    // index that portAt needs.
    const auto index = static_cast<std::size_t>(entry - world_.hubs().data());
    return PortView{entry, world_.portAt(index, port)};
}

// Null both for a port of another kind and for a bridge that is away just now, so callers treat an
// absent bridge like an empty port.
SimBridge* SimUsbHubs::presentBridge(const PortEntry& entry) const {
    if (entry.kind != PortEntry::Kind::Bridge) {
        return nullptr;
    }
    SimBridge& bridge = world_.bridgeAt(entry.index);
    return bridge.present() ? &bridge : nullptr;
}

// The hub's own node for a hub; for a present bridge, its USB device node
// (which stays below the hub it was first found on, also when a restart
// brought the bridge back on another port).
const TreeNode* SimUsbHubs::deviceNode(const PortEntry& entry) const {
    const auto& nodes = world_.nodes();
    if (entry.kind == PortEntry::Kind::Hub) {
        // Node numbers start at 1 and 0 means none, so node 5 is nodes[4].
        return &nodes[world_.hubs()[entry.index].node - 1];
    }
    const platform::DevNode node =
        presentBridge(entry) != nullptr ? world_.usbNodeOf(entry.index) : 0;
    return node != 0 ? &nodes[node - 1] : nullptr;
}

// A device runs at SuperSpeed below a USB 3.0 root hub, else at high speed.
platform::UsbSpeed SimUsbHubs::speedOf(const HubEntry& hub) const {
    const HubEntry* walk = &hub;
    const auto& hubs = world_.hubs();
    // Climbs from hub to parent by name until it meets a root. The step limit ends the climb even
    // if hubs name each other as parents; then, or when a parent is not found, the last hub
    // reached decides the speed.
    for (std::size_t steps = 0; !walk->spec.isRoot && steps < hubs.size(); ++steps) {
        const auto parent = std::find_if(hubs.begin(), hubs.end(), [&](const HubEntry& h) {
            return h.spec.name == walk->spec.place.hub;
        });
        if (parent == hubs.end()) {
            break;
        }
        walk = &*parent;
    }
    const bool usb3 = walk->spec.rootKind.find("30") != std::string::npos;
    return usb3 ? platform::UsbSpeed::Super : platform::UsbSpeed::High;
}

CallOutcome SimUsbHubs::portCount(HubHandle hub, std::uint8_t& ports) {
    // Cleared before any check, so a failed call leaves 0 and not the caller's old value.
    ports = 0;
    const HubEntry* entry = hubOf(hub);
    if (entry == nullptr) {
        return kInvalidHandle;
    }
    if (entry->spec.nodeInfoFails) {
        return {false, platform::kErrorGenFailure};
    }
    ports = entry->spec.ports;
    return kDone;
}

CallOutcome SimUsbHubs::connection(HubHandle hub, std::uint32_t portIndex,
                                   platform::UsbConnectionInfo& info) {
    info = {};
    info.speed = platform::UsbSpeed::Low;  // zeroed, as a failed query leaves it
    const auto view = port(hub, portIndex);
    if (!view) {
        return hubOf(hub) == nullptr ? kInvalidHandle : kInvalidPort;
    }
    // A hub on a port is reported at high speed even below a USB 3.0 root; only a bridge takes its
    // speed from the root.
    if (view->entry.kind == PortEntry::Kind::Hub) {
        info.connectionStatus = 1;
        info.deviceIsHub = true;
        info.speed = platform::UsbSpeed::High;
        info.deviceDescriptor = HubDeviceDescriptor(world_.hubs()[view->entry.index].spec);
    } else if (const SimBridge* bridge = presentBridge(view->entry)) {
        info.connectionStatus = 1;
        info.speed = speedOf(*view->hub);
        info.deviceDescriptor =
            BridgeDeviceDescriptor(bridge->spec(), bridge->usbIdentity(), info.speed);
    } else {
        // Reached for an absent bridge too, so its port shows the status set for that port, or 0,
        // with the descriptor still zeroed.
        info.connectionStatus = EmptyPortStatus(view->hub->spec, portIndex);
    }
    return kDone;
}

std::optional<std::u16string> SimUsbHubs::connectionName(HubHandle hub, std::uint32_t portIndex) {
    const auto view = port(hub, portIndex);
    if (!view) {
        return std::nullopt;
    }
    if (view->entry.kind == PortEntry::Kind::Hub) {
        // The name goes out lower-cased and without a prefix; openHub reduces its paths the same
        // way, so the name leads back to this hub.
        return Ascii16(HubName(world_.hubs()[view->entry.index].interfacePath));
    }
    // A device that is no hub has a connection, but no name.
    return presentBridge(view->entry) != nullptr ? std::optional(std::u16string()) : std::nullopt;
}

std::optional<std::u16string> SimUsbHubs::driverKeyName(HubHandle hub, std::uint32_t portIndex) {
    const auto view = port(hub, portIndex);
    const TreeNode* node = view ? deviceNode(view->entry) : nullptr;
    if (node == nullptr) {
        return std::nullopt;
    }
    // A bridge that gets this far is present, because deviceNode gives no node for an absent one.
    // Its spec may still withhold the key or replace it.
    if (view->entry.kind == PortEntry::Kind::Bridge) {
        switch (world_.bridgeAt(view->entry.index).spec().usbDriverKey) {
            case UsbDriverKey::Normal:
                break;
            case UsbDriverKey::Missing:
                return std::nullopt;
            case UsbDriverKey::Dangling:
                // The bridge's index keeps these keys apart: index 2 gives key number 9002.
                return Ascii16(DriverKey(
                    kUsbClassGuid, kDanglingDriverKeyBase + static_cast<int>(view->entry.index)));
        }
    }
    return Ascii16(node->driverKey);
}

CallOutcome SimUsbHubs::stringDescriptor(HubHandle hub, std::uint32_t portIndex, std::uint8_t index,
                                         std::uint16_t languageId, std::uint16_t wLength,
                                         std::string& reply) {
    reply.clear();
    const auto view = port(hub, portIndex);
    if (!view) {
        return hubOf(hub) == nullptr ? kInvalidHandle : kInvalidPort;
    }
    const SimBridge* bridge = presentBridge(view->entry);
    // Hubs must be told apart first: presentBridge is null for them as well, and they would
    // otherwise be reported as not connected.
    if (view->entry.kind == PortEntry::Kind::Hub) {
        // Hubs carry no strings, only their language table.
        static constexpr std::uint16_t kEnglish[] = {0x0409};
        reply = index == 0 ? LanguageTableDescriptor(kEnglish) : std::string();
    } else if (bridge == nullptr) {
        return {false, platform::kErrorDeviceNotConnected};
    } else {
        const BridgeSpec& spec = bridge->spec();
        // Checked before the index is looked at, so a spec can make the language table at index 0
        // fail as well.
        if (Contains(spec.failingStrings, index)) {
            return kStalled;
        }
        if (index == 0) {
            // Index 0 ignores the language asked for. Other indexes need both a text and a
            // language the bridge lists; otherwise the reply stays empty and the request ends as a
            // stall below.
            reply = LanguageTableDescriptor(spec.languages);
        } else if (const auto text = BridgeString(spec, bridge->usbIdentity(), index);
                   text && Contains(spec.languages, languageId)) {
            reply = StringDescriptor(base::Utf8ToUtf16(*text));
        }
    }
    if (reply.empty()) {
        return kStalled;
    }
    // Cut to the requested length as in a control transfer: an 18-byte descriptor read with
    // wLength 4 gives its first 4 bytes and still succeeds. The emptiness test comes before this,
    // so wLength 0 is no stall.
    reply.resize(std::min<std::size_t>(reply.size(), wLength));
    return kDone;
}

}  // namespace sim
