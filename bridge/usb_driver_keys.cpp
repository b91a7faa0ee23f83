/*
 * Links a hub port to a device instance in two steps: the hub gives a driver key, then a walk of
 * the device tree looks for the first node with that key. The walk keeps no stack, since each next
 * node follows from the current one through child, sibling and parent links.
 */
#include "bridge/usb_driver_keys.h"

#include <cstdio>

#include "bridge/text_case.h"
#include "bridge/usb_string_descriptors.h"
#include "platform/platform.h"

namespace bridge {
namespace {

using platform::DevNode;

// The node after `node` in depth-first order: its first child, else the next
// sibling of it or of the nearest ancestor that has one; 0 after the last.
DevNode NextInWalk(platform::DeviceTree& tree, DevNode node) {
    if (const DevNode child = tree.firstChild(node); child != 0) {
        return child;
    }
    // A parent reached here has had its children visited, so only its sibling is tried; taking its
    // first child again would loop.
    for (; node != 0; node = tree.parent(node)) {
        if (const DevNode sibling = tree.nextSibling(node); sibling != 0) {
            return sibling;
        }
    }
    return 0;
}

bool CarriesDriverKey(platform::DeviceTree& tree, DevNode node, std::string_view driverKey) {
    const auto driver = tree.property(node, platform::NodeProperty::Driver);
    return driver && LowerCaseText(*driver) == LowerCaseText(driverKey);
}

std::optional<std::string> InstanceIdOf(platform::DeviceTree& tree, DevNode node) {
    auto id = tree.instanceId(node);
    std::printf(" Device Desc: %s\n", id.value_or("").c_str());
    return id;
}

}  // namespace

std::optional<std::string> QueryDriverKeyName(platform::HubHandle hub, std::uint32_t portIndex) {
    const auto name = platform::current().usbHubs().driverKeyName(hub, portIndex);
    // The name is cut at its first zero unit; without one, find gives npos and substr keeps it
    // whole.
    const std::u16string_view text =
        name ? std::u16string_view(*name).substr(0, name->find(u'\0')) : std::u16string_view();
    if (text.empty()) {
        return std::nullopt;
    }
    std::string key = WideToAnsiAlloc(text);
    std::printf(" DriverKeyName: %s\n", key.c_str());
    return key;
}

std::optional<std::string> GetDeviceIdFromDriverKey(std::string_view driverKey) {
    platform::DeviceTree& tree = platform::current().deviceTree();
    for (DevNode node = tree.root(); node != 0; node = NextInWalk(tree, node)) {
        if (CarriesDriverKey(tree, node, driverKey)) {
            // The first match ends the search even when its ID cannot be read; no later node is
            // tried.
            return InstanceIdOf(tree, node);
        }
    }
    return std::nullopt;
}

}  // namespace bridge
