#pragma once
// USB hubs: the node and connection queries of a hub and the string
// descriptors of the devices on its ports. Hub paths are the device paths of
// hub interfaces (DeviceTree::listInterfaces(UsbHub)) or "\\.\" + a connection
// name. Any thread may call; a hub handle belongs to its opener.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/device_io.h"  // CallOutcome
#include "platform/error_codes.h"

namespace platform {

using HubHandle = std::int64_t;
inline constexpr HubHandle kInvalidHub = -1;

enum class ConnectionStatus : std::uint32_t {
    NoDeviceConnected = 0,
    DeviceConnected = 1,
    DeviceFailedEnumeration = 2,
    DeviceGeneralFailure = 3,
    DeviceCausedOvercurrent = 4,
    DeviceNotEnoughPower = 5,
};

enum class UsbSpeed : std::uint8_t { Low = 0, Full = 1, High = 2, Super = 3 };

struct UsbConnectionInfo {
    std::uint32_t connectionStatus = 0;  // a ConnectionStatus value, kept raw
    bool deviceIsHub = false;
    UsbSpeed speed = UsbSpeed::Full;
    std::array<std::uint8_t, 18> deviceDescriptor{};
};

class UsbHubs {
  public:
    virtual ~UsbHubs() = default;

    virtual HubHandle openHub(const char* path, ErrorCode* error) = 0;
    virtual void closeHub(HubHandle hub) = 0;

    // bNumberOfPorts of the hub descriptor.
    virtual CallOutcome portCount(HubHandle hub, std::uint8_t& ports) = 0;
    // A failed query leaves info zeroed (status 0: nothing connected).
    virtual CallOutcome connection(HubHandle hub, std::uint32_t port, UsbConnectionInfo& info) = 0;
    // UTF-16 symbolic name of the hub on a port.
    virtual std::optional<std::u16string> connectionName(HubHandle hub, std::uint32_t port) = 0;
    // UTF-16 driver key name of the device on a port.
    virtual std::optional<std::u16string> driverKeyName(HubHandle hub, std::uint32_t port) = 0;
    // GET_DESCRIPTOR(string, index) in a language; reply holds the raw
    // descriptor bytes (length byte, type 3, UTF-16LE text), at most wLength.
    virtual CallOutcome stringDescriptor(HubHandle hub, std::uint32_t port, std::uint8_t index,
                                         std::uint16_t languageId, std::uint16_t wLength,
                                         std::string& reply) = 0;
};

}  // namespace platform
