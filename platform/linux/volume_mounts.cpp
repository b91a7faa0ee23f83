#include "platform/linux/volume_mounts.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/debug_output.h"

namespace linuxbackend {
namespace {

// The kernel's name of a file system, by libblkid's.
struct KernelType {
    std::string_view probed;
    std::string_view kernel;
};
constexpr KernelType kKernelTypes[] = {
    {"vfat", "vfat"}, {"exfat", "exfat"}, {"ntfs", "ntfs3"}, {"iso9660", "iso9660"}, {"udf", "udf"},
};

// The FUSE tool that mounts a file system the kernel lacks:
// <tool> [-o <options>] <node> <folder>. fusefat mounts read-only unless
// told "rw+", and is told to mount as a block device (as ntfs-3g and
// exfat-fuse do by themselves for root): the mount then carries the node's
// device number, and its unmount waits until the tool has written all out.
struct FuseTool {
    std::string_view probed;
    std::string_view tool;
    std::string_view options;  // empty: none
    bool blockDevice;          // append ",blkdev,fsname=<node>" to the options
    std::string_view package;  // the Debian package that has the tool
};
constexpr FuseTool kFuseTools[] = {
    {"ntfs", "ntfs-3g", "", false, "ntfs-3g"},
    {"exfat", "mount.exfat-fuse", "", false, "exfat-fuse"},
    {"vfat", "fusefat", "rw+", true, "fusefat"},
};

// A FUSE tool that hangs (a disk that stops answering) must not hold the
// mounts of every other port for longer than this.
constexpr std::chrono::seconds kMountToolTimeout{60};

// The most layers taken off one mount point: a mount left behind, and the
// few that the same fault may have stacked on it.
constexpr std::size_t kMaxLayers = 8;

constexpr unsigned long kMountFlags = MS_NOSUID | MS_NODEV;
constexpr std::filesystem::perms kFolderRights = std::filesystem::perms::owner_all;

// A module that provides a file system carries the alias the kernel asks
// for when mount(2) names a type it has not loaded.
std::string ModuleAlias(const std::string& kernelType) {
    return "alias fs-" + kernelType + " ";
}

std::string RunningKernelModules() {
    struct utsname names {};
    return ::uname(&names) == 0 ? std::string("/lib/modules/") + names.release : std::string();
}

std::optional<std::string_view> KernelTypeOf(const std::string& probed) {
    for (const auto& entry : kKernelTypes) {
        if (entry.probed == probed) {
            return entry.kernel;
        }
    }
    return std::nullopt;
}

const FuseTool* FuseToolOf(const std::string& probed) {
    for (const auto& entry : kFuseTools) {
        if (entry.probed == probed) {
            return &entry;
        }
    }
    return nullptr;
}

// A FUSE mount has an anonymous device number; its source names the node.
std::optional<DevNumber> SourceDevice(const std::string& source) {
    struct stat status {};
    if (source.empty() || source.front() != '/' || ::stat(source.c_str(), &status) != 0 ||
        !S_ISBLK(status.st_mode)) {
        return std::nullopt;
    }
    return DevNumber{major(status.st_rdev), minor(status.st_rdev)};
}

bool IsMountOf(const MountEntry& entry, const std::vector<DevNumber>& devices) {
    const auto listed = [&](const DevNumber& device) {
        return std::find(devices.begin(), devices.end(), device) != devices.end();
    };
    if (listed(entry.device)) {
        return true;
    }
    if (entry.fsType.rfind("fuse", 0) != 0) {
        return false;
    }
    const auto source = SourceDevice(entry.source);
    return source && listed(*source);
}

// A FUSE mount whose tool is gone (its disk was pulled) answers ENOTCONN.
bool IsDead(const MountEntry& entry) {
    struct stat status {};
    return entry.fsType.rfind("fuse", 0) == 0 && ::stat(entry.mountPoint.c_str(), &status) != 0 &&
           errno == ENOTCONN;
}

std::size_t Depth(const std::string& mountPoint) {
    return static_cast<std::size_t>(std::count(mountPoint.begin(), mountPoint.end(), '/'));
}

bool IsInside(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

// The top layer of each mount point inside root, deepest points first.
std::vector<MountEntry> TopLayersInside(const std::vector<MountEntry>& mounts,
                                        const std::string& root) {
    std::vector<MountEntry> tops;
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {  // later lies over earlier
        const bool seen = std::any_of(tops.begin(), tops.end(), [&](const MountEntry& top) {
            return top.mountPoint == it->mountPoint;
        });
        if (IsInside(it->mountPoint, root) && !seen) {
            tops.push_back(*it);
        }
    }
    std::stable_sort(tops.begin(), tops.end(), [](const MountEntry& a, const MountEntry& b) {
        return Depth(a.mountPoint) > Depth(b.mountPoint);
    });
    return tops;
}

std::optional<MountEntry> TopLayerAt(const std::vector<MountEntry>& mounts,
                                     const std::string& mountPoint) {
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (it->mountPoint == mountPoint) {
            return *it;
        }
    }
    return std::nullopt;
}

std::vector<std::string> FuseArguments(const FuseTool& fuse, const std::string& node,
                                       const std::string& folder) {
    std::string options(fuse.options);
    if (fuse.blockDevice) {
        options += ",blkdev,fsname=" + node;
    }
    std::vector<std::string> arguments;
    if (!options.empty()) {
        arguments = {"-o", options};
    }
    arguments.push_back(node);
    arguments.push_back(folder);
    return arguments;
}

// Why one mount point stayed; nullopt when it is gone.
std::optional<std::string> UnmountOne(const std::string& mountPoint) {
    if (::umount2(mountPoint.c_str(), 0) == 0 || errno == EINVAL || errno == ENOENT) {
        return std::nullopt;  // EINVAL, ENOENT: it went in the meantime
    }
    if (errno == EBUSY) {
        return mountPoint + " is busy (a program has files open on it)";
    }
    return mountPoint + " cannot be unmounted: " + std::strerror(errno);
}

std::optional<std::string> MakeFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) {
        std::filesystem::permissions(folder, kFolderRights, error);
    }
    if (error) {
        return "cannot make the mount folder " + folder + ": " + error.message();
    }
    return std::nullopt;
}

}  // namespace

