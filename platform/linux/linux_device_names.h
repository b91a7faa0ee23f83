#pragma once
// The names the station parses, made for Linux devices from a sysfs snapshot:
// instance IDs ("USB\VID_1F3C&PID_6A21\0123456789", "USBSTOR\DISK&VEN_..."),
// device interface paths ("\\?\usbstor#disk&ven_...#{53f56307-...}"), hub
// paths and connection names, and driver keys. Each name carries the sysfs
// identity it was made from, so the backend finds the device again from the
// name alone; the Parse functions are the inverses.
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/sysfs_snapshot.h"

namespace linuxbackend {

// "USB\VID_xxxx&PID_xxxx\<serial>" when the device's serial names it
// (namedBySerial; when not decided: its serial is made of characters an ID
// may hold and no other present device with the same IDs shares it); else a
// port-based ID that names the sysfs device. Root hubs: "USB\ROOT_HUB30\..."
// (a SuperSpeed pair) or "USB\ROOT_HUB20\...".
std::string UsbInstanceId(const UsbDevice& device, const SysfsSnapshot& snapshot);

// Sets namedBySerial for every USB device of `fresh`. A device still attached
// since `previous` (the same sysfs name, bus number and device number) keeps
// the decision it had there, so that a twin arriving or leaving renames
// nobody; a newcomer is decided against the devices present in `fresh`.
void DecideSerialNames(SysfsSnapshot& fresh, const SysfsSnapshot& previous);

// "USBSTOR\DISK&VEN_..&PROD_..&REV_..\<serial>&<lun>" for usb-storage,
// "SCSI\DISK&VEN_..&PROD_..&REV_..\<...>" for uas; CDROM for optical drives.
std::string StorageInstanceId(const StorageUnit& unit, const SysfsSnapshot& snapshot);

// The device interface path of a storage unit (disk or optical drive class).
std::string StorageInterfacePath(const StorageUnit& unit, const SysfsSnapshot& snapshot);

// The interface path of a hub, and the connection name the hub on a port
// answers with (a hub path is then "\\.\" + that name).
std::string HubInterfacePath(const UsbDevice& hub, const SysfsSnapshot& snapshot);
std::string HubConnectionName(const UsbDevice& hub, const SysfsSnapshot& snapshot);
// The sysfs name of the hub a hub path (either form) names; nullopt for a
// path that is no hub path of this backend.
std::optional<std::string> HubNameOfPath(std::string_view path);

// The storage unit an interface path names ("6:0:0:0"); nullopt otherwise.
std::optional<std::string> StorageHctlOfPath(std::string_view path);

// "{36fc9e60-c465-11cf-8056-444553540000}\<...>": ties a hub port to the
// device tree node of the device on it.
std::string UsbDriverKey(const UsbDevice& device);

}  // namespace linuxbackend
