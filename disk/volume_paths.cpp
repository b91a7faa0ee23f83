/*
 * Checks path texts by their characters alone and builds the host path from them. ResolveHostPath
 * applies the length limit first, then lets IsStationPath pick the branch, and IsVolumeFolder must
 * accept the part behind the drive prefix before the volume is asked.
 */
#include "disk/volume_paths.h"

#include <cctype>

#include "platform/platform.h"

namespace disk {
namespace {

constexpr std::size_t kDrivePrefixChars = 3;  // "E:\"

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

bool IsStationPath(std::string_view text) {
    // The cast matters: isalpha is undefined for negative char values. "E:" passes, "E:/x" does
    // not and is resolved as a host path.
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
           text[1] == ':' && (text.size() == 2 || text[2] == '\\');
}

bool IsVolumeFolder(std::string_view folder) {
    if (folder.find(':') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start < folder.size()) {
        std::size_t end = start;
        while (end < folder.size() && !IsSeparator(folder[end])) {
            ++end;
        }
        const std::string_view part = folder.substr(start, end - start);
        if (part.empty() || part == "..") {
            return false;
        }
        // Steps over the separator, so "SW\" ends the loop at 3 with no empty part, while
        // "SW\\Sub" finds one at 3.
        start = end + 1;
    }
    return true;
}

std::optional<std::filesystem::path> ResolveHostPath(std::string_view text) {
    if (text.size() > kMaxPathChars) {
        return std::nullopt;
    }
    if (IsStationPath(text)) {
        // "E:" has only two characters, and substr(3) on it would throw; it counts as the root.
        const std::string_view relative =
            text.size() > kDrivePrefixChars ? text.substr(kDrivePrefixChars) : std::string_view{};
        if (!IsVolumeFolder(relative)) {
            return std::nullopt;
        }
        return platform::current().volumes().hostPath(std::string(text));
    }
    std::string host(text);
    for (char& c : host) {
        c = c == '\\' ? '/' : c;
    }
    return std::filesystem::path(host);
}

// Neither this sum nor JoinPath adds a separator: 250 + 5 characters fit, 250 + 6 do not.
bool JoinFits(std::string_view folder, std::string_view name) {
    return folder.size() + name.size() <= kMaxJoinedChars;
}

std::optional<std::string> JoinPath(std::string_view folder, std::string_view name) {
    if (!JoinFits(folder, name)) {
        return std::nullopt;
    }
    std::string joined(folder);
    joined += name;
    return joined;
}

bool EndsWithSeparator(std::string_view text) {
    return !text.empty() && IsSeparator(text.back());
}

std::string WithSeparator(std::string_view text) {
    std::string result(text);
    AddSeparator(result);
    return result;
}

void AddSeparator(std::string& text) {
    if (!EndsWithSeparator(text)) {
        text += '\\';
    }
}

// The result views the caller's characters and must not outlive them.
std::string_view WithoutSeparator(std::string_view text) {
    return EndsWithSeparator(text) ? text.substr(0, text.size() - 1) : text;
}

}  // namespace disk
