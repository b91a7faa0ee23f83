#pragma once
// From a hub port to the device instance on it: the hub names the device's
// driver key, and the device tree node whose Driver property carries that key
// is the device ("USB\VID_1F3C&PID_6A21\0123456789").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/usb_hubs.h"

namespace bridge {

// The driver key of the device on the port as 8-bit text; nullopt when the
// hub reports none (or an empty one).
std::optional<std::string> QueryDriverKeyName(platform::HubHandle hub, std::uint32_t portIndex);

// The instance ID of the device tree node whose Driver property equals
// driverKey (letter case ignored), found by a depth-first walk of the whole
// tree; nullopt when no node carries it or its ID cannot be read.
std::optional<std::string> GetDeviceIdFromDriverKey(std::string_view driverKey);

}  // namespace bridge
