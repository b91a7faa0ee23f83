/*
 * Writes a sparse disk image with a single MBR partition, has losetup attach it, then looks up the
 * partition's number in sysfs and makes sure its node stands for that number. Attach creates the
 * object first and then runs attach and findPartition on it, which record in the members what they
 * have made. The destructor reads those members, so a setup that stops halfway is undone by the
 * same code as a finished one. Setup steps return an optional string, where nullopt means success.
 */
#include "loop_device.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "platform/linux/child_process.h"
#include "platform/linux/mount_table.h"

namespace linuxtest {
namespace {

namespace fs = std::filesystem;
using linuxbackend::DevNumber;

constexpr std::uint64_t kMaxImageBytes = 64ull << 20;
constexpr std::uint32_t kSectorBytes = 512;
constexpr std::uint32_t kFirstSector = 2048;  // the 1 MiB alignment of today's tools
constexpr std::size_t kEntryAt = 0x1BE;
constexpr std::uint8_t kTypeNtfsExfat = 0x07;  // what format tools expect under any of ours
constexpr std::size_t kTypeAt = kEntryAt + 4;
constexpr std::size_t kFirstLbaAt = kEntryAt + 8;
constexpr std::size_t kSectorCountAt = kEntryAt + 12;
constexpr std::size_t kSignatureAt = 510;
constexpr const char* kTools[] = {"losetup", "partx"};

// MBR numbers are little-endian, and the shifts give that order on any host: 2048 (0x800) is
// stored as 00 08 00 00.
void PutLe32(std::array<std::uint8_t, kSectorBytes>& sector, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        sector[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// One partition from sector 2048 to the end.
std::array<std::uint8_t, kSectorBytes> MasterBootRecord(std::uint64_t bytes) {
    std::array<std::uint8_t, kSectorBytes> sector{};
    sector[kTypeAt] = kTypeNtfsExfat;
    PutLe32(sector, kFirstLbaAt, kFirstSector);
    // The subtraction is unsigned and would wrap for an image shorter than the first sector, so
    // attach checks the size beforehand. 64 MiB gives 131072 - 2048 = 129024 sectors.
    PutLe32(sector, kSectorCountAt,
            static_cast<std::uint32_t>(bytes / kSectorBytes - kFirstSector));
    sector[kSignatureAt] = 0x55;
    sector[kSignatureAt + 1] = 0xAA;
    return sector;
}

std::optional<std::string> Run(const std::string& tool, std::vector<std::string> arguments,
                               std::string* firstLine = nullptr) {
    const auto program = linuxbackend::FindSystemTool(tool);
    if (!program) {
        return tool + " is missing";
    }
    std::string first;
    const auto result =
        linuxbackend::RunProcess({*program, std::move(arguments), [&first](std::string_view line) {
                                      if (first.empty()) {
                                          first = line;
                                      }
                                  }});
    if (!result.succeeded()) {
        return tool + " failed: " + (result.error.empty() ? result.lastLines : result.error);
    }
    // Filled in on success only: when losetup fails, disk_ stays empty and the destructor has
    // nothing to detach.
    if (firstLine != nullptr) {
        *firstLine = first;
    }
    return std::nullopt;
}

// Reads text such as "259:3". A missing file fails at the first number and gives nullopt, which
// findPartition takes to mean that the partition is not there yet.
std::optional<DevNumber> SysfsDevice(const std::string& path) {
    std::ifstream file(path);
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    if (!(file >> major >> colon >> minor) || colon != ':') {
        return std::nullopt;
    }
    return DevNumber{major, minor};
}

std::optional<DevNumber> NodeDevice(const std::string& node) {
    struct stat status {};
    if (::stat(node.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return std::nullopt;
    }
    // st_rdev is the device the node stands for; st_dev would be the file system that holds the
    // node.
    return DevNumber{::major(status.st_rdev), ::minor(status.st_rdev)};
}

}  // namespace

std::optional<std::string> LoopDevice::Unavailable() {
    if (::geteuid() != 0) {
        return "loop devices need root";
    }
    if (::access("/dev/loop-control", F_OK) != 0) {
        return "no /dev/loop-control";
    }
    for (const char* tool : kTools) {
        if (!linuxbackend::FindSystemTool(tool)) {
            return std::string(tool) + " is missing (util-linux)";
        }
    }
    return std::nullopt;
}

std::unique_ptr<LoopDevice> LoopDevice::Attach(std::uint64_t bytes, std::string& why) {
    std::unique_ptr<LoopDevice> device(new LoopDevice());
    if (auto failure = device->attach(bytes)) {
        why = std::move(*failure);
        return nullptr;  // the destructor took off what was made
    }
    return device;
}

std::optional<std::string> LoopDevice::attach(std::uint64_t bytes) {
    // The lower bound is 2 * 2048 * 512 bytes, or 2 MiB, which leaves the partition at least 2048
    // sectors.
    if (bytes > kMaxImageBytes || bytes < 2 * kFirstSector * kSectorBytes) {
        return "an image of " + std::to_string(bytes) + " bytes is out of range";
    }
    image_ = folder_.path() + "/disk.img";
    {
        // The inner scope closes the stream, so the table is in the file before it is resized and
        // attached.
        std::ofstream file(image_, std::ios::binary);
        const auto mbr = MasterBootRecord(bytes);
        file.write(reinterpret_cast<const char*>(mbr.data()), mbr.size());
    }
    fs::resize_file(image_, bytes);  // sparse: nothing past the table is written
    // -P asks the kernel to scan for partitions, and --show prints the chosen device, which lands
    // in disk_.
    if (auto failure = Run("losetup", {"-P", "--find", "--show", image_}, &disk_)) {
        return failure;
    }
    if (disk_.empty() || !NodeDevice(disk_)) {
        return "losetup named no device: " + disk_;
    }
    diskDevice_ = *NodeDevice(disk_);
    return findPartition();
}

// The kernel reads the table itself when it knows MBRs; else partx adds the
// partition. The node appears with devtmpfs, or is made here.
std::optional<std::string> LoopDevice::findPartition() {
    // "/dev/loop3" leads to "/sys/block/loop3/loop3p1/dev".
    const std::string name = fs::path(disk_).filename().string();
    const std::string sysfs = "/sys/block/" + name + "/" + name + "p1/dev";
    if (!SysfsDevice(sysfs)) {
        if (auto failure = Run("partx", {"--add", "--nr", "1", disk_})) {
            return failure;
        }
        partitionAdded_ = true;
    }
    const auto device = SysfsDevice(sysfs);
    if (!device) {
        return "the partition of " + disk_ + " did not appear";
    }
    partitionDevice_ = *device;
    partition_ = disk_ + "p1";
    if (!NodeDevice(partition_)) {
        if (::mknod(partition_.c_str(), S_IFBLK | 0600, ::makedev(device->major, device->minor)) !=
            0) {
            return "cannot make " + partition_;
        }
        nodeMade_ = true;
    }
    // An existing node is not replaced, so one left over with another number is caught here.
    return NodeDevice(partition_) == partitionDevice_
               ? std::nullopt
               : std::optional<std::string>(partition_ + " is not the partition");
}

void LoopDevice::unmountPartition() const {
    // Deepest last in the table is the top; a FUSE mount names the node.
    const auto entries = linuxbackend::ReadMountTable(linuxbackend::kOwnMountInfo);
    // Goes backwards because a mount laid over another has to come off first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->device == partitionDevice_ || it->source == partition_) {
            // A busy mount refuses the plain unmount; MNT_DETACH then takes it out of the tree at
            // once.
            if (::umount2(it->mountPoint.c_str(), 0) != 0) {
                ::umount2(it->mountPoint.c_str(), MNT_DETACH);
            }
        }
    }
}

// Undoes the setup in reverse order. The image goes last, since folder_ is destroyed after this
// body has run.
LoopDevice::~LoopDevice() {
    if (disk_.empty()) {
        return;
    }
    if (!partition_.empty()) {
        unmountPartition();
    }
    if (nodeMade_) {
        ::unlink(partition_.c_str());
    }
    if (partitionAdded_) {
        Run("partx", {"--delete", "--nr", "1", disk_});
    }
    Run("losetup", {"--detach", disk_});
}

}  // namespace linuxtest
