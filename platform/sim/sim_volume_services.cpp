// The volume services of the simulated world: the lock a formatter takes,
// the dismount after which the system mounts what the sectors now hold, the
// unlock, and the partition type of the volume's table entry.
//
// A lock is refused while another handle holds the volume (volume_locks.h).
// A dismount of a volume whose sectors were written through the handle
// remounts it at once as its boot sector now says, with no files, so the
// volume services answer with the new file system, label and serial number.
#include <algorithm>
#include <vector>

#include "platform/sim/mbr_table.h"
#include "platform/sim/partition_volumes.h"
#include "platform/sim/sim_device_io.h"
#include "platform/sim/volume_remount.h"

namespace sim {

using platform::CallOutcome;
using platform::DeviceHandle;

namespace {

constexpr CallOutcome kDone{true, platform::kErrorNone};
constexpr std::size_t kMbrEntryTable = 0x1BE;
constexpr std::size_t kMbrEntryBytes = 16;
constexpr std::size_t kMbrTypeAt = 4;

CallOutcome Failed(platform::ErrorCode error) {
    return {false, error};
}

// Reads the volume's own bytes, never past its end.
VolumeReader ReaderOf(SparseDisk& disk, const PartitionExtent& extent) {
    return [&disk, extent](std::uint64_t offset, std::span<std::uint8_t> out) {
        return offset <= extent.length && out.size() <= extent.length - offset &&
               disk.read(extent.offset + offset, out);
    };
}

// The table entry that starts where the volume starts; nullopt when the
// drive has no table with it (a volume the world file gave).
std::optional<std::size_t> EntryOfVolume(const MbrTable& table, std::uint64_t offset,
                                         std::uint32_t sectorSize) {
    for (std::size_t i = 0; i < kMbrEntries; ++i) {
        const MbrEntry& entry = table.entries[i];
        if (table.valid && entry.used() && std::uint64_t{entry.firstLba} * sectorSize == offset) {
            return i;
        }
    }
    return std::nullopt;
}

CallOutcome RetypeEntry(SimDrive& drive, const PartitionExtent& extent, std::uint8_t type) {
    const std::uint32_t sectorSize = drive.spec().sectorSize;
    std::vector<std::uint8_t> sector(std::max<std::size_t>(sectorSize, kMbrBytes));
    if (!drive.disk()->read(0, sector)) {
        return Failed(platform::kErrorIoDevice);
    }
    const auto index = EntryOfVolume(DecodeMbr(sector), extent.offset, sectorSize);
    if (!index) {
        return kDone;  // no table on the medium to change
    }
    sector[kMbrEntryTable + *index * kMbrEntryBytes + kMbrTypeAt] = type;
    return drive.disk()->write(0, sector) ? kDone : Failed(platform::kErrorIoDevice);
}

}  // namespace

CallOutcome SimDeviceIo::onVolume(
    DeviceHandle handle, DiskService service,
    const std::function<CallOutcome(const VolumeEntry&, const VolumeContent&)>& work) {
    DiskCall call;
    call.service = service;
    call.atMs = world_.clock().nowMs();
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
    if (device->volumeLetter == 0) {
        return finish(Failed(platform::kErrorNotSupported));  // not a volume handle
    }
    const VolumeEntry* entry = world_.findVolume(device->volumeLetter);
    if (entry == nullptr || entry->kind != InterfaceKind::Disk) {
        return finish(Failed(platform::kErrorNotReady));
    }
    if (const auto error = diskFaults_.strike(call)) {
        return finish(Failed(*error));
    }
    return finish(work(*entry, world_.partitionVolumes().content(*entry)));
}

CallOutcome SimDeviceIo::lockVolume(DeviceHandle handle) {
    return onVolume(handle, DiskService::LockVolume, [&](const VolumeEntry&, const VolumeContent&) {
        return world_.volumeLocks().lock(handle);
    });
}

CallOutcome SimDeviceIo::unlockVolume(DeviceHandle handle) {
    return onVolume(handle, DiskService::UnlockVolume,
                    [&](const VolumeEntry&, const VolumeContent&) {
                        return world_.volumeLocks().unlock(handle);
                    });
}

CallOutcome SimDeviceIo::dismountVolume(DeviceHandle handle) {
    return onVolume(handle, DiskService::DismountVolume,
                    [&](const VolumeEntry& entry, const VolumeContent& content) {
                        if (!world_.volumeLocks().takeWrites(handle)) {
                            return kDone;  // nothing changed under the file system
                        }
                        RemountedVolume found;
                        entry.bridge->inspect([&](BridgeState& state) {
                            SimDrive* drive = state.drive(entry.onSlave);
                            if (drive != nullptr && drive->disk() != nullptr) {
                                found = ReadVolumeAnew(ReaderOf(*drive->disk(), content.extent),
                                                       drive->spec().sectorSize);
                            }
                        });
                        world_.partitionVolumes().remount(entry, found.fileSystem, found.label,
                                                          found.serialNumber);
                        return kDone;
                    });
}

CallOutcome SimDeviceIo::setPartitionType(DeviceHandle handle, std::uint8_t type) {
    return onVolume(handle, DiskService::SetPartitionType,
                    [&](const VolumeEntry& entry, const VolumeContent& content) {
                        CallOutcome outcome = Failed(platform::kErrorNotReady);
                        entry.bridge->inspect([&](BridgeState& state) {
                            SimDrive* drive = state.drive(entry.onSlave);
                            if (drive != nullptr && drive->disk() != nullptr) {
                                outcome = RetypeEntry(*drive, content.extent, type);
                            }
                        });
                        return outcome;
                    });
}

}  // namespace sim
