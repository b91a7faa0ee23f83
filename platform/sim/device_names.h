#pragma once
// The names a Windows system gives the devices of a USB tree: instance IDs,
// interface paths and driver keys. The station parses these strings, so they
// keep the system's shapes, and a disk's interface path embeds its instance
// ID the way enumeration ties the two together.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sim/world_spec.h"

namespace sim {

inline constexpr std::string_view kDiskInterfaceGuid = "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
inline constexpr std::string_view kCdromInterfaceGuid = "{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";
inline constexpr std::string_view kHubInterfaceGuid = "{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
inline constexpr std::string_view kUsbClassGuid = "{36fc9e60-c465-11cf-8056-444553540000}";
inline constexpr std::string_view kDiskClassGuid = "{4d36e967-e325-11ce-bfc1-08002be10318}";
inline constexpr std::string_view kCdromClassGuid = "{4d36e965-e325-11ce-bfc1-08002be10318}";

// Eight lower-case hex digits that stay the same for the same text.
std::string InstanceHash(std::string_view text);

// "DISK&VEN_QZ&PROD_USB_BRIDGE&REV_0100" (or "CDROM&..."): the device part
// of a storage instance ID, from the bridge's INQUIRY identification.
std::string StorageDeviceName(const BridgeSpec& bridge, bool cdrom);

// "USB\VID_1F3C&PID_6A21\<serial>"; a device without a serial string gets a
// system-made instance part instead ("<depth>&<hash>&0&<port>").
std::string UsbDeviceInstanceId(const BridgeSpec& bridge, int depth);

// "USBSTOR\DISK&...\<serial>&<lun>", or "SCSI\DISK&...\<n>&<hash>&0&00000<lun>"
// for a bridge on the SCSI-class (UAS) driver.
std::string StorageInstanceId(const BridgeSpec& bridge, bool cdrom, int lun, int depth);

std::string RootHubInstanceId(const HubSpec& hub);
std::string ExternalHubInstanceId(const HubSpec& hub, int depth);
std::string ControllerInstanceId(const HubSpec& rootHub);

// "\\?\" + the instance ID lower-cased with "\" and "/" turned into "#",
// then "#" + the interface class GUID. keepCase: the ID keeps its letter case.
std::string InterfacePath(std::string_view instanceId, std::string_view classGuid,
                          bool keepCase = false);

// A storage instance ID or interface path of a bridge that came back from
// its nth restart: "_<n>" before the last "&" (the LUN), so that
// "...\SN-b1&0" becomes "...\SN-b1_1&0". Neither name then occurs in the
// other, and the ID's tail still occurs in its path. Generation 0: as it is.
std::string Reenumerated(std::string_view name, std::uint32_t generation);

// "{class guid}\00NN".
std::string DriverKey(std::string_view classGuid, int index);

}  // namespace sim
