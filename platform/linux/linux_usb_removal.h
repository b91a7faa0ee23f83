#pragma once
// Safe removal on Linux: each storage unit of the USB device is synced,
// unmounted, flushed and stopped, then the device is logically disconnected
// through its sysfs "remove" attribute (the port stays powered; the device
// comes back only when it is plugged in again).
#include <functional>
#include <string>
#include <vector>

#include "platform/host/system_calls.h"
#include "platform/linux/usb_device_removal.h"
#include "platform/linux/volume_target.h"

namespace linuxbackend {

// SYNCHRONIZE CACHE(10) of the whole disk, and START STOP UNIT with start
// = 0 and no eject; neither moves data.
inline constexpr std::uint8_t kSynchronizeCache10 = 0x35;
inline constexpr std::uint8_t kStartStopUnit = 0x1B;
inline constexpr std::uint32_t kFlushTimeOutSeconds = 60;
inline constexpr std::uint32_t kStopTimeOutSeconds = 30;

struct UsbRemovalOptions {
    host::SystemCalls calls;
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    Unmounter unmount;
    // Where the steps a bridge may refuse (flush, stop) note their failure.
    std::function<void(const std::string&)> debugLine;
};

// Removes the device; several devices may be removed at once from several
// threads (nothing is kept between calls). Outcomes:
// - a mount that stays: {false, kVetoOutstandingOpen, the Unmounter's reason},
//   and no unit has been stopped;
// - the "remove" write refused for rights: {false, kVetoInsufficientRights,
//   the reason};
// - the device already gone: ok;
// - any other refusal of the write: not ok, no veto, the reason.
platform::RemovalOutcome RemoveUsbDevice(const UsbRemovalOptions& options, const UsbDevice& device,
                                         const std::vector<StorageUnit>& units);

UsbDeviceRemover MakeUsbDeviceRemover(UsbRemovalOptions options);

}  // namespace linuxbackend