int MountSystemCall(const std::string& node, const std::string& folder, const std::string& type,
                    unsigned long flags) {
    return ::mount(node.c_str(), folder.c_str(), type.c_str(), flags, nullptr);
}

void SendDebugLine(const DebugSink& sink, const std::string& line) {
    if (sink) {
        sink(line);
    } else {
        platform::DebugLine(line);
    }
}

VolumeMounts::VolumeMounts(VolumeMountsOptions options) : options_(std::move(options)) {}

std::optional<std::string> VolumeMounts::MountPointOf(const VolumeTarget& target) {
    const std::lock_guard lock(mutex_);
    return mountPointOf(target);
}

MountOutcome VolumeMounts::EnsureMounted(const VolumeTarget& target, const std::string& fsType) {
    const std::lock_guard lock(mutex_);
    if (auto mounted = mountPointOf(target)) {
        return {std::move(mounted), {}};
    }
    auto outcome = mountNew(target, fsType);
    if (!outcome.mountPoint) {
        SendDebugLine(options_.debugLine,
                      "volumes: " + target.node + " not mounted: " + outcome.error);
    }
    return outcome;
}

UnmountOutcome VolumeMounts::Unmount(const std::vector<DevNumber>& devices) {
    const std::lock_guard lock(mutex_);
    auto mounts = mountsOf(devices);
    std::stable_sort(mounts.begin(), mounts.end(), [](const MountEntry& a, const MountEntry& b) {
        return Depth(a.mountPoint) > Depth(b.mountPoint);
    });
    // A point mounted twice goes one layer per umount2, whichever entry asks.
    UnmountOutcome outcome{true, {}};
    for (const auto& mount : mounts) {
        if (auto reason = UnmountOne(mount.mountPoint)) {
            outcome = {false, outcome.ok ? std::move(*reason) : outcome.reason};
        } else if (IsInside(mount.mountPoint, options_.mountRoot)) {
            std::error_code ignored;
            std::filesystem::remove(mount.mountPoint, ignored);  // only an empty folder goes
        }
    }
    return outcome;
}

