#pragma once
// Safe removal of one USB device and the storage behind it: what the device
// tree's removal calls do on Linux.
#include <functional>
#include <vector>

#include "platform/device_tree.h"  // RemovalOutcome
#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {

// Veto types the station may see, in the system's numbering.
inline constexpr std::uint32_t kVetoOutstandingOpen = 5;
inline constexpr std::uint32_t kVetoInsufficientRights = 12;

// Removes the device: its storage units are synced, unmounted and stopped,
// then the USB device is logically disconnected. A mount that stays is a veto
// naming it.
using UsbDeviceRemover = std::function<platform::RemovalOutcome(
    const UsbDevice& device, const std::vector<StorageUnit>& units)>;

}  // namespace linuxbackend
