#pragma once
// USB hubs on Linux. Until hubs are read from sysfs there are none: no hub
// path opens (kErrorFileNotFound) and every query on a handle answers
// kErrorNotSupported, with a zeroed connection.
#include "platform/usb_hubs.h"

namespace linuxbackend {

class LinuxUsbHubs final : public platform::UsbHubs {
  public:
    platform::HubHandle openHub(const char* path, platform::ErrorCode* error) override;
    void closeHub(platform::HubHandle hub) override;
    platform::CallOutcome portCount(platform::HubHandle hub, std::uint8_t& ports) override;
    platform::CallOutcome connection(platform::HubHandle hub, std::uint32_t port,
                                     platform::UsbConnectionInfo& info) override;
    std::optional<std::u16string> connectionName(platform::HubHandle hub,
                                                 std::uint32_t port) override;
    std::optional<std::u16string> driverKeyName(platform::HubHandle hub,
                                                std::uint32_t port) override;
    platform::CallOutcome stringDescriptor(platform::HubHandle hub, std::uint32_t port,
                                           std::uint8_t index, std::uint16_t languageId,
                                           std::uint16_t wLength, std::string& reply) override;
};

}  // namespace linuxbackend