void VolumeMounts::DetachLeftBehind(const std::vector<char>& freedLetters,
                                    const std::vector<DevNumber>& present) {
    const std::lock_guard lock(mutex_);
    const auto leftBehind = [&](const MountEntry& entry) {
        for (const char letter : freedLetters) {
            const std::string folder = letterFolder(letter);
            if (entry.mountPoint == folder || IsInside(entry.mountPoint, folder)) {
                return true;
            }
        }
        return !IsMountOf(entry, present) || IsDead(entry);
    };
    // A detach takes a point's top layer: the layer below is judged next round.
    for (std::size_t round = 0; round < kMaxLayers; ++round) {
        bool detached = false;
        for (const auto& top :
             TopLayersInside(ReadMountTable(options_.mountInfoPath), options_.mountRoot)) {
            if (leftBehind(top)) {
                detached = detach(top.mountPoint) || detached;
            }
        }
        if (!detached) {
            return;
        }
    }
}

std::optional<std::string> VolumeMounts::FuseBlockNodeOf(const std::string& file) const {
    const auto mounts = ReadMountTable(options_.mountInfoPath);
    const MountEntry* holder = nullptr;  // the deepest mount point over the file, its top layer
    for (const auto& entry : mounts) {
        if ((file == entry.mountPoint || IsInside(file, entry.mountPoint) ||
             entry.mountPoint == "/") &&
            (holder == nullptr || entry.mountPoint.size() >= holder->mountPoint.size())) {
            holder = &entry;
        }
    }
    if (holder == nullptr || holder->fsType != "fuseblk" || !SourceDevice(holder->source)) {
        return std::nullopt;
    }
    return holder->source;
}

Unmounter VolumeMounts::unmounter() {
    return [this](const std::vector<DevNumber>& devices) { return Unmount(devices); };
}

std::vector<MountEntry> VolumeMounts::mountsOf(const std::vector<DevNumber>& devices) const {
    std::vector<MountEntry> mounts;
    for (auto& entry : ReadMountTable(options_.mountInfoPath)) {
        if (IsMountOf(entry, devices)) {
            mounts.push_back(std::move(entry));
        }
    }
    return mounts;
}

std::optional<std::string> VolumeMounts::mountPointOf(const VolumeTarget& target) const {
    const auto mounts = ReadMountTable(options_.mountInfoPath);
    // The latest mount lies over any other; one under another layer, or a
    // dead one, serves nothing.
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (IsMountOf(*it, {target.device}) &&
            TopLayerAt(mounts, it->mountPoint)->mountId == it->mountId && !IsDead(*it)) {
            return it->mountPoint;
        }
    }
    return std::nullopt;
}

std::string VolumeMounts::letterFolder(char letter) const {
    return options_.mountRoot + "/" + std::string(1, letter);
}

// What another volume left mounted at the folder (a disk pulled without
// being unmounted, whose letter went to this one), or a dead FUSE mount,
// would lie under the new mount or refuse it.
void VolumeMounts::clearFolder(const std::string& folder, const VolumeTarget& target) {
    for (std::size_t round = 0; round < kMaxLayers; ++round) {
        const auto top = TopLayerAt(ReadMountTable(options_.mountInfoPath), folder);
        if (!top || (IsMountOf(*top, {target.device}) && !IsDead(*top)) ||
            !detach(top->mountPoint)) {
            return;
        }
    }
}

