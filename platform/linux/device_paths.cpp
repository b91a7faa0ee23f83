#include "platform/linux/device_paths.h"

#include <cctype>
#include <string_view>

#include "platform/linux/linux_device_names.h"

namespace linuxbackend {
namespace {

constexpr std::string_view kDevPrefix = "/dev/";
constexpr std::string_view kVolumePrefix = "\\\\.\\";  // \\.\E:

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
    const auto letter = static_cast<unsigned char>(path[kVolumePrefix.size()]);
    if (std::isalpha(letter) == 0) {
        return std::nullopt;
    }
    return static_cast<char>(std::toupper(letter));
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

std::optional<std::string> StorageUnitNode(const std::string& devRoot,
                                           const SysfsSnapshot& snapshot, const std::string& path) {
    const auto hctl = StorageHctlOfPath(path);
    if (!hctl) {
        return std::nullopt;
    }
    for (const auto& unit : snapshot.storage) {
        if (unit.hctl() != *hctl || unit.system) {
            continue;
        }
        if (!unit.blockName.empty()) {
            return devRoot + "/" + unit.blockName;
        }
        if (!unit.genericName.empty()) {
            return devRoot + "/" + unit.genericName;
        }
    }
    return std::nullopt;
}

DevicePathMapper BridgePathMapper(std::string devRoot, SysfsView& view, VolumeResolver volumes) {
    return [root = std::move(devRoot), &view,
            volumes = std::move(volumes)](const std::string& path) -> std::optional<std::string> {
        if (const auto letter = VolumeLetter(path)) {
            const auto target = volumes ? volumes(*letter) : std::nullopt;
            return target ? std::optional(target->node) : std::nullopt;
        }
        if (auto node = StorageUnitNode(root, *view.latest(), path)) {
            return node;
        }
        return StorageUnitNode(root, *view.rescan(), path);
    };
}

}  // namespace linuxbackend
