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

// The node a station path opens and, where the mapper knows it, the device
// number that node must have: node names are reused (sdb may be another disk
// by now), so the open checks it before anything is sent.
struct MappedNode {
    MappedNode(std::string path) : node(std::move(path)) {}  // NOLINT: a bare node, unchecked
    MappedNode(std::string path, DevNumber number) : node(std::move(path)), device(number) {}
    std::string node;
    std::optional<DevNumber> device;
};

// The node to open for a station path, or nullopt when the path names nothing
// (the open then fails with kErrorFileNotFound).
using DevicePathMapper = std::function<std::optional<MappedNode>(const std::string& path)>;

// "/dev/sdb" -> devRoot + "/sdb". Refuses anything outside "/dev/", an empty
// rest and any ".." component, so no path climbs out of the /dev root.
std::optional<std::string> PassDevPath(const std::string& devRoot, const std::string& path);

DevicePathMapper DevPathPassThrough(std::string devRoot);

// The node behind the interface path of a listed storage unit: its block node,
// or its generic SCSI node when no block device is bound, with its device
// number; nullopt unless a unit of the snapshot has exactly this path (its
// SCSI address alone is reused by the next device that arrives) and does not
// hold the system.
std::optional<MappedNode> StorageUnitNode(const std::string& devRoot, const SysfsSnapshot& snapshot,
                                          const std::string& path);

// The machine's mapper: interface paths of bridge storage units and volume
// paths "\\.\E:" of their volumes, nothing else. A path the latest scan does
// not know is looked for once more in a fresh scan (a bridge that came back).
DevicePathMapper BridgePathMapper(std::string devRoot, SysfsView& view, VolumeResolver volumes);

}  // namespace linuxbackend
