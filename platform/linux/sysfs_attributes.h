#pragma once
// Readers of single sysfs attributes. Each answers nullopt for a file that is
// missing or unreadable and for text that is not what the attribute holds, and
// never throws: sysfs changes under the reader, so any read may fail.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/sysfs_snapshot.h"  // DevNumber

namespace linuxbackend {

// The file's first line without trailing blanks and line ends.
std::optional<std::string> ReadTrimmed(const std::string& path);
// The file's first line without its line end, as the kernel wrote it: for the
// strings a device reported, whose own blanks are part of them.
std::optional<std::string> ReadLine(const std::string& path);
// At most maxBytes of the file, as bytes.
std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& path, std::size_t maxBytes);

// The whole text as a number in the given base that fits maxValue; nullopt
// for anything else (an empty text, a sign, a stray character).
std::optional<std::uint64_t> ParseNumber(std::string_view text, int base, std::uint64_t maxValue);
// "8:16"
std::optional<DevNumber> ParseDevNumber(std::string_view text);

// The attribute as a number of type T in the given base.
template <typename T>
std::optional<T> ReadNumber(const std::string& path, int base) {
    const auto text = ReadTrimmed(path);
    const auto value =
        text ? ParseNumber(*text, base, std::numeric_limits<T>::max()) : std::nullopt;
    return value ? std::optional<T>(static_cast<T>(*value)) : std::nullopt;
}

template <typename T>
std::optional<T> ReadDecimal(const std::string& path) {
    return ReadNumber<T>(path, 10);
}

// Hex attributes such as "idVendor" ("1d6b") and "bDeviceClass" ("09").
template <typename T>
std::optional<T> ReadHex(const std::string& path) {
    return ReadNumber<T>(path, 16);
}

std::optional<DevNumber> ReadDevNumber(const std::string& path);

// The last name of a link's target ("usb-storage" for a driver link), read
// without following it.
std::optional<std::string> LinkTargetName(const std::string& path);
// The path with every link followed; nullopt when it leads nowhere.
std::optional<std::string> ResolvedPath(const std::string& path);
// The names in a folder, sorted; empty for a missing folder.
std::vector<std::string> FolderEntries(const std::string& folder);
bool IsFolder(const std::string& path);

}  // namespace linuxbackend
