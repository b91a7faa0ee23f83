/*
 * Reads the USB keys of hub and bridge sections into their specs, and checks the finished world
 * for port statuses that clash with attached devices. List values are split at blanks, and an item
 * is parsed, range-checked and appended in one step; the first bad one reports its key and ends
 * that list. A hub's port count has to be set before its port statuses are read, because it bounds
 * them. The clash check compares hub names exactly, so it runs after the topology check has
 * unified their spelling.
 */
#include "platform/sim/usb_world_keys.h"

#include <set>
#include <sstream>
#include <utility>

namespace sim {
namespace {

// Blank-separated items of a key, each read by parse; the first that does
// not parse fails the key with hint.
template <typename Parse>
void ReadItems(SectionReader& reader, const std::string& key, const std::string& hint,
               Parse&& parse) {
    // A missing key reads as empty text, so the loop does not run and nothing fails.
    std::istringstream items(reader.text(key).value_or(""));
    std::string item;
    while (items >> item) {
        if (!parse(item)) {
            reader.fail(key, Echo(item) + " " + hint);
            return;
        }
    }
}

// The limit is tested at 64 bits before the cast, so 256 for a byte is refused instead of wrapping
// to 0.
template <typename T>
std::optional<T> Bounded(std::optional<std::uint64_t> value, std::uint64_t maximum) {
    return value && *value <= maximum ? std::optional(static_cast<T>(*value)) : std::nullopt;
}

// With 4 ports, 3:2 is stored as port 3 with status 2; 5:2 exceeds the hub, and 0:2 fails because
// ports count from 1.
bool ParsePortStatus(const std::string& item, HubSpec& hub) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const auto port = Bounded<std::uint32_t>(ParseNumber(item.substr(0, colon)), hub.ports);
    const auto status = Bounded<std::uint32_t>(ParseNumber(item.substr(colon + 1)), 255);
    if (!port || !status || *port == 0) {
        return false;
    }
    hub.portStatus.push_back({*port, *status});
    return true;
}

void ReadDriverKey(SectionReader& reader, BridgeSpec& bridge) {
    const auto mode = reader.text("UsbDriverKey").value_or("normal");
    if (mode == "normal" || mode == "none" || mode == "dangling") {
        bridge.usbDriverKey = mode == "none"       ? UsbDriverKey::Missing
                              : mode == "dangling" ? UsbDriverKey::Dangling
                                                   : UsbDriverKey::Normal;
        return;
    }
    reader.fail("UsbDriverKey", Echo(mode) + " is not normal, none or dangling");
}

}  // namespace

void ReadHubUsbKeys(SectionReader& reader, HubSpec& hub) {
    reader.flag("OpenFails", hub.openFails);
    reader.flag("NodeInfoFails", hub.nodeInfoFails);
    ReadItems(reader, "PortStatus", "is not PORT:STATUS with a port of the hub, e.g. 3:2",
              [&](const std::string& item) { return ParsePortStatus(item, hub); });
}

void ReadBridgeUsbKeys(SectionReader& reader, BridgeSpec& bridge) {
    // A given list replaces the languages the spec starts with; without the key they stay.
    if (reader.text("Languages")) {
        bridge.languages.clear();
    }
    ReadItems(reader, "Languages", "is not a 16-bit language ID in hex, e.g. 0409",
              [&](const std::string& item) {
                  // The prefix makes bare digits read as hex: 0409 becomes 0x0409, which is 1033.
                  const auto id = Bounded<std::uint16_t>(ParseNumber("0x" + item), 0xFFFF);
                  if (id)
                      bridge.languages.push_back(*id);
                  return id.has_value();
              });
    ReadItems(reader, "FailStrings", "is not a string index from 0 to 255",
              [&](const std::string& item) {
                  const auto index = Bounded<std::uint8_t>(ParseNumber(item), 255);
                  if (index)
                      bridge.failingStrings.push_back(*index);
                  return index.has_value();
              });
    ReadDriverKey(reader, bridge);
}

std::string CheckPortStatus(const WorldSpec& spec, const WorldSources& sources) {
    // Places are spelt as the hubs' sections name them once the topology is checked.
    std::set<std::pair<std::string, std::uint32_t>> attached;
    for (const auto& hub : spec.hubs) {
        // A root hub is plugged into no port, so its place says nothing.
        if (!hub.isRoot) {
            attached.insert({hub.place.hub, hub.place.port});
        }
    }
    for (const auto& bridge : spec.bridges) {
        attached.insert({bridge.place.hub, bridge.place.port});
    }
    for (std::size_t i = 0; i < spec.hubs.size(); ++i) {
        for (const auto& status : spec.hubs[i].portStatus) {
            if (attached.count({spec.hubs[i].name, status.port}) != 0) {
                return sources.hubError(
                    i, "PortStatus",
                    "port " + std::to_string(status.port) + " has a device attached");
            }
        }
    }
    return {};
}

}  // namespace sim
