#include "platform/linux/linux_usb_hubs.h"

namespace linuxbackend {
namespace {

constexpr platform::CallOutcome kNotSupported{false, platform::kErrorNotSupported};

}  // namespace

using platform::HubHandle;

HubHandle LinuxUsbHubs::openHub(const char*, platform::ErrorCode* error) {
    if (error != nullptr) {
        *error = platform::kErrorFileNotFound;
    }
    return platform::kInvalidHub;
}

void LinuxUsbHubs::closeHub(HubHandle) {}

platform::CallOutcome LinuxUsbHubs::portCount(HubHandle, std::uint8_t& ports) {
    ports = 0;
    return kNotSupported;
}

platform::CallOutcome LinuxUsbHubs::connection(HubHandle, std::uint32_t,
                                               platform::UsbConnectionInfo& info) {
    info = platform::UsbConnectionInfo{};
    info.speed = platform::UsbSpeed::Low;  // zeroed, as a failed query leaves it
    return kNotSupported;
}

std::optional<std::u16string> LinuxUsbHubs::connectionName(HubHandle, std::uint32_t) {
    return std::nullopt;
}

std::optional<std::u16string> LinuxUsbHubs::driverKeyName(HubHandle, std::uint32_t) {
    return std::nullopt;
}

platform::CallOutcome LinuxUsbHubs::stringDescriptor(HubHandle, std::uint32_t, std::uint8_t,
                                                     std::uint16_t, std::uint16_t,
                                                     std::string& reply) {
    reply.clear();
    return kNotSupported;
}

}  // namespace linuxbackend
