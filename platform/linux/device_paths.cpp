/*
 * Turns a device path into the node to open, in two ways. The pass-through swaps the "/dev/"
 * prefix for another root by text alone, so its nodes carry no device number. The bridge mapper
 * tries the path as a volume letter first, then as an interface path matched against the scanned
 * storage units, and attaches the device number it found. Only the interface path can cause a
 * fresh scan.
 */
#include "platform/linux/device_paths.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/linux/linux_device_names.h"

namespace linuxbackend {
namespace {

constexpr std::string_view kDevPrefix = "/dev/";
constexpr std::string_view kVolumePrefix = "\\\\.\\";  // \\.\E:

// Compares whole components, so "a/../b" is caught while "..a" passes. The loop also runs at start
// == size, for the empty piece after a trailing slash; start then becomes size + 1 and ends it.
bool HasParentComponent(std::string_view rest) {
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t slash = rest.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? rest.size() : slash;
        if (rest.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The letter of "\\.\E:" in upper case; nullopt for any other path.
std::optional<char> VolumeLetter(std::string_view path) {
    if (!path.starts_with(kVolumePrefix) || path.size() != kVolumePrefix.size() + 2 ||
        path.back() != ':') {
        return std::nullopt;
    }
    // isalpha and toupper take no negative char, hence the unsigned value.
    const auto letter = static_cast<unsigned char>(path[kVolumePrefix.size()]);
    if (std::isalpha(letter) == 0) {
        return std::nullopt;
    }
    return static_cast<char>(std::toupper(letter));
}

// Interface paths are compared as the system compares them: without case.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> PassDevPath(const std::string& devRoot, const std::string& path) {
    const std::string_view whole(path);
    if (!whole.starts_with(kDevPrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = whole.substr(kDevPrefix.size());
    if (rest.empty() || HasParentComponent(rest)) {
        return std::nullopt;
    }
    return devRoot + "/" + std::string(rest);
}

DevicePathMapper DevPathPassThrough(std::string devRoot) {
    return [root = std::move(devRoot)](const std::string& path) { return PassDevPath(root, path); };
}

std::optional<MappedNode> StorageUnitNode(const std::string& devRoot, const SysfsSnapshot& snapshot,
                                          const std::string& path) {
    const auto hctl = StorageHctlOfPath(path);
    if (!hctl) {
        return std::nullopt;
    }
    for (const auto& unit : snapshot.storage) {
        if (unit.hctl() != *hctl || unit.system ||
            !SameText(StorageInterfacePath(unit, snapshot), path)) {
            continue;
        }
        if (!unit.blockName.empty()) {
            return MappedNode(devRoot + "/" + unit.blockName, unit.blockDevice);
        }
        // A matching unit with neither name set yields nothing, and the search goes on to the next
        // unit.
        if (!unit.genericName.empty()) {
            return MappedNode(devRoot + "/" + unit.genericName, unit.genericDevice);
        }
    }
    return std::nullopt;
}

DevicePathMapper BridgePathMapper(std::string devRoot, SysfsView& view, VolumeResolver volumes) {
    // The view is held by reference, so it must outlive the returned mapper; the root and the
    // resolver are the mapper's own.
    return [root = std::move(devRoot), &view,
            volumes = std::move(volumes)](const std::string& path) -> std::optional<MappedNode> {
        // A volume path is settled here, even with an empty resolver or an unknown letter, and
        // never reaches the unit search.
        if (const auto letter = VolumeLetter(path)) {
            const auto target = volumes ? volumes(*letter) : std::nullopt;
            return target ? std::optional(MappedNode(target->node, target->device)) : std::nullopt;
        }
        if (auto node = StorageUnitNode(root, *view.latest(), path)) {
            return node;
        }
        return StorageUnitNode(root, *view.rescan(), path);
    };
}

}  // namespace linuxbackend
