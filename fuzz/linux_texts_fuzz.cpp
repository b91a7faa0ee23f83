// Drives the parsers of what the Linux kernel shows: the mount table, USB
// device names, device numbers and the attribute numbers of sysfs, and the
// station names the backend reads its sysfs identities back from. Each line
// of the input goes to the line parsers; the whole input is a mount table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "platform/linux/linux_device_names.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/sysfs_attributes.h"
#include "platform/linux/sysfs_usb_scan.h"

namespace {

using fuzz::TrapUnless;

constexpr std::uint64_t kByteLimit = 255;

void ParseLine(const std::string& line) {
    if (const auto number = linuxbackend::ParseNumber(line, 16, kByteLimit)) {
        TrapUnless(*number <= kByteLimit);
    }
    if (const auto device = linuxbackend::ParseDevNumber(line)) {
        // A number read once reads the same from its own text.
        const auto again = linuxbackend::ParseDevNumber(std::to_string(device->major) + ":" +
                                                        std::to_string(device->minor));
        TrapUnless(again && *again == *device);
    }
    if (const auto name = linuxbackend::ParseUsbDeviceName(line)) {
        TrapUnless(name->bus >= 0);
        for (const int port : name->ports) {
            TrapUnless(port > 0);
        }
    }
    if (const auto hub = linuxbackend::HubNameOfPath(line)) {
        TrapUnless(!hub->empty());
    }
    if (const auto hctl = linuxbackend::StorageHctlOfPath(line)) {
        TrapUnless(!hctl->empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    // No promise to check but that any text parses without a fault.
    (void)linuxbackend::ParseMountInfo(text);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ParseLine(std::string(text.substr(start, end - start)));
        start = end + 1;
    }
    return 0;
}
