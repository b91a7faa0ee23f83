/*
 * Serves world-file volumes, whose content is made up when first asked for, and mounts, whose
 * content is set when a drive's table is rewritten. A rewrite retires the drive's earlier mounts,
 * then gives the new ones letters and an arrival time; hasLeft and addArrived turn that state into
 * what is present now. Contents are keyed by the entry's address, so an entry must not move. One
 * mutex guards mounts, contents and serial numbers, and the private helpers that touch these
 * expect it held.
 */
#include "platform/sim/partition_volumes.h"

#include <algorithm>
#include <system_error>

namespace sim {
namespace {

// Where the world-file volumes of a drive lie: its sectors from 63 on,
// shared out evenly in letter order.
constexpr std::uint64_t kFirstPartitionSector = 63;
constexpr std::uint64_t kSystemVolumeBytes = std::uint64_t{256} << 30;
constexpr std::uint64_t kCdromVolumeBytes = std::uint64_t{650} << 20;

bool OnDrive(const VolumeEntry& entry, const SimBridge* bridge, bool onSlave) {
    return entry.bridge == bridge && entry.onSlave == onSlave && entry.kind == InterfaceKind::Disk;
}

const DriveSpec* DriveOf(const VolumeEntry& entry) {
    if (entry.bridge == nullptr) {
        return nullptr;
    }
    const auto& drive = entry.onSlave ? entry.bridge->spec().slave : entry.bridge->spec().master;
    return drive ? &*drive : nullptr;
}

// With 1063 sectors of 512 bytes and letters EG, usable is 1000 and each share 500, so G starts at
// (63 + 500) * 512 = 288256 and is 256000 bytes long. A letter the drive does not list gets the
// first share.
PartitionExtent WorldFileExtent(const DriveSpec& drive, char letter) {
    const std::uint64_t count = std::max<std::size_t>(drive.volumes.size(), 1);
    const auto position = drive.volumes.find(letter);
    const std::uint64_t index = position == std::string::npos ? 0 : position;
    // The unsigned subtraction would wrap on a drive of fewer than 63 sectors; the test gives such
    // a drive length 0.
    const std::uint64_t usable =
        drive.sectors > kFirstPartitionSector ? drive.sectors - kFirstPartitionSector : 0;
    const std::uint64_t share = usable / count;
    return {(kFirstPartitionSector + index * share) * drive.sectorSize, share * drive.sectorSize};
}

}  // namespace

PartitionVolumes::PartitionVolumes(World& world) : world_(world) {}

std::uint64_t PartitionVolumes::nowMs() const {
    return world_.clock().performanceCounter() / 1000;
}

std::filesystem::path PartitionVolumes::folderNamed(const std::string& name) const {
    return world_.diskFolder() / "volumes" / name;
}

// Tries the drive's own world-file letters, then C to Z. With C the system drive, D on another
// drive and EG on this one, three new volumes get E, G and F. Returns 0 when nothing is free.
char PartitionVolumes::freeLetter(const SimBridge& bridge, bool onSlave) const {
    std::string taken(1, world_.spec().systemDrive);
    taken += world_.spec().remoteDrives;
    std::string own;
    for (const auto& other : world_.spec().bridges) {
        for (const bool slave : {false, true}) {
            const auto& drive = slave ? other.slave : other.master;
            if (drive) {
                (other.name == bridge.name() && slave == onSlave ? own : taken) += drive->volumes;
            }
        }
    }
    // A mount that has left frees its letter, so tableWritten must mark the old ones before it
    // seeks letters.
    for (const auto& mount : mounts_) {
        if (!mount.left) {
            taken += mount.entry.letter;
        }
    }
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        own += letter;
    }
    for (const char letter : own) {
        if (taken.find(letter) == std::string::npos) {
            return letter;
        }
    }
    return 0;
}

