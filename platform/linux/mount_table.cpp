/*
 * Turns the kernel's mount and swap tables into entries and into the list of devices the running
 * system stands on. Text goes from ReadMountTable through ParseMountInfo to ParseLine, which
 * splits a line first and unescapes the chosen fields after, so an escaped space cannot split a
 * name. SystemDevices joins those entries with the swap names and asks stat for a device number
 * where the table gives none. Nothing is kept between calls, and a line that does not parse or a
 * path that cannot be examined adds nothing.
 */
#include "platform/linux/mount_table.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace linuxbackend {
namespace {

// "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
// fields before the optional ones, and the three after the "-".
constexpr std::size_t kMountIdField = 0;
constexpr std::size_t kDeviceField = 2;
constexpr std::size_t kMountPointField = 4;
// Also the lowest index the separator can have: with no optional fields the "-" is the seventh
// field.
constexpr std::size_t kFieldsBeforeOptional = 6;
constexpr std::size_t kFieldsAfterSeparator = 3;
constexpr std::string_view kSeparator = "-";
constexpr std::size_t kOctalDigits = 3;

// The views point into `line`, whose text must outlive them. A run of spaces counts as one gap, so
// no field is empty.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = line.find_first_not_of(' ');
    while (start != std::string_view::npos) {
        // For the last field find gives npos, which min turns into the line's size; the next
        // search then starts at the end and stops the loop.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(' ', end);
    }
    return fields;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end is checked too: "98x" is
    // refused, not read as 98.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<DevNumber> ParseDevice(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto major = ParseNumber<std::uint32_t>(text.substr(0, colon));
    const auto minor = ParseNumber<std::uint32_t>(text.substr(colon + 1));
    if (!major || !minor) {
        return std::nullopt;
    }
    return DevNumber{*major, *minor};
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes a space, tab, newline and backslash as "\040" and the like.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "\040" gives 0*64 + 4*8 + 0 = 32, a space. A backslash without three octal digits after
        // it is copied as it is. Skipping the digits keeps decoded text from being decoded again:
        // "\134040" becomes the four characters "\040".
        if (text[i] == '\\' && i + kOctalDigits < text.size() && IsOctal(text[i + 1]) &&
            IsOctal(text[i + 2]) && IsOctal(text[i + 3])) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            i += kOctalDigits;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<MountEntry> ParseLine(std::string_view line) {
    const auto fields = Fields(line);
    // The search starts past the fixed fields, so a "-" among them is not taken for the separator.
    std::size_t separator = kFieldsBeforeOptional;
    while (separator < fields.size() && fields[separator] != kSeparator) {
        ++separator;
    }
    // Guarantees the indexes used below, up to separator + 2. It also refuses a line with no
    // separator, where the search ended at fields.size(), and one with fewer than six fields.
    if (separator + kFieldsAfterSeparator > fields.size()) {
        return std::nullopt;
    }
    const auto mountId = ParseNumber<int>(fields[kMountIdField]);
    const auto device = ParseDevice(fields[kDeviceField]);
    if (!mountId || !device) {
        return std::nullopt;
    }
    return MountEntry{*mountId, *device, Unescape(fields[kMountPointField]),
                      Unescape(fields[separator + 1]), Unescape(fields[separator + 2])};
}

// Where the system keeps what it runs from: a disk mounted there is never a
// bridge disk to prepare.
constexpr std::string_view kSystemMountPoints[] = {
    "/", "/boot", "/boot/efi", "/usr", "/var", "/home", "/run/live/medium", "/cdrom",
};

// Compares the whole decoded path: "/home" counts, "/home/data" does not.
bool IsSystemMountPoint(std::string_view mountPoint) {
    return std::find(std::begin(kSystemMountPoints), std::end(kSystemMountPoints), mountPoint) !=
           std::end(kSystemMountPoints);
}

DevNumber DevNumberOf(dev_t device) {
    return {static_cast<std::uint32_t>(major(device)), static_cast<std::uint32_t>(minor(device))};
}

// The device a block node stands for; nullopt for anything else, and for a
// source that is no path ("overlay", "rootfs").
std::optional<DevNumber> BlockNodeDevice(const std::string& path) {
    struct stat info {};
    // Without the test for a leading slash, a source such as "overlay" would be looked up in the
    // working directory. stat follows links, so a link to a block node gives the node's device.
    if (!path.starts_with('/') || ::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        return std::nullopt;
    }
    // st_rdev is the device the node stands for; st_dev would be the file system that holds the
    // node.
    return DevNumberOf(info.st_rdev);
}

// A swap partition's device, or the device of the file system a swap file
// is on (none when that one is anonymous too).
std::optional<DevNumber> SwapDevice(const std::string& path) {
    // The block node must be tried first: for a swap partition, st_dev below would name the file
    // system its node lies in, not the partition.
    if (const auto node = BlockNodeDevice(path)) {
        return node;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || major(info.st_dev) == 0) {
        return std::nullopt;
    }
    return DevNumberOf(info.st_dev);
}

// "Filename Type Size Used Priority", then one line per swap area, its name
// escaped as in mountinfo.
std::vector<std::string> SwapNames(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> names;
    std::string line;
    // The flag drops after the first line whatever that line holds, so the heading never becomes a
    // swap name.
    for (bool header = true; std::getline(file, line); header = false) {
        const auto fields = Fields(line);
        if (!header && !fields.empty()) {
            names.push_back(Unescape(fields.front()));
        }
    }
    return names;
}

// Ignores nullopt, so callers can pass a failed lookup straight in; the order of first sight is
// kept.
void AddOnce(std::vector<DevNumber>& devices, std::optional<DevNumber> device) {
    if (device && std::find(devices.begin(), devices.end(), *device) == devices.end()) {
        devices.push_back(*device);
    }
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (auto entry = ParseLine(text.substr(start, end - start))) {
            entries.push_back(std::move(*entry));
        }
        // After a last line without a newline, end is text.size() and this steps past it, which
        // ends the loop.
        start = end + 1;
    }
    return entries;
}

std::vector<MountEntry> ReadMountTable(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        return {};
    }
    std::ostringstream text;
    // Copied to the end of the stream rather than by file size, since files under /proc report a
    // size of 0.
    text << file.rdbuf();
    return ParseMountInfo(text.str());
}

std::vector<DevNumber> SystemDevices(const std::string& mountInfoPath,
                                     const std::string& swapsPath) {
    std::vector<DevNumber> devices;
    for (const auto& entry : ReadMountTable(mountInfoPath)) {
        if (IsSystemMountPoint(entry.mountPoint)) {
            // A root on btrfs shown as 0:35 with source "/dev/sda2" gives that node's device, say
            // 8:2; an overlay's source is no block node and gives nothing.
            const auto device = entry.device.major != 0 ? std::optional(entry.device)
                                                        : BlockNodeDevice(entry.source);
            AddOnce(devices, device);
        }
    }
    for (const auto& swap : SwapNames(swapsPath)) {
        AddOnce(devices, SwapDevice(swap));
    }
    return devices;
}

}  // namespace linuxbackend
