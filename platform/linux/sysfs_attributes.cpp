/*
 * Reads small files, links and folders and turns their text into strings, bytes and numbers.
 * ReadTrimmed builds on ReadLine, and ReadDevNumber hands its text to ParseDevNumber, whose two
 * halves go through the strict ParseNumber. The file system calls take an error_code, so a path
 * that vanishes gives an empty answer instead of an exception.
 */
#include "platform/linux/sysfs_attributes.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace linuxbackend {

namespace fs = std::filesystem;

std::optional<std::string> ReadLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    // An empty file fails getline and gives nullopt; a blank first line gives an empty string.
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> ReadTrimmed(const std::string& path) {
    auto line = ReadLine(path);
    if (line) {
        // For a line of blanks only, npos + 1 wraps to 0 and the whole line is erased.
        line->erase(line->find_last_not_of(" \t\r\n") + 1);
    }
    return line;
}

std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& path, std::size_t maxBytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<char> bytes(maxBytes);
    file.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
    // Only bad() counts as failure: a file shorter than maxBytes sets the eof and fail bits, yet
    // its gcount() bytes are good.
    if (file.bad()) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + file.gcount());
}

std::optional<std::uint64_t> ParseNumber(std::string_view text, int base, std::uint64_t maxValue) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // "256" is refused for a maxValue of 255, and "0x10" in base 16 because parsing stops at the
    // "x".
    if (text.empty() || error != std::errc() || stop != end || value > maxValue) {
        return std::nullopt;
    }
    return value;
}

std::optional<DevNumber> ParseDevNumber(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    // This limit keeps the casts below from cutting off high bits.
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    const auto major = ParseNumber(text.substr(0, colon), 10, kMost);
    const auto minor = ParseNumber(text.substr(colon + 1), 10, kMost);
    if (!major || !minor) {
        return std::nullopt;
    }
    return DevNumber{static_cast<std::uint32_t>(*major), static_cast<std::uint32_t>(*minor)};
}

std::optional<DevNumber> ReadDevNumber(const std::string& path) {
    const auto text = ReadTrimmed(path);
    return text ? ParseDevNumber(*text) : std::nullopt;
}

std::optional<std::string> LinkTargetName(const std::string& path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    // A target of "../../drivers/usb-storage" gives "usb-storage"; one that ends in a slash has no
    // last name.
    if (error || !target.has_filename()) {
        return std::nullopt;
    }
    return target.filename().string();
}

std::optional<std::string> ResolvedPath(const std::string& path) {
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    return resolved.string();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A failure while listing ends the loop, and the names read so far are returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    // The order in which a folder is listed is unspecified, so sorting makes the result
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool IsFolder(const std::string& path) {
    std::error_code ignored;
    // A path that cannot be examined counts as no folder.
    return fs::is_directory(path, ignored);
}

}  // namespace linuxbackend
