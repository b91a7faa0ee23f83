#include "disk/partition_writer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "disk/boot_code.h"
#include "disk/mbr_layout.h"
#include "platform/platform.h"

namespace disk {
namespace {

using bridge::ScopedDevice;
using platform::DeviceHandle;
using platform::DiskGeometry;
using platform::DriveLayout;
using platform::PartitionEntry;

platform::DeviceIo& Io() {
    return platform::current().deviceIo();
}

// Where the one partition lies.
struct PartitionPlace {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t sectorBytes = 0;
};

bool EntryHolds(std::uint64_t firstSector, std::uint64_t sectors) {
    return firstSector <= mbr::kMaxEntrySectors && sectors <= mbr::kMaxEntrySectors;
}

// From the geometry; nullopt for a disk the table cannot describe.
std::optional<PartitionPlace> PlaceOnDisk(const DiskGeometry& geometry) {
    const auto bytes = bridge::GeometryBytes(geometry);
    if (!bytes || geometry.bytesPerSector == 0) {
        return std::nullopt;
    }
    const std::uint64_t sectors = *bytes / geometry.bytesPerSector;
    if (sectors < mbr::kMinDiskSectors ||
        !EntryHolds(mbr::kFirstPartitionSector, sectors - mbr::kFirstPartitionSector)) {
        return std::nullopt;
    }
    const std::uint64_t offset = mbr::kFirstPartitionSector * geometry.bytesPerSector;
    return PartitionPlace{offset, *bytes - offset, geometry.bytesPerSector};
}

// Opens the disk for reading and writing, finds where the partition goes
// and runs the writer's steps on it; 0 when the disk cannot take the table.
template <typename Steps>
int OnDisk(const char* path, Steps steps) {
    const ScopedDevice device(path, platform::DeviceAccess::ReadWrite);
    DiskGeometry geometry;
    if (!device.isOpen() || !Io().driveGeometry(device.handle(), geometry).ok) {
        return 0;
    }
    const auto place = PlaceOnDisk(geometry);
    return place && steps(device.handle(), *place) ? 1 : 0;
}

PartitionEntry OnePartition(const PartitionPlace& place) {
    PartitionEntry entry;
    entry.startingOffset = static_cast<std::int64_t>(place.offset);
    entry.partitionLength = static_cast<std::int64_t>(place.length);
    entry.hiddenSectors = 0;
    entry.partitionNumber = 1;
    entry.partitionType = mbr::kPartitionTypeNtfs;
    entry.bootIndicator = false;
    entry.recognizedPartition = true;
    entry.rewritePartition = true;
    return entry;
}

// The first entry is the partition; entries 2 to 4 are rewritten empty, so
// nothing of an earlier table survives beside it.
void PutOnePartition(DriveLayout& layout, const PartitionPlace& place) {
    layout.partitions.assign(mbr::kEntryCount, PartitionEntry{});
    for (auto& entry : layout.partitions) {
        entry.rewritePartition = true;
    }
    layout.partitions[0] = OnePartition(place);
}

bool WroteAll(DeviceHandle handle, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::uint32_t written = 0;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    return Io().writeAt(handle, offset, bytes.data(), length, &written).ok && written >= length;
}

// Zeroes the first sector of the new partition, so that no earlier file
// system shows through it. The outcome does not matter to the caller.
void ZeroPartitionStart(DeviceHandle handle, const PartitionPlace& place) {
    const std::vector<std::uint8_t> zeros(place.sectorBytes, 0);
    auto& clock = platform::current().clock();
    for (int attempt = 0; attempt < kZeroSectorWrites; ++attempt) {
        if (WroteAll(handle, place.offset, zeros)) {
            return;
        }
        clock.sleepMs(kZeroSectorPauseMs);
    }
}

// The legacy boot sector, padded with zeros to one whole sector.
std::vector<std::uint8_t> BootSectorOfSize(std::uint32_t sectorBytes) {
    const BootSector boot = LegacyBootSector();
    std::vector<std::uint8_t> sector(boot.begin(), boot.end());
    sector.resize(std::max<std::size_t>(sectorBytes, boot.size()), 0);
    return sector;
}

}  // namespace

int CreateMbrPartitionEx(const char* path) {
    return OnDisk(path, [](DeviceHandle handle, const PartitionPlace& place) {
        ZeroPartitionStart(handle, place);
        DriveLayout layout;
        if (!Io().createDisk(handle, 0).ok || !Io().getDriveLayout(handle, layout).ok) {
            return false;
        }
        PutOnePartition(layout, place);
        // Twice, one after the other: the system then shows the new volume.
        return Io().setDriveLayout(handle, layout, false).ok && Io().updateProperties(handle).ok &&
               Io().updateProperties(handle).ok;
    });
}

int CreateMbrPartitionLegacy(const char* path) {
    return OnDisk(path, [](DeviceHandle handle, const PartitionPlace& place) {
        DriveLayout layout;
        if (!WroteAll(handle, 0, BootSectorOfSize(place.sectorBytes)) ||
            !Io().getDriveLayout(handle, layout).ok) {
            return false;
        }
        PutOnePartition(layout, place);
        return Io().setDriveLayout(handle, layout, true).ok;
    });
}

}  // namespace disk
