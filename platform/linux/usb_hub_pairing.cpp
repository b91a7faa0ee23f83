/*
 * Folds the hub devices of a snapshot into logical hubs and finds what hangs on their ports.
 * LogicalHubs first collects partner names from the peer links, then visits the devices in
 * snapshot order and lists a pair only on reaching its identity half. Ports are tied by hub name
 * and port number, which DeviceOnPort looks up in the snapshot it is given. The pointers returned
 * point into the caller's snapshot or hub list and last no longer than that does.
 */
#include "platform/linux/usb_hub_pairing.h"

#include <algorithm>
#include <map>

namespace linuxbackend {
namespace {

using PartnerMap = std::map<std::string, std::string, std::less<>>;

// Peer links may be one-sided in what sysfs shows; either side ties the pair.
PartnerMap Partners(const SysfsSnapshot& snapshot) {
    PartnerMap partners;
    for (const auto& device : snapshot.usb) {
        for (const auto& peer : device.peers) {
            if (peer && peer->hub != device.name) {
                // emplace leaves an existing entry alone, so the first link seen decides a hub's
                // partner and later links do not change it. Entering both directions lets a lookup
                // from either half succeed.
                partners.emplace(device.name, peer->hub);
                partners.emplace(peer->hub, device.name);
            }
        }
    }
    return partners;
}

// The half that names a pair: the one not at SuperSpeed; if both or neither
// are, the one sysfs lists first.
// (Both are elements of the snapshot's list, so their addresses give its order.)
bool IsIdentityHalf(const UsbDevice& device, const UsbDevice& partner) {
    if (device.isSuperSpeed() != partner.isSuperSpeed()) {
        return !device.isSuperSpeed();
    }
    return &device < &partner;
}

std::optional<HubPort> PeerOf(const UsbDevice& device, int port) {
    // Ports count from 1, the list from 0. Port 0 gives -1, which wraps to a huge index, so the
    // one bounds check rejects it along with ports past the end.
    const auto index = static_cast<std::size_t>(port - 1);
    if (index >= device.peers.size() || !device.peers[index]) {
        return std::nullopt;
    }
    return HubPort{device.peers[index]->hub, device.peers[index]->port};
}

// The SuperSpeed port paired with the identity half's port, from either
// side's link.
std::optional<HubPort> SuperSpeedPortOf(const UsbDevice& usb2, const UsbDevice& superSpeed,
                                        int port) {
    if (auto peer = PeerOf(usb2, port); peer && peer->hub == superSpeed.name) {
        return peer;
    }
    for (int other = 1; other <= superSpeed.portCount; ++other) {
        // A port without a link gives nullopt, which never equals a HubPort, so it is passed over.
        if (PeerOf(superSpeed, other) == HubPort{usb2.name, port}) {
            return HubPort{superSpeed.name, other};
        }
    }
    return std::nullopt;
}

std::vector<LogicalPort> PairedPorts(const UsbDevice& usb2, const UsbDevice& superSpeed) {
    std::vector<LogicalPort> ports;
    for (int port = 1; port <= usb2.portCount; ++port) {
        ports.push_back({HubPort{usb2.name, port}, SuperSpeedPortOf(usb2, superSpeed, port)});
    }
    // With 2 USB 2 ports tied to SuperSpeed ports 1 and 2 of 4, the loop above gives logical ports
    // 1 and 2 both halves, and this one appends SuperSpeed ports 3 and 4 as logical ports 3 and 4.
    for (int port = 1; port <= superSpeed.portCount; ++port) {
        const HubPort half{superSpeed.name, port};
        const bool paired = std::any_of(ports.begin(), ports.end(),
                                        [&](const LogicalPort& p) { return p.superSpeed == half; });
        if (!paired) {
            ports.push_back({std::nullopt, half});
        }
    }
    return ports;
}

std::vector<LogicalPort> OwnPorts(const UsbDevice& hub) {
    std::vector<LogicalPort> ports;
    for (int port = 1; port <= hub.portCount; ++port) {
        ports.push_back({HubPort{hub.name, port}, std::nullopt});
    }
    return ports;
}

const UsbDevice* DeviceAt(const SysfsSnapshot& snapshot, const std::optional<HubPort>& port) {
    if (!port) {
        return nullptr;
    }
    const auto found =
        std::find_if(snapshot.usb.begin(), snapshot.usb.end(), [&](const UsbDevice& device) {
            return device.parent == port->hub && device.parentPort == port->port;
        });
    return found != snapshot.usb.end() ? &*found : nullptr;
}

}  // namespace

std::vector<LogicalHub> LogicalHubs(const SysfsSnapshot& snapshot) {
    const PartnerMap partners = Partners(snapshot);
    std::vector<LogicalHub> hubs;
    for (const auto& device : snapshot.usb) {
        if (!device.isHub()) {
            continue;
        }
        const auto partnerName = partners.find(device.name);
        const UsbDevice* partner =
            partnerName != partners.end() ? snapshot.findUsb(partnerName->second) : nullptr;
        // A partner that the snapshot lacks, or that is no hub, cannot form a pair, so the hub is
        // listed alone with its own ports.
        if (partner == nullptr || !partner->isHub()) {
            hubs.push_back({device.name, {}, OwnPorts(device)});
        } else if (IsIdentityHalf(device, *partner)) {
            hubs.push_back({device.name, partner->name, PairedPorts(device, *partner)});
        }
    }
    return hubs;
}

const LogicalHub* LogicalHubOf(const std::vector<LogicalHub>& hubs, std::string_view device) {
    const auto found = std::find_if(hubs.begin(), hubs.end(), [&](const LogicalHub& hub) {
        // Without the empty check, an empty device name would match the first hub that stands
        // alone.
        return hub.name == device || (!hub.superSpeedHalf.empty() && hub.superSpeedHalf == device);
    });
    return found != hubs.end() ? &*found : nullptr;
}

const UsbDevice* DeviceOnPort(const SysfsSnapshot& snapshot, const LogicalPort& port) {
    if (const UsbDevice* device = DeviceAt(snapshot, port.usb2)) {
        return device;
    }
    return DeviceAt(snapshot, port.superSpeed);
}

}  // namespace linuxbackend
