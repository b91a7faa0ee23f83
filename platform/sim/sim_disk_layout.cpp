// The disk services of the simulated world: geometry, the partition table
// in its legacy and extended forms, partition information and raw sector
// access, all on the sparse image of the drive behind a bridge. A rewritten
// partition table makes the drive's volumes leave and the new ones arrive
// (partition_volumes.h).
//
// Which system the world poses as decides which calls exist: the extended
// layout calls, the empty-disk call and the property refresh came after
// Windows 2000; the legacy layout call exists on every Windows and nowhere
// else.
#include <algorithm>
#include <vector>

#include "platform/sim/file_system_probe.h"
#include "platform/sim/mbr_table.h"
#include "platform/sim/partition_volumes.h"
#include "platform/sim/sim_device_io.h"

namespace sim {

using platform::CallOutcome;
using platform::DeviceHandle;
using platform::DiskGeometry;
using platform::DriveLayout;
using platform::PartitionEntry;

namespace {

constexpr CallOutcome kDone{true, platform::kErrorNone};
constexpr std::uint32_t kFixedMedia = 12;
// A table entry stores its first sector and its sector count in 32 bits each, so nothing larger
// can be written.
constexpr std::uint64_t kMaxMbrSectors = 0xFFFFFFFF;

CallOutcome Failed(platform::ErrorCode error) {
    return {false, error};
}

// Starts the log record of a call. The bridge name is filled in by refusalOf, the time and the
// outcome by onDisk.
DiskCall Call(DiskService service, std::uint64_t offset = 0, std::uint32_t length = 0) {
    DiskCall call;
    call.service = service;
    call.offset = offset;
    call.length = length;
    return call;
}

// Matches version 5.0 alone: 5.1 is not Windows 2000, and neither is a system outside the Windows
// family.
bool IsWindows2000(const platform::OsVersion& os) {
    return os.isWindowsFamily && os.major == 5 && os.minor == 0;
}

// Zero heads or sectors per track are raised to 1, which keeps the division defined. Cylinders are
// rounded down: 1,000,000 sectors with 255 heads and 63 sectors per track (16,065 per cylinder)
// give 62. The sectors left over are not covered, so bounds checks use the disk's size and not the
// geometry.
DiskGeometry GeometryOf(const DriveSpec& drive) {
    DiskGeometry geometry;
    geometry.tracksPerCylinder = std::max<std::uint32_t>(drive.geometryHeads, 1);
    geometry.sectorsPerTrack = std::max<std::uint32_t>(drive.geometrySectorsPerTrack, 1);
    geometry.bytesPerSector = drive.sectorSize;
    geometry.mediaType = kFixedMedia;
    geometry.cylinders = static_cast<std::int64_t>(
        drive.sectors / (std::uint64_t{geometry.tracksPerCylinder} * geometry.sectorsPerTrack));
    return geometry;
}

// The drive the disk interface shows: the master, or the slave when the
// master has no medium.
bool MediumOnSlave(BridgeState& state, std::optional<bool> volumeOnSlave) {
    // A volume handle already knows its drive. The answer may still name a drive that is absent or
    // has no medium, which onDisk checks.
    if (volumeOnSlave) {
        return *volumeOnSlave;
    }
    return state.master == nullptr || state.master->disk() == nullptr;
}

// Turns a table slot into byte offsets: first sector 2048 at 512 bytes gives offset 1,048,576. The
// partition number is the slot index plus 1, so gaps in the table leave gaps in the numbers. The
// factors are widened first, because a 32-bit product would wrap at 4 GiB.
PartitionEntry EntryOf(const MbrEntry& mbr, std::size_t index, std::uint32_t sectorSize) {
    PartitionEntry entry;
    if (!mbr.used()) {
        return entry;
    }
    entry.startingOffset = static_cast<std::int64_t>(std::uint64_t{mbr.firstLba} * sectorSize);
    entry.partitionLength = static_cast<std::int64_t>(std::uint64_t{mbr.sectors} * sectorSize);
    entry.hiddenSectors = mbr.firstLba;
    entry.partitionNumber = static_cast<std::uint32_t>(index + 1);
    entry.partitionType = mbr.type;
    entry.bootIndicator = mbr.active;
    entry.recognizedPartition = IsVolumeType(mbr.type);
    return entry;
}

// An entry the table can hold: whole sectors, 32-bit addresses, on the disk.
std::optional<MbrEntry> MbrEntryOf(const PartitionEntry& entry, std::uint32_t sectorSize,
                                   std::uint64_t diskBytes) {
    // Must come before the offset test, or an empty slot with offset 0 would be refused instead of
    // accepted as unused.
    if (entry.partitionType == 0 || entry.partitionLength == 0) {
        return MbrEntry{};
    }
    // Offset 0 is refused too, since sector 0 holds the partition table itself.
    if (entry.startingOffset <= 0 || entry.partitionLength < 0) {
        return std::nullopt;
    }
    const auto offset = static_cast<std::uint64_t>(entry.startingOffset);
    const auto length = static_cast<std::uint64_t>(entry.partitionLength);
    // The offset is compared with the disk size first, so the subtraction after it cannot wrap.
    // Adding offset and length instead could overflow.
    if (offset % sectorSize != 0 || length % sectorSize != 0 || offset > diskBytes ||
        length > diskBytes - offset || offset / sectorSize > kMaxMbrSectors ||
        length / sectorSize > kMaxMbrSectors) {
        return std::nullopt;
    }
    return MbrEntry{entry.bootIndicator, entry.partitionType,
                    static_cast<std::uint32_t>(offset / sectorSize),
                    static_cast<std::uint32_t>(length / sectorSize)};
}

// The ends are exclusive, so a partition of 1000 sectors at 2048 ends at 3048 and another may
// start right there. They are 64-bit because start plus count can exceed 32 bits.
bool Overlap(const MbrEntry& a, const MbrEntry& b) {
    const std::uint64_t aEnd = std::uint64_t{a.firstLba} + a.sectors;
    const std::uint64_t bEnd = std::uint64_t{b.firstLba} + b.sectors;
    return a.used() && b.used() && a.firstLba < bEnd && b.firstLba < aEnd;
}

bool AnyOverlap(const MbrTable& table) {
    for (std::size_t i = 0; i < kMbrEntries; ++i) {
        // Starting at i + 1 compares each pair once and keeps an entry from being compared with
        // itself.
        for (std::size_t j = i + 1; j < kMbrEntries; ++j) {
            if (Overlap(table.entries[i], table.entries[j])) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// What one disk service call works on, with the bridge's lock held.
struct SimDeviceIo::DiskWork {
    // Dereferences the drive's disk, so the caller must have made sure there is a medium, as
    // onDisk does.
    DiskWork(SimDrive& onDrive, DiskGeometry itsGeometry)
        : drive(onDrive), disk(*onDrive.disk()), geometry(itsGeometry) {}

    SimDrive& drive;
    SparseDisk& disk;
    DiskGeometry geometry;
    bool isVolume = false;
    PartitionExtent volume;          // volumes: where it lies on the drive
    std::uint32_t volumeNumber = 0;  // volumes: its partition number
    // Set by the calls that rewrite the partition table: the volumes the
    // system mounts from the new table.
    std::optional<std::vector<NewVolume>> newVolumes;

    std::uint32_t sectorSize() const { return geometry.bytesPerSector; }

    // The buffer holds at least kMbrBytes even if the sector size is smaller, so the table always
    // fits.
    std::vector<std::uint8_t> readSector0() {
        std::vector<std::uint8_t> sector(std::max<std::size_t>(sectorSize(), kMbrBytes));
        disk.read(0, sector);
        return sector;
    }

    // Writes the table into sector 0 and then works out which volumes it brings. The caller
    // supplies the sector: setDriveLayout passes the current one, createDisk a zeroed one.
    CallOutcome writeTable(std::vector<std::uint8_t>& sector, const MbrTable& table) {
        EncodeMbr(table, geometry, sector);
        if (!disk.write(0, sector)) {
            return Failed(platform::kErrorIoDevice);
        }
        // Set only after the write succeeded. An empty list still means the table was rewritten,
        // unlike no list at all, which leaves the volumes alone.
        newVolumes.emplace();
        for (std::size_t i = 0; i < kMbrEntries; ++i) {
            const MbrEntry& entry = table.entries[i];
            // Slots of other types get no volume but still count for numbering: volumes in the
            // first and third slot get the numbers 1 and 3.
            if (entry.used() && IsVolumeType(entry.type)) {
                newVolumes->push_back(mountOf(entry, static_cast<std::uint32_t>(i + 1)));
            }
        }
        return kDone;
    }

    // The file system is read from the partition's own first sector. Rewriting the table touches
    // only sector 0, so a partition placed where an old one began mounts with whatever that sector
    // still holds.
    NewVolume mountOf(const MbrEntry& entry, std::uint32_t number) {
        const std::uint64_t offset = std::uint64_t{entry.firstLba} * sectorSize();
        std::vector<std::uint8_t> boot(std::max<std::size_t>(sectorSize(), kMbrBytes));
        disk.read(offset, boot);
        const ProbedFileSystem probed = ProbeFileSystem(boot);
        return {{offset, std::uint64_t{entry.sectors} * sectorSize()},
                number,
                probed.name,
                probed.label};
    }
};

std::optional<OpenDevice> SimDeviceIo::physicalDrive(const std::string& path) const {
    static constexpr std::string_view kPrefix = "\\\\.\\PhysicalDrive";
    // The prefix is matched with exact case and must be followed by digits only. At most nine of
    // them are taken, so the value stays below 1,000,000,000 and stoul cannot throw or exceed 32
    // bits.
    if (path.size() <= kPrefix.size() || path.compare(0, kPrefix.size(), kPrefix) != 0 ||
        path.find_first_not_of("0123456789", kPrefix.size()) != std::string::npos ||
        path.size() - kPrefix.size() > 9) {
        return std::nullopt;
    }
    const auto number = static_cast<std::uint32_t>(std::stoul(path.substr(kPrefix.size())));
    // Only disk interfaces are searched, by device number. The result keeps the path as it was
    // given, while bridge, kind and number come from the interface.
    for (const auto* entry : world_.interfaces(platform::InterfaceClass::Disk)) {
        if (entry->number.deviceNumber == number) {
            return OpenDevice{path, entry->bridge, entry->kind, entry->number, std::nullopt, 0};
        }
    }
    return std::nullopt;
}

std::optional<platform::ErrorCode> SimDeviceIo::refusalOf(const OpenDevice* device,
                                                          DiskCall& call) const {
    if (!device) {
        return platform::kErrorInvalidHandle;
    }
    if (device->bridge == nullptr) {
        return platform::kErrorAccessDenied;  // the system disk and volume are not ours
    }
    // The name is set before the presence test, so a call on an unplugged bridge is still logged
    // under its bridge.
    call.bridge = device->bridge->name();
    if (!device->bridge->present()) {
        return platform::kErrorDeviceNotConnected;
    }
    return std::nullopt;
}

// The common path of the disk services: check the handle, apply planned faults, run the work with
// the bridge's lock held, then update the volumes and log the call. The work runs only when a
// medium is there.
CallOutcome SimDeviceIo::onDisk(DeviceHandle handle, DiskCall call,
                                const std::function<CallOutcome(DiskWork&)>& work) {
    call.atMs = world_.clock().performanceCounter() / 1000;
    // Each exit goes through here, so refused calls are logged as well, with their final outcome.
    const auto finish = [&](CallOutcome outcome) {
        call.ok = outcome.ok;
        call.error = outcome.error;
        diskCalls_.add(call);
        return outcome;
    };
    const auto device = lookup(handle);
    if (const auto refused = refusalOf(device.get(), call)) {
        return finish(Failed(*refused));
    }
    if (device->kind == InterfaceKind::Cdrom) {
        return finish(Failed(platform::kErrorNotReady));
    }
    std::optional<VolumeContent> volume;
    if (device->volumeLetter != 0) {
        // Looked up anew for each call, because a handle can outlive its volume when the partition
        // table is rewritten. This happens before inspect takes the bridge's lock.
        const VolumeEntry* entry = world_.findVolume(device->volumeLetter);
        if (entry == nullptr) {
            return finish(Failed(platform::kErrorNotReady));  // the volume has left
        }
        volume = world_.partitionVolumes().content(*entry);
    }
    // Reached only by calls that passed the checks above. A planned fault ends the call before the
    // disk is touched.
    if (const auto error = diskFaults_.strike(call)) {
        return finish(Failed(*error));
    }
    // This stands when the work below never runs, so a missing drive or medium reports not ready.
    CallOutcome outcome = Failed(platform::kErrorNotReady);
    bool onSlave = false;
    std::optional<std::vector<NewVolume>> newVolumes;
    device->bridge->inspect([&](BridgeState& state) {
        onSlave = MediumOnSlave(state, device->volumeOnSlave);
        SimDrive* drive = state.drive(onSlave);
        if (drive == nullptr || drive->disk() == nullptr) {
            return;  // no medium: an optical drive, or no drive at all
        }
        DiskWork disk(*drive, GeometryOf(drive->spec()));
        // The extent is the volume's current one, while the partition number is the one recorded
        // when the handle was opened.
        if (volume) {
            disk.isVolume = true;
            disk.volume = volume->extent;
            disk.volumeNumber = device->number.partitionNumber;
        }
        outcome = work(disk);
        // Moved out because the work object ends with the callback, while the volumes are changed
        // after it.
        newVolumes = std::move(disk.newVolumes);
    });
    // Runs after inspect has returned, so volumes leave and arrive without the bridge's lock held.
    // onSlave tells which of the bridge's drives got the new table.
    if (newVolumes) {
        world_.partitionVolumes().tableWritten(*device->bridge, onSlave, *newVolumes);
    }
    return finish(outcome);
}

CallOutcome SimDeviceIo::driveGeometry(DeviceHandle handle, DiskGeometry& geometry) {
    return onDisk(handle, Call(DiskService::Geometry), [&](DiskWork& disk) {
        // Assigned only when the work runs, so a failed call leaves the caller's geometry as it
        // was.
        geometry = disk.geometry;
        return kDone;
    });
}

CallOutcome SimDeviceIo::getDriveLayout(DeviceHandle handle, DriveLayout& layout) {
    return onDisk(handle, Call(DiskService::GetLayout), [&](DiskWork& disk) {
        if (disk.isVolume) {
            return Failed(platform::kErrorNotSupported);
        }
        const MbrTable table = DecodeMbr(disk.readSector0());
        // Cleared first, so entries the caller passed in do not survive, even on a raw disk.
        layout = {};
        if (!table.valid) {
            return kDone;  // a raw disk: no table, no entries
        }
        layout.signature = table.signature;
        // Unused slots are listed too, as blank entries, so position i in the layout is always
        // slot i of the table.
        for (std::size_t i = 0; i < kMbrEntries; ++i) {
            layout.partitions.push_back(EntryOf(table.entries[i], i, disk.sectorSize()));
        }
        return kDone;
    });
}

CallOutcome SimDeviceIo::setDriveLayout(DeviceHandle handle, const DriveLayout& layout,
                                        bool isLegacy) {
    const auto& os = world_.spec().osVersion;
    const bool offered = isLegacy ? os.isWindowsFamily : !IsWindows2000(os);
    const DiskCall call = Call(isLegacy ? DiskService::SetLayoutLegacy : DiskService::SetLayout);
    // An unsupported call is refused inside the work, not before it. It is therefore logged, and a
    // bad handle or a planned fault is reported first.
    return onDisk(handle, call, [&](DiskWork& disk) {
        if (!offered || disk.isVolume) {
            return Failed(platform::kErrorNotSupported);
        }
        // Fewer entries are fine: the remaining slots stay unused, so their old partitions
        // disappear from the table.
        if (layout.partitions.size() > kMbrEntries) {
            return Failed(platform::kErrorInvalidParameter);
        }
        // The table is written from the layout as given; the rewrite flag
        // only tells the system which partitions changed.
        auto sector = disk.readSector0();
        MbrTable table;
        table.valid = true;
        table.signature = layout.signature;
        // All entries are converted and compared before anything is written, so a refused layout
        // leaves the disk and its volumes unchanged.
        for (std::size_t i = 0; i < layout.partitions.size(); ++i) {
            const auto mbr = MbrEntryOf(layout.partitions[i], disk.sectorSize(), disk.disk.size());
            if (!mbr) {
                return Failed(platform::kErrorInvalidParameter);
            }
            table.entries[i] = *mbr;
        }
        if (AnyOverlap(table)) {
            return Failed(platform::kErrorInvalidParameter);
        }
        return disk.writeTable(sector, table);
    });
}

CallOutcome SimDeviceIo::createDisk(DeviceHandle handle, std::uint32_t signature) {
    const bool offered = !IsWindows2000(world_.spec().osVersion);
    return onDisk(handle, Call(DiskService::CreateDisk), [&](DiskWork& disk) {
        if (!offered || disk.isVolume) {
            return Failed(platform::kErrorNotSupported);
        }
        // Starts from zeros rather than from the current sector. The table has no entries, so
        // writeTable reports an empty volume list and the drive's old volumes leave.
        std::vector<std::uint8_t> sector(std::max<std::size_t>(disk.sectorSize(), kMbrBytes));
        MbrTable table;
        table.valid = true;
        table.signature = signature;
        return disk.writeTable(sector, table);
    });
}

CallOutcome SimDeviceIo::updateProperties(DeviceHandle handle) {
    const bool offered = !IsWindows2000(world_.spec().osVersion);
    return onDisk(handle, Call(DiskService::UpdateProperties), [&](DiskWork& disk) {
        // There is nothing to refresh, since onDisk already updates the volumes after a table is
        // written. The call only checks that it is offered and made on a whole disk.
        return offered && !disk.isVolume ? kDone : Failed(platform::kErrorNotSupported);
    });
}

CallOutcome SimDeviceIo::getPartitionInfo(DeviceHandle handle, PartitionEntry& entry) {
    return onDisk(handle, Call(DiskService::PartitionInfo), [&](DiskWork& disk) {
        entry = {};
        if (!disk.isVolume) {
            entry.partitionLength = static_cast<std::int64_t>(disk.disk.size());
            return kDone;  // the whole disk, as partition 0
        }
        entry.startingOffset = static_cast<std::int64_t>(disk.volume.offset);
        entry.partitionLength = static_cast<std::int64_t>(disk.volume.length);
        // The sectors in front of the volume: offset 1,048,576 at 512 bytes per sector gives 2048.
        entry.hiddenSectors = static_cast<std::uint32_t>(disk.volume.offset / disk.sectorSize());
        entry.partitionNumber = disk.volumeNumber;
        entry.partitionType = 0x07;
        entry.recognizedPartition = true;
        return kDone;
    });
}

namespace {

// Raw access moves whole sectors inside the disk or the volume, through a
// buffer that is there.
template <typename Work, typename Move>
CallOutcome RawAccess(Work& disk, std::uint64_t offset, std::uint32_t length, bool hasBuffer,
                      std::uint32_t* transferred, Move move) {
    // Offsets on a volume handle count from the volume's start: 512 on a volume at 1,048,576
    // reaches disk byte 1,049,088. Work is a template parameter because DiskWork is private to
    // SimDeviceIo and cannot be named here.
    const std::uint64_t start = disk.isVolume ? disk.volume.offset : 0;
    const std::uint64_t size = disk.isVolume ? disk.volume.length : disk.disk.size();
    // The limit is the volume's own length, so a volume handle cannot reach its neighbours. An
    // empty transfer is accepted up to and including the very end, and only an empty one may come
    // without a buffer.
    if (offset % disk.sectorSize() != 0 || length % disk.sectorSize() != 0 || offset > size ||
        length > size - offset || (!hasBuffer && length != 0)) {
        return Failed(platform::kErrorInvalidParameter);
    }
    // The start is added after the checks, which work on the caller's relative offset.
    if (!move(start + offset)) {
        return Failed(platform::kErrorIoDevice);
    }
    if (transferred != nullptr) {
        *transferred = length;
    }
    return kDone;
}

}  // namespace

CallOutcome SimDeviceIo::readAt(DeviceHandle handle, std::uint64_t offset, void* buffer,
                                std::uint32_t length, std::uint32_t* transferred) {
    // Zeroed before onDisk, because a call refused there never reaches RawAccess and must still
    // report no bytes moved.
    if (transferred != nullptr) {
        *transferred = 0;
    }
    return onDisk(handle, Call(DiskService::ReadAt, offset, length), [&](DiskWork& disk) {
        return RawAccess(
            disk, offset, length, buffer != nullptr, transferred, [&](std::uint64_t at) {
                return disk.disk.read(at, {static_cast<std::uint8_t*>(buffer), length});
            });
    });
}

CallOutcome SimDeviceIo::writeAt(DeviceHandle handle, std::uint64_t offset, const void* buffer,
                                 std::uint32_t length, std::uint32_t* transferred) {
    if (transferred != nullptr) {
        *transferred = 0;
    }
    // Raw writes do not set newVolumes. Writing over sector 0 this way changes the table's bytes,
    // but the mounted volumes stay as they are until a layout call rewrites the table.
    const CallOutcome outcome =
        onDisk(handle, Call(DiskService::WriteAt, offset, length), [&](DiskWork& disk) {
            return RawAccess(
                disk, offset, length, buffer != nullptr, transferred, [&](std::uint64_t at) {
                    return disk.disk.write(at, {static_cast<const std::uint8_t*>(buffer), length});
                });
        });
    // Only a successful write is noted; a refused or failed one leaves the lock bookkeeping alone.
    if (outcome.ok) {
        world_.volumeLocks().noteWrite(handle);  // a dismount then remounts the volume
    }
    return outcome;
}

}  // namespace sim
