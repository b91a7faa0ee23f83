/*
 * Answers questions about one block device by reading small sysfs text files anew on each call;
 * the root path is the object's one piece of state. BlockFolder turns a node's device number into
 * a folder string, and the other methods take that string. Queries about the disk as a whole first
 * step from a partition's folder up to its parent, so a disk and its partitions give the same
 * answer there. A missing or malformed attribute ends as nullopt, a default or a skipped entry.
 */
#include "platform/linux/sysfs_block.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace linuxbackend {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kKilobyte = 1024;
constexpr int kMinorBits = 20;  // the kernel's own dev_t split

// Reads the first line only. An empty file gives nullopt because getline fails, while a lone
// newline gives an empty string. Leading blanks stay, so ParseUnsigned refuses such text.
std::optional<std::string> ReadAttribute(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// The whole text as a decimal number; nullopt for anything else.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is no digit, so the stop test is what refuses
    // "12x". A number beyond 64 bits arrives here as an error.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> ReadUnsigned(const std::string& path) {
    const auto text = ReadAttribute(path);
    return text ? ParseUnsigned(*text) : std::nullopt;
}

// The value of the first "KEY=value" line with this key. The '=' must follow the key at once: key
// "DEV" does not match "DEVNAME=sdb", whose fourth character is 'N'. "KEY=" alone gives an empty
// string, not nullopt.
std::optional<std::string> UeventValue(const std::string& folder, std::string_view key) {
    std::ifstream file(folder + "/uevent");
    for (std::string line; std::getline(file, line);) {
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

// Only a partition's folder has a "partition" attribute. A failed lookup reads as false, so the
// folder then counts as a whole disk.
bool IsPartitionFolder(const std::string& blockFolder) {
    std::error_code ignored;
    return fs::exists(blockFolder + "/partition", ignored);
}

// A partition's folder sits inside its disk's folder.
std::string WholeDiskFolder(const std::string& blockFolder) {
    // The ".." must be left to the file system. BlockFolder can return a link such as
    // dev/block/8:17; following it and then going up reaches the disk, while shortening the text
    // would give dev/block.
    return IsPartitionFolder(blockFolder) ? blockFolder + "/.." : blockFolder;
}

std::optional<DevNumber> ReadDevNumber(const std::string& folder) {
    const auto dev = ReadAttribute(folder + "/dev");
    // npos stands both for a missing file and for text without a colon, so past the next check dev
    // holds a value.
    const auto colon = dev ? dev->find(':') : std::string::npos;
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view text(*dev);
    const auto major = ParseUnsigned(text.substr(0, colon));
    const auto minor = ParseUnsigned(text.substr(colon + 1));
    if (!major || !minor || *major > UINT32_MAX || *minor > UINT32_MAX) {
        return std::nullopt;
    }
    return DevNumber{static_cast<std::uint32_t>(*major), static_cast<std::uint32_t>(*minor)};
}

// Packs major into the upper 12 bits and minor into the lower 20: 8:16 gives 8 * 1048576 + 16 =
// 8388624. Larger parts are refused, since their bits would be lost or overlap and two disks could
// share a number.
std::optional<std::uint32_t> EncodedDevNumber(const std::string& diskFolder) {
    const auto dev = ReadDevNumber(diskFolder);
    if (!dev || dev->major >= (1U << (32 - kMinorBits)) || dev->minor >= (1U << kMinorBits)) {
        return std::nullopt;
    }
    return dev->major << kMinorBits | dev->minor;
}

std::optional<std::string> OnlyEntry(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A default iterator is the end, so this also catches an empty folder, which must not be
    // dereferenced.
    if (error || entries == fs::directory_iterator()) {
        return std::nullopt;
    }
    return entries->path().string();
}

std::string DevKey(const NodeId& node) {
    return std::to_string(node.major) + ":" + std::to_string(node.minor);
}

}  // namespace

std::optional<std::uint32_t> DiskIndexFromName(const std::string& name) {
    constexpr std::size_t kLongestSuffix = 4;  // the sd driver names up to "sdzzzz"
    const std::string_view view(name);
    // The length test comes first because substr(2) throws on a name shorter than two characters.
    const std::string_view tail = view.size() > 2 ? view.substr(2) : std::string_view();
    // Four characters also bound the result: "sdzzzz" gives 475253, below 1 << 20, and an "sr"
    // number is at most 9999, so the narrowing cast below loses nothing.
    if (tail.empty() || tail.size() > kLongestSuffix) {
        return std::nullopt;
    }
    if (view.starts_with("sd") &&
        tail.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos) {
        std::uint32_t number = 0;  // "a".."z", "aa".."zz", ...: bijective base 26
        for (const char letter : tail) {
            // "ba" runs 0 * 26 + 2 = 2, then 2 * 26 + 1 = 53, so "sdba" has index 52. The tail is
            // not empty, so number is at least 1 before the subtraction.
            number = number * 26 + static_cast<std::uint32_t>(letter - 'a' + 1);
        }
        return number - 1;
    }
    const auto driveNumber = view.starts_with("sr") ? ParseUnsigned(tail) : std::nullopt;
    if (driveNumber) {
        return static_cast<std::uint32_t>(*driveNumber);
    }
    return std::nullopt;
}

std::optional<std::string> SysfsBlock::BlockFolder(const NodeId& node) const {
    if (node.kind == NodeKind::Block) {
        const std::string folder = root_ + "/dev/block/" + DevKey(node);
        std::error_code ignored;
        return fs::is_directory(folder, ignored) ? std::optional(folder) : std::nullopt;
    }
    // A generic node has no block folder of its own; its SCSI device's "block" folder is absent or
    // empty when no block driver is bound, which gives nullopt.
    return OnlyEntry(root_ + "/dev/char/" + DevKey(node) + "/device/block");
}

std::optional<std::uint32_t> SysfsBlock::MaxTransferBytes(const std::string& blockFolder) const {
    const auto kilobytes = ReadUnsigned(WholeDiskFolder(blockFolder) + "/queue/max_sectors_kb");
    // The upper bound is 4194303 KB, the largest count whose byte value still fits 32 bits. Zero
    // is treated as no answer rather than as a limit.
    if (!kilobytes || *kilobytes == 0 || *kilobytes > UINT32_MAX / kKilobyte) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*kilobytes * kKilobyte);
}

