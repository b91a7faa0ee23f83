#pragma once
// Which Linux node a device path of the station opens.
//
// The station names devices the way it parses them: interface paths with
// "usbstor" or "scsi" in them and volume paths "\\.\E:". Until those are made
// from sysfs, a mapper passes paths under "/dev/" through (re-rooted on the
// backend's /dev root) and refuses every other path. A later mapper that knows
// the synthesised names takes its place through LinuxPlatformOptions.
#include <functional>
#include <optional>
#include <string>

namespace linuxbackend {

// The node to open for a station path, or nullopt when the path names nothing
// (the open then fails with kErrorFileNotFound).
using DevicePathMapper = std::function<std::optional<std::string>(const std::string& path)>;

// "/dev/sdb" -> devRoot + "/sdb". Refuses anything outside "/dev/", an empty
// rest and any ".." component, so no path climbs out of the /dev root.
std::optional<std::string> PassDevPath(const std::string& devRoot, const std::string& path);

DevicePathMapper DevPathPassThrough(std::string devRoot);

}  // namespace linuxbackend
