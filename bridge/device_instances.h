#pragma once
// The storage device instances behind the disk and optical-drive interfaces,
// and the tie-up of an enumerated interface to its instance: an interface
// path embeds its device's instance ID, so the record learns the USB parent
// device (the key the port records look up) and the instance handles.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/bridge_device_record.h"

namespace bridge {

inline constexpr std::size_t kInstanceTextChars = 256;
inline constexpr int kMaxInstanceEntries = 256;

struct DeviceInstanceEntry {
    char parentDeviceId[kInstanceTextChars] = {};  // lower-cased; empty without a parent
    // The instance ID lower-cased, without its class prefix, "\" and "/" as
    // "#": the shape it has inside an interface path.
    char instanceTail[kInstanceTextChars] = {};
    std::uint32_t deviceInstance = 0;
    std::uint32_t parentDeviceInstance = 0;
};

using DeviceInstanceList = std::array<DeviceInstanceEntry, kMaxInstanceEntries>;

// The present disk drives (optical drives) whose instance IDs begin with
// "USBSTOR" or "SCSI". *count: in the capacity (at most 256), out the entries
// taken. 1, also when the system cannot list the class (no entries); 0 only
// without a count.
[[nodiscard]] int ListDiskDriveInstances(DeviceInstanceList& list, int* count);
[[nodiscard]] int ListCdromInstances(DeviceInstanceList& list, int* count);

// "USBSTOR\DISK&VEN_A\0123&0" -> "disk&ven_a#0123&0"; nullopt for an ID of
// another class or with nothing behind its prefix.
std::optional<std::string> InstanceTail(std::string_view instanceId);

// For every record and every entry in list order: an entry whose tail occurs
// in the record's interface path (letter case ignored) gives the record its
// USB device ID and instance handles; a later match overwrites an earlier.
void TieRecordsToInstances(std::span<records::BridgeDeviceRecord> table,
                           std::span<const DeviceInstanceEntry> entries);

}  // namespace bridge