std::optional<platform::StorageDeviceNumber> SysfsBlock::StorageNumber(
    const std::string& blockFolder) const {
    const std::string disk = WholeDiskFolder(blockFolder);
    // The name is taken from the disk, so for sdb1 it is "sdb" and the index is 1. "sdb" and "sr1"
    // share index 1 and differ by device type.
    const auto name = UeventValue(disk, "DEVNAME");
    if (!name) {
        return std::nullopt;
    }
    auto deviceNumber = DiskIndexFromName(*name);
    if (!deviceNumber) {
        deviceNumber = EncodedDevNumber(disk);
    }
    if (!deviceNumber) {
        return std::nullopt;
    }
    platform::StorageDeviceNumber number;
    const bool isOpticalDrive = name->starts_with("sr");
    number.deviceType = isOpticalDrive ? platform::kFileDeviceCdrom : platform::kFileDeviceDisk;
    number.deviceNumber = *deviceNumber;
    // Read from the folder passed in, not from the disk's: this is the one field that tells a
    // partition from its disk.
    number.partitionNumber =
        static_cast<std::uint32_t>(ReadUnsigned(blockFolder + "/partition").value_or(0));
    return number;
}

bool SysfsBlock::IsPartition(const std::string& blockFolder) const {
    return IsPartitionFolder(blockFolder);
}

std::optional<PartitionPlace> SysfsBlock::PartitionOf(const std::string& blockFolder) const {
    constexpr std::uint64_t kUnitBytes = 512;
    const auto number = ReadUnsigned(blockFolder + "/partition");
    const auto start = ReadUnsigned(blockFolder + "/start");
    const auto size = ReadUnsigned(blockFolder + "/size");
    const auto disk = UeventValue(blockFolder + "/..", "DEVNAME");
    // The divisions check for overflow before the multiplications below. A start of 2048 units
    // becomes 1048576 bytes.
    if (!number || !start || !size || !disk || *number == 0 || *number > UINT32_MAX ||
        *start > UINT64_MAX / kUnitBytes || *size > UINT64_MAX / kUnitBytes) {
        return std::nullopt;
    }
    return PartitionPlace{*start * kUnitBytes, *size * kUnitBytes,
                          static_cast<std::uint32_t>(*number), *disk};
}

// The numbers come in directory order, which is unspecified; a caller that needs them sorted must
// sort them.
std::vector<int> SysfsBlock::PartitionNumbers(const std::string& blockFolder) const {
    std::vector<int> numbers;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(WholeDiskFolder(blockFolder), error)) {
        const std::string child = entry.path().string();
        const auto number =
            IsPartitionFolder(child) ? ReadUnsigned(child + "/partition") : std::nullopt;
        if (number) {
            numbers.push_back(static_cast<int>(*number));
        }
    }
    return numbers;
}

std::vector<DevNumber> SysfsBlock::DiskAndPartitions(const std::string& blockFolder) const {
    const std::string disk = WholeDiskFolder(blockFolder);
    const auto own = ReadDevNumber(disk);
    // Without the disk's own number the list would be incomplete at its head, so nothing is
    // returned. Otherwise the disk is always first and partitions follow in directory order.
    if (!own) {
        return {};
    }
    std::vector<DevNumber> devices{*own};
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(disk, error)) {
        const std::string child = entry.path().string();
        const auto device = IsPartitionFolder(child) ? ReadDevNumber(child) : std::nullopt;
        if (device) {
            devices.push_back(*device);
        }
    }
    return devices;
}

}  // namespace linuxbackend
