#include "platform/linux/device_paths.h"

#include <string_view>

namespace linuxbackend {
namespace {

constexpr std::string_view kDevPrefix = "/dev/";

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

}  // namespace linuxbackend
