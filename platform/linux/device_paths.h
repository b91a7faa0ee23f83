#pragma once
// Which Linux node a device path of the station opens.
//
// The station names devices the way it parses them: interface paths with
// "usbstor" or "scsi" in them and volume paths "\\.\E:". The machine's mapper
// knows only those names, so that nothing but a bridge's own disk or drive is
// ever opened; tests that talk to a node directly use the pass-through.
#include <functional>
#include <optional>
#include <string>

#include "platform/linux/sysfs_view.h"
#include "platform/linux/volume_target.h"

namespace linuxbackend {

// The node to open for a station path, or nullopt when the path names nothing
// (the open then fails with kErrorFileNotFound).
using DevicePathMapper = std::function<std::optional<std::string>(const std::string& path)>;

// "/dev/sdb" -> devRoot + "/sdb". Refuses anything outside "/dev/", an empty
// rest and any ".." component, so no path climbs out of the /dev root.
std::optional<std::string> PassDevPath(const std::string& devRoot, const std::string& path);

DevicePathMapper DevPathPassThrough(std::string devRoot);

// The node behind the interface path of a listed storage unit: its block node,
// or its generic SCSI node when no block device is bound; nullopt for a unit
// that is not (or no longer) there or holds the system.
std::optional<std::string> StorageUnitNode(const std::string& devRoot,
                                           const SysfsSnapshot& snapshot, const std::string& path);

// The machine's mapper: interface paths of bridge storage units and volume
// paths "\\.\E:" of their volumes, nothing else. A path the latest scan does
// not know is looked for once more in a fresh scan (a bridge that came back).
DevicePathMapper BridgePathMapper(std::string devRoot, SysfsView& view, VolumeResolver volumes);

}  // namespace linuxbackend