bool VolumeMounts::detach(const std::string& mountPoint) const {
    if (::umount2(mountPoint.c_str(), MNT_DETACH) != 0) {
        SendDebugLine(options_.debugLine, "volumes: cannot detach the mount left at " + mountPoint +
                                              ": " + std::strerror(errno));
        return false;
    }
    SendDebugLine(options_.debugLine, "volumes: detached the mount left at " + mountPoint);
    std::error_code ignored;
    std::filesystem::remove(mountPoint, ignored);  // only an empty folder goes
    return true;
}

MountOutcome VolumeMounts::mountNew(const VolumeTarget& target, const std::string& fsType) {
    const std::string folder = letterFolder(target.letter);
    clearFolder(folder, target);
    if (auto error = MakeFolder(folder)) {
        return {std::nullopt, std::move(*error)};
    }
    const auto kernelType = KernelTypeOf(fsType);
    if (!kernelType || !kernelHas(std::string(*kernelType))) {
        return mountByFuse(target, fsType, folder);
    }
    auto byKernel = mountByKernel(target, std::string(*kernelType), folder);
    if (byKernel.mountPoint || !FuseToolOf(fsType)) {
        return byKernel;
    }
    auto byFuse = mountByFuse(target, fsType, folder);  // the module did not load, or refused
    if (!byFuse.mountPoint) {
        byFuse.error = byKernel.error + "; " + byFuse.error;
    }
    return byFuse;
}

MountOutcome VolumeMounts::mountByKernel(const VolumeTarget& target, const std::string& kernelType,
                                         const std::string& folder) {
    const unsigned long flags = kMountFlags | (target.cdrom ? MS_RDONLY : 0);
    if (options_.mount(target.node, folder, kernelType, flags) != 0) {
        return {std::nullopt, "mount " + kernelType + ": " + std::strerror(errno)};
    }
    return {folder, {}};
}

MountOutcome VolumeMounts::mountByFuse(const VolumeTarget& target, const std::string& fsType,
                                       const std::string& folder) {
    const FuseTool* fuse = FuseToolOf(fsType);
    if (fuse == nullptr) {
        return {std::nullopt, "no way to mount a " + fsType + " file system on this system"};
    }
    if (target.node.find(',') != std::string::npos) {
        return {std::nullopt, "a node name with a comma cannot be passed as a mount option"};
    }
    const auto program = options_.findTool(fuse->tool);
    if (!program) {
        return {std::nullopt, std::string(fuse->tool) + " is missing (install the Debian package " +
                                  std::string(fuse->package) + ")"};
    }
    const auto result =
        RunProcess({*program, FuseArguments(*fuse, target.node, folder), {}, kMountToolTimeout});
    if (!result.succeeded()) {
        return {std::nullopt, std::string(fuse->tool) + " failed: " +
                                  (result.error.empty() ? result.lastLines : result.error)};
    }
    // fusefat says it succeeded even when the mount failed: the table decides.
    if (auto mounted = mountPointOf(target)) {
        return {std::move(mounted), {}};
    }
    return {std::nullopt,
            std::string(fuse->tool) + " left the volume unmounted: " + result.lastLines};
}

bool VolumeMounts::kernelHas(const std::string& kernelType) const {
    return kernelLists(kernelType) || moduleProvides(kernelType);
}

bool VolumeMounts::moduleProvides(const std::string& kernelType) const {
    const std::string folder =
        options_.modulesFolder.empty() ? RunningKernelModules() : options_.modulesFolder;
    std::ifstream file(folder + "/modules.alias");
    const std::string alias = ModuleAlias(kernelType);
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with(alias)) {
            return true;
        }
    }
    return false;
}

bool VolumeMounts::kernelLists(const std::string& kernelType) const {
    std::ifstream file(options_.fileSystemsPath);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string field;
        std::string last;
        while (fields >> field) {
            last = field;
        }
        if (last == kernelType) {
            return true;
        }
    }
    return false;
}

}  // namespace linuxbackend
