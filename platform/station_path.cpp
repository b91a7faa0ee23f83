/*
 * Checks the drive prefix, then rebuilds the rest name by name, so empty and "." parts drop out
 * and ".." rejects the whole path.
 */
#include "platform/station_path.h"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

constexpr std::size_t kRelativeStart = 3;  // after "E:\"

bool IsDriveLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::optional<StationPathSplit> SplitStationPath(const std::string& path) {
    // "E:" alone passes and gives an empty relative path; "E:dir" and "E:/dir" are refused.
    if (path.size() < 2 || path[1] != ':' || !IsDriveLetter(path[0]) ||
        (path.size() > 2 && path[2] != '\\')) {
        return std::nullopt;
    }
    StationPathSplit split{static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))),
                           {}};
    std::size_t start = kRelativeStart;
    while (start < path.size()) {
        // With no separator left, find_first_of returns npos; min caps it at the path's end, so
        // the next start ends the loop.
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        // Doubled slashes give empty parts: "E:\a\\b" yields "a/b".
        if (!part.empty() && part != ".") {
            split.relative /= part;
        }
        start = end + 1;
    }
    return split;
}

}  // namespace platform