void PartitionVolumes::tableWritten(SimBridge& bridge, bool onSlave,
                                    const std::vector<NewVolume>& volumes) {
    const InterfaceEntry* disk =
        world_.findInterface(world_.interfacePathOf(bridge.name(), InterfaceKind::Disk));
    std::lock_guard lock(mutex_);
    rewritten_.insert({&bridge, onSlave});
    // Old mounts are flagged, not erased, since callers may still hold pointers to their entries.
    for (auto& mount : mounts_) {
        if (!mount.left && OnDrive(mount.entry, &bridge, onSlave)) {
            mount.left = true;
            std::error_code ignored;
            std::filesystem::remove_all(contents_[&mount.entry].folder, ignored);
        }
    }
    for (const auto& volume : volumes) {
        const char letter = freeLetter(bridge, onSlave);
        if (letter == 0 || disk == nullptr) {
            return;  // no letter left: the volume stays without one
        }
        platform::StorageDeviceNumber number = disk->number;
        number.partitionNumber = volume.partitionNumber;
        mounts_.push_back({{letter, &bridge, onSlave, InterfaceKind::Disk, number},
                           nowMs() + world_.spec().volumeArrivalMs,
                           false});
        // The count after the push never repeats, as mounts_ does not shrink: a first mount at E
        // gets E-1, and a second one at E gets E-2, so neither sees the other's files.
        const auto folder =
            folderNamed(std::string(1, letter) + "-" + std::to_string(mounts_.size()));
        contents_[&mounts_.back().entry] = {volume.fileSystem, volume.label, nextSerial_++,
                                            volume.extent, folder};
    }
}

// Looks only at drive and kind, so it would say yes for a new mount on that drive too; addArrived
// reports those.
bool PartitionVolumes::hasLeft(const VolumeEntry& entry) const {
    std::lock_guard lock(mutex_);
    return rewritten_.count({entry.bridge, entry.onSlave}) != 0 &&
           entry.kind == InterfaceKind::Disk;
}

// The pointers stay valid once the lock is released, because push_back on a deque does not move
// its elements.
void PartitionVolumes::addArrived(std::vector<const VolumeEntry*>& present) const {
    const std::uint64_t now = nowMs();
    std::lock_guard lock(mutex_);
    for (const auto& mount : mounts_) {
        if (!mount.left && now >= mount.arrivesAtMs) {
            present.push_back(&mount.entry);
        }
    }
}

VolumeContent PartitionVolumes::worldFileContent(const VolumeEntry& entry) {
    VolumeContent content;
    content.serialNumber = nextSerial_++;
    content.folder = folderNamed(std::string(1, entry.letter));
    const DriveSpec* drive = DriveOf(entry);
    if (drive == nullptr) {
        content.fileSystem = "NTFS";  // the system volume
        content.extent = {kFirstPartitionSector * 512, kSystemVolumeBytes};
    } else if (drive->kind == DriveKind::Atapi || entry.kind == InterfaceKind::Cdrom) {
        content.fileSystem = "CDFS";
        content.label = "QZ_CD";
        content.extent = {0, kCdromVolumeBytes};
    } else {
        content.fileSystem = "NTFS";
        content.extent = WorldFileExtent(*drive, entry.letter);
    }
    return content;
}

// The mutex is not recursive, so callers lock it once and use the reference only while they hold
// it. Storing the content at first use keeps its serial number the same for later questions.
VolumeContent& PartitionVolumes::contentLocked(const VolumeEntry& entry) {
    const auto found = contents_.find(&entry);
    if (found != contents_.end()) {
        return found->second;
    }
    return contents_[&entry] = worldFileContent(entry);
}

VolumeContent PartitionVolumes::content(const VolumeEntry& entry) {
    std::lock_guard lock(mutex_);
    return contentLocked(entry);
}

// Takes a fresh serial number but keeps the extent and folder path; the host folder itself is
// removed, not just emptied.
void PartitionVolumes::format(const VolumeEntry& entry, std::string fileSystem, std::string label) {
    std::lock_guard lock(mutex_);
    VolumeContent& content = contentLocked(entry);
    content.fileSystem = std::move(fileSystem);
    content.label = std::move(label);
    content.serialNumber = nextSerial_++;
    std::error_code ignored;
    std::filesystem::remove_all(content.folder, ignored);
}

// Unlike format, the serial number is the caller's, and nextSerial_ does not advance.
void PartitionVolumes::remount(const VolumeEntry& entry, std::string fileSystem, std::string label,
                               std::uint32_t serialNumber) {
    std::lock_guard lock(mutex_);
    VolumeContent& content = contentLocked(entry);
    content.fileSystem = std::move(fileSystem);
    content.label = std::move(label);
    content.serialNumber = serialNumber;
    std::error_code ignored;
    std::filesystem::remove_all(content.folder, ignored);
}

void PartitionVolumes::setLabel(const VolumeEntry& entry, std::string label) {
    std::lock_guard lock(mutex_);
    contentLocked(entry).label = std::move(label);
}

}  // namespace sim
