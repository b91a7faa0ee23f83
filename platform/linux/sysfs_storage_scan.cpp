/*
 * Finds the SCSI disks and optical drives below USB devices and marks those the running system
 * stands on. The scan walks bus/scsi/devices, resolves each link to its real folder and climbs
 * from there to a known USB device; a unit is kept only if its interface driver and SCSI type are
 * handled. Marking is a separate, later pass: it widens the system's devices through "slaves" and
 * btrfs membership, then compares the result with the block and partition numbers stored in each
 * unit.
 */
#include "platform/linux/sysfs_storage_scan.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "platform/linux/sysfs_attributes.h"

namespace linuxbackend {
namespace {

namespace fs = std::filesystem;

// SCSI peripheral device types ("type") the station handles.
constexpr unsigned kScsiTypeDisk = 0;
constexpr unsigned kScsiTypeCdrom = 5;

struct TransportDriver {
    std::string_view driver;
    StorageTransport transport;
};
// A unit whose interface is bound to a driver outside this table is left out of the scan.
constexpr TransportDriver kTransports[] = {
    {"usb-storage", StorageTransport::UsbStorage},
    {"uas", StorageTransport::Uas},
};

// "6:0:0:0" -> host, channel, target, LUN; hosts and targets are also in
// bus/scsi/devices ("host6", "target6:0:0") and give nullopt.
std::optional<std::array<int, 4>> ParseHctl(std::string_view name) {
    std::array<int, 4> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto colon = name.find(':');
        // A colon must follow each of the first three parts and none may follow the fourth.
        // "host6" fails on the first part, "6:0:0" on the third and "6:0:0:0:1" on the fourth.
        if ((colon == std::string_view::npos) != (i + 1 == parts.size())) {
            return std::nullopt;
        }
        // The limit is the largest int, so the cast below keeps the value. On the last part colon
        // is npos and substr takes all that is left.
        const auto part = ParseNumber(name.substr(0, colon), 10, 0x7fffffff);
        if (!part) {
            return std::nullopt;
        }
        parts[i] = static_cast<int>(*part);
        name = colon == std::string_view::npos ? std::string_view() : name.substr(colon + 1);
    }
    return parts;
}

// Where a SCSI device sits in the USB tree: the nearest USB device folder
// above it, and the interface folder just below that one.
struct UsbPlace {
    std::string device;
    // Kept because the "driver" link that decides the transport belongs to the interface, not to
    // the device.
    fs::path interface;
};

// Climbs from the SCSI folder until a folder is in the map. For
// ".../1-3/1-3:1.0/host6/target6:0:0/6:0:0:0" it stops at "1-3" with below at "1-3:1.0". The
// nearest match wins, so a drive behind a hub is placed on the drive's own device and not on the
// hub.
std::optional<UsbPlace> FindUsbPlace(const fs::path& scsiFolder,
                                     const std::map<fs::path, std::string>& usbByFolder) {
    fs::path below;
    // The root folder is its own parent, which ends the climb. The step sets below before folder
    // moves up, so below is always the child just left.
    for (fs::path folder = scsiFolder; folder != folder.parent_path();
         below = folder, folder = folder.parent_path()) {
        const auto found = usbByFolder.find(folder);
        if (found != usbByFolder.end()) {
            // below is empty only when the SCSI folder itself is in the map; then there is no
            // interface to ask for a driver.
            return below.empty() ? std::nullopt : std::optional(UsbPlace{found->second, below});
        }
    }
    return std::nullopt;
}

std::optional<StorageTransport> TransportOf(const fs::path& interface) {
    const auto driver = LinkTargetName((interface / "driver").string());
    for (const auto& known : kTransports) {
        if (driver && *driver == known.driver) {
            return known.transport;
        }
    }
    return std::nullopt;
}

std::optional<BlockPartition> ReadPartition(const std::string& folder, const std::string& name) {
    // This attribute decides whether the entry is a partition at all, so "queue" or "holders" drop
    // out here. The other attributes fall back to 0 and do not drop the partition.
    const auto number = ReadDecimal<std::uint32_t>(folder + "/partition");
    if (!number) {
        return std::nullopt;
    }
    BlockPartition partition;
    partition.name = name;
    partition.number = static_cast<int>(*number);
    partition.device = ReadDevNumber(folder + "/dev").value_or(DevNumber{});
    partition.startSector = ReadDecimal<std::uint64_t>(folder + "/start").value_or(0);
    partition.sectors = ReadDecimal<std::uint64_t>(folder + "/size").value_or(0);
    return partition;
}

std::vector<BlockPartition> ReadPartitions(const std::string& diskFolder) {
    std::vector<BlockPartition> partitions;
    for (const auto& entry : FolderEntries(diskFolder)) {
        auto partition = ReadPartition(diskFolder + "/" + entry, entry);
        if (partition) {
            partitions.push_back(std::move(*partition));
        }
    }
    // By number, since an order by name would put sdb10 before sdb2.
    std::sort(partitions.begin(), partitions.end(),
              [](const auto& a, const auto& b) { return a.number < b.number; });
    return partitions;
}

// The one block device the sd or sr driver bound: "<scsi device>/block/sdb".
void ReadBlock(StorageUnit& unit) {
    const auto entries = FolderEntries(unit.folder + "/block");
    // With no block driver bound, blockName stays empty, and HoldsAny relies on that to skip the
    // unit's unset device number.
    if (entries.empty()) {
        return;
    }
    const std::string folder = unit.folder + "/block/" + entries.front();
    unit.blockName = entries.front();
    unit.blockDevice = ReadDevNumber(folder + "/dev").value_or(DevNumber{});
    unit.removable = ReadDecimal<std::uint8_t>(folder + "/removable").value_or(0) == 1;
    unit.sectors = ReadDecimal<std::uint64_t>(folder + "/size").value_or(0);
    unit.partitions = ReadPartitions(folder);
}

// Independent of ReadBlock: a unit can have a generic node without a block device, and the other
// way round.
void ReadGeneric(StorageUnit& unit) {
    const auto entries = FolderEntries(unit.folder + "/scsi_generic");
    if (entries.empty()) {
        return;
    }
    unit.genericName = entries.front();
    const std::string dev = unit.folder + "/scsi_generic/" + entries.front() + "/dev";
    unit.genericDevice = ReadDevNumber(dev).value_or(DevNumber{});
}

void ReadInquiryStrings(StorageUnit& unit) {
    unit.vendor = ReadTrimmed(unit.folder + "/vendor").value_or("");
    unit.model = ReadTrimmed(unit.folder + "/model").value_or("");
    unit.revision = ReadTrimmed(unit.folder + "/rev").value_or("");
}

// Each step runs only if the one before it gave a value, so a single test of type at the end
// covers a dangling link, a unit not below USB, an unknown driver and an unreadable type.
std::optional<StorageUnit> ReadUnit(const std::string& link, const std::array<int, 4>& hctl,
                                    const std::map<fs::path, std::string>& usbByFolder) {
    // The entry is a link in a flat folder. Only the resolved path has the USB device among its
    // parents.
    const auto folder = ResolvedPath(link);
    const auto place = folder ? FindUsbPlace(*folder, usbByFolder) : std::nullopt;
    const auto transport = place ? TransportOf(place->interface) : std::nullopt;
    const auto type = transport ? ReadDecimal<unsigned>(*folder + "/type") : std::nullopt;
    if (!type || (*type != kScsiTypeDisk && *type != kScsiTypeCdrom)) {
        return std::nullopt;
    }
    StorageUnit unit;
    unit.usbDevice = place->device;
    unit.transport = *transport;
    unit.cdrom = *type == kScsiTypeCdrom;
    std::tie(unit.host, unit.channel, unit.target, unit.lun) =
        std::tuple(hctl[0], hctl[1], hctl[2], hctl[3]);
    unit.folder = *folder;
    ReadInquiryStrings(unit);
    ReadBlock(unit);
    ReadGeneric(unit);
    // Gone while it was read: whatever was read may be half a unit.
    return IsFolder(unit.folder) ? std::optional(std::move(unit)) : std::nullopt;
}

// Maps each device's resolved folder to its name. FindUsbPlace compares whole paths, so both sides
// must be resolved under the same root.
std::map<fs::path, std::string> UsbFolders(const std::vector<UsbDevice>& usb) {
    std::map<fs::path, std::string> folders;
    for (const auto& device : usb) {
        folders.emplace(device.folder, device.name);
    }
    return folders;
}

// The devices a folder's entries link to ("slaves/dm-0", "devices/sda2").
std::vector<DevNumber> LinkedDevices(const std::string& folder) {
    std::vector<DevNumber> devices;
    for (const auto& entry : FolderEntries(folder)) {
        // An entry without a readable "dev" file is skipped, and a folder that lists nothing gives
        // an empty list.
        if (const auto device = ReadDevNumber(folder + "/" + entry + "/dev")) {
            devices.push_back(*device);
        }
    }
    return devices;
}

// A plain disk or partition has no slaves, so the search in DevicesUnder goes no deeper there.
std::vector<DevNumber> Slaves(const std::string& sysfsRoot, DevNumber device) {
    return LinkedDevices(sysfsRoot + "/dev/block/" + std::to_string(device.major) + ":" +
                         std::to_string(device.minor) + "/slaves");
}

// The devices of each btrfs file system the kernel knows, one list each.
std::vector<std::vector<DevNumber>> BtrfsFileSystems(const std::string& sysfsRoot) {
    const std::string btrfs = sysfsRoot + "/fs/btrfs";
    std::vector<std::vector<DevNumber>> fileSystems;
    for (const auto& uuid : FolderEntries(btrfs)) {
        fileSystems.push_back(LinkedDevices(btrfs + "/" + uuid + "/devices"));
    }
    return fileSystems;
}

bool Contains(const std::vector<DevNumber>& devices, DevNumber device) {
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

// Keeps found free of duplicates, which is also what makes the loop in DevicesUnder end even if
// devices refer to each other.
void AddOnce(std::vector<DevNumber>& found, const std::vector<DevNumber>& more) {
    for (const DevNumber device : more) {
        if (!Contains(found, device)) {
            found.push_back(device);
        }
    }
}

// The devices, every device below them through "slaves", and the other
// devices of a btrfs file system one of them belongs to, each once.
std::vector<DevNumber> DevicesUnder(const std::string& sysfsRoot,
                                    const std::vector<DevNumber>& top) {
    const auto btrfs = BtrfsFileSystems(sysfsRoot);
    std::vector<DevNumber> found;
    AddOnce(found, top);
    // found is both result and work list: devices appended here are visited in later rounds. With
    // 253:0 on top, its slave 8:2 is added; if 8:2 shares a btrfs file system with 8:17, that one
    // follows in the next round.
    for (std::size_t next = 0; next < found.size(); ++next) {
        // A copy, and an index rather than an iterator, because AddOnce can grow the vector and
        // move its elements.
        const DevNumber device = found[next];
        AddOnce(found, Slaves(sysfsRoot, device));
        for (const auto& fileSystem : btrfs) {
            if (Contains(fileSystem, device)) {
                AddOnce(found, fileSystem);
            }
        }
    }
    return found;
}

bool HoldsAny(const StorageUnit& unit, const std::vector<DevNumber>& devices) {
    // The name is tested first because a unit without a block device still carries the default
    // number 0:0, which is not a real answer.
    if (!unit.blockName.empty() && Contains(devices, unit.blockDevice)) {
        return true;
    }
    return std::any_of(
        unit.partitions.begin(), unit.partitions.end(),
        [&](const BlockPartition& partition) { return Contains(devices, partition.device); });
}

}  // namespace

std::vector<StorageUnit> ScanStorageUnits(const std::string& sysfsRoot,
                                          const std::vector<UsbDevice>& usb) {
    const std::string devices = sysfsRoot + "/bus/scsi/devices";
    const auto usbByFolder = UsbFolders(usb);
    std::vector<StorageUnit> units;
    for (const auto& name : FolderEntries(devices)) {
        // Names of hosts and targets give nullopt here and are never opened.
        const auto hctl = ParseHctl(name);
        auto unit = hctl ? ReadUnit(devices + "/" + name, *hctl, usbByFolder) : std::nullopt;
        if (unit) {
            units.push_back(std::move(*unit));
        }
    }
    // Numeric order, so host 10 comes after host 2, as it would not in an order by name.
    std::sort(units.begin(), units.end(), [](const StorageUnit& a, const StorageUnit& b) {
        return std::tie(a.host, a.channel, a.target, a.lun) <
               std::tie(b.host, b.channel, b.target, b.lun);
    });
    return units;
}

void MarkSystemUnits(const std::string& sysfsRoot, const std::vector<DevNumber>& systemDevices,
                     std::vector<StorageUnit>& units) {
    const auto devices = DevicesUnder(sysfsRoot, systemDevices);
    for (auto& unit : units) {
        // Assigns both ways: a unit that holds none of the devices has its flag cleared, so a
        // repeated call with new system devices replaces the earlier marks.
        unit.system = HoldsAny(unit, devices);
    }
}

}  // namespace linuxbackend
