/*
 * Formats one volume in a fixed sequence: open exclusively, lock, read geometry and partition
 * facts, plan the layout, write the system area, then set the partition type, write the label and
 * dismount. FormatFat32 owns the handle and closes it whatever FormatOpenVolume returns. Up to the
 * plan the volume's sectors stay untouched, so a refusal costs no data; once WriteSystemArea
 * starts, a failure can leave the volume partly rewritten. Fat32Job carries the caller's wishes
 * and VolumeFacts the drive's answers through these steps.
 */
#include "disk/fat32_formatter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "disk/fat32_geometry.h"
#include "disk/fat32_label_entry.h"
#include "disk/fat32_sectors.h"
#include "disk/sector_writes.h"
#include "platform/debug_output.h"
#include "platform/platform.h"
#include "records/fixed_text.h"
#include "records/run_locks.h"

namespace disk {
namespace {

using platform::DeviceHandle;

platform::DeviceIo& Io() {
    return platform::current().deviceIo();
}

// A configured count of 0 or less still gives one attempt. OpenExclusive reads it once, so a
// change during its pauses has no effect on the running loop.
std::int32_t Tries() {
    return std::max<std::int32_t>(records::FormatRetryCount.load(), 1);
}

std::string VolumePath(char letter) {
    return std::string("\\\\.\\") + letter + ":";
}

// The volume for this call alone: nobody else may have it open meanwhile.
DeviceHandle OpenExclusive(char letter) {
    const std::string path = VolumePath(letter);
    const std::int32_t tries = Tries();
    for (std::int32_t attempt = 1;; ++attempt) {
        platform::ErrorCode error = platform::kErrorNone;
        const DeviceHandle handle =
            Io().open(path.c_str(), platform::DeviceAccess::Exclusive, &error);
        if (handle != platform::kInvalidDevice) {
            return handle;
        }
        platform::DebugLine(std::string("Failed to open device - close drive ") + letter +
                            " before formatting!!");
        // Checked before the pause, so the last failure returns at once: 3 tries sleep twice,
        // about 2 seconds in all.
        if (attempt >= tries) {
            return platform::kInvalidDevice;
        }
        platform::current().clock().sleepMs(kFormatRetryPauseMs);
    }
}

// What the volume says of itself before it is rewritten.
struct VolumeFacts {
    platform::DiskGeometry geometry;
    platform::PartitionEntry partition;

    // A negative length counts as 0; cast directly, it would wrap to a huge unsigned size. With a
    // usable sector size, PlanFat32 then refuses the volume as too small.
    std::uint64_t partitionBytes() const {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(partition.partitionLength, 0));
    }
};

// Both answers are needed: the geometry gives the sector size, the partition its length and hidden
// sectors. If either is missing no layout can be computed, so the result is empty.
std::optional<VolumeFacts> ReadFacts(DeviceHandle handle) {
    VolumeFacts facts;
    if (!Io().driveGeometry(handle, facts.geometry).ok) {
        platform::DebugLine("Failed to get device geometry");
        return std::nullopt;
    }
    if (!Io().getPartitionInfo(handle, facts.partition).ok) {
        platform::DebugLine("Failed to get parition info");
        return std::nullopt;
    }
    return facts;
}

void ReportRefusal(char letter, const Fat32Plan& plan, const VolumeFacts& facts) {
    const std::uint64_t bytes = facts.partitionBytes();
    switch (plan.refusal) {
        case Fat32Refusal::None:
            return;
        case Fat32Refusal::NoSectorSize:
            platform::current().dialogs().messageBox({"qTotalSectors", ""});
            [[fallthrough]];
        case Fat32Refusal::TooSmall:
            std::printf("FAT32 %c: the volume is too small (%" PRIu64
                        " bytes); FAT32 needs 65536 sectors or more\n",
                        letter, bytes);
            return;
        case Fat32Refusal::BadSectorSize:
            std::printf("FAT32 %c: sectors of %u bytes are not supported\n", letter,
                        facts.geometry.bytesPerSector);
            return;
        case Fat32Refusal::TooBig:
            std::printf("FAT32 %c: the volume is too large (%" PRIu64
                        " bytes); FAT32 here takes fewer than 2^32 - 1 sectors\n",
                        letter, bytes);
            return;
        case Fat32Refusal::BadClusterSize:
            std::printf("FAT32 %c: clusters of %u sectors cannot be used\n", letter,
                        plan.geometry.sectorsPerCluster);
            return;
        case Fat32Refusal::TooFewClusters:
            std::printf(
                "FAT32 %c: %u clusters are too few; FAT32 needs %u or more, else the "
                "volume reads as FAT16\n",
                letter, plan.geometry.clusterCount, fat32::kMinClusters);
            return;
        case Fat32Refusal::TooManyClusters:
            std::printf(
                "FAT32 %c: %u clusters are more than FAT32 can address; use larger clusters\n",
                letter, plan.geometry.clusterCount);
            return;
    }
}

void ReportLayout(char letter, const Fat32Geometry& geometry, std::uint32_t volumeId) {
    // The ID prints as two halves, so 0x1234ABCD reads 1234-ABCD.
    std::printf("FAT32 %c: %u sectors of %u bytes, clusters of %u bytes, volume ID %04X-%04X\n",
                letter, geometry.totalSectors, geometry.bytesPerSector, geometry.clusterBytes(),
                volumeId >> 16, volumeId & 0xFFFF);
    // One cluster fewer is free than exists, since the root directory holds one from the start.
    std::printf("FAT32 %c: %u reserved sectors, %u FATs of %u sectors, %u clusters, %u free\n",
                letter, fat32::kReservedSectors, fat32::kFatCount, geometry.fatSectors,
                geometry.clusterCount, geometry.clusterCount - 1);
}

Fat32Identity IdentityOf(const VolumeFacts& facts, std::uint32_t volumeId,
                         const std::string& label) {
    Fat32Identity identity;
    identity.volumeId = volumeId;
    identity.label = LabelField(label);
    identity.sectorsPerTrack = facts.geometry.sectorsPerTrack;
    identity.tracksPerCylinder = facts.geometry.tracksPerCylinder;
    identity.hiddenSectors = facts.partition.hiddenSectors;
    return identity;
}

// Clears the system area, then writes the boot sector, FSInfo, their
// backups and the first sector of each FAT. Stops at the first failed write.
bool WriteSystemArea(DeviceHandle handle, const Fat32Geometry& geometry,
                     const Fat32Identity& identity) {
    const std::uint32_t bps = geometry.bytesPerSector;
    // Zeroing comes first because it covers every sector written below. It also marks the FAT
    // entries free and empties the root directory, so afterwards just the first sector of each FAT
    // needs content. With fatSectors 1000 and 8 sectors per cluster it clears 32 + 2 x 1000 + 8 =
    // 2040 sectors; the FATs then start at 32 and 1032, the root directory at 2032.
    if (!zero_sectors(handle, 0, bps, geometry.systemAreaSectors())) {
        return false;
    }
    const auto boot = BuildBootSector(geometry, identity);
    const auto fsInfo = BuildFsInfoSector(geometry);
    const auto fat = BuildFirstFatSector(geometry);
    return write_sect(handle, 0, bps, boot.data(), 1) &&
           write_sect(handle, fat32::kFsInfoSector, bps, fsInfo.data(), 1) &&
           write_sect(handle, fat32::kBackupBootSector, bps, boot.data(), 1) &&
           write_sect(handle, fat32::kBackupFsInfoSector, bps, fsInfo.data(), 1) &&
           write_sect(handle, fat32::kReservedSectors, bps, fat.data(), 1) &&
           write_sect(handle, geometry.secondFatSector(), bps, fat.data(), 1);
}

// The root directory's label entry, at its block of the whole drive. A
// volume without a label has none: an entry of blanks is no valid label.
bool WriteLabel(DeviceHandle handle, const VolumeFacts& facts, const Fat32Geometry& geometry,
                const std::string& label) {
    if (label.empty()) {
        return true;
    }
    // The drive's block commands count from the start of the drive, the layout from the start of
    // the volume, hence the hidden sectors. Example: 2048 hidden sectors and a root directory at
    // 2032 give block 4080. The sum is taken in 64 bits so that one beyond the 32-bit block number
    // is refused instead of wrapping onto an unrelated block.
    const std::uint64_t labelLba =
        std::uint64_t{facts.partition.hiddenSectors} + geometry.rootDirectorySector();
    if (labelLba > UINT32_MAX ||
        WriteVolumeLabelEntry(handle, label, static_cast<std::uint32_t>(labelLba)) == 0) {
        platform::DebugLine("Failed to write the volume label entry");
        return false;
    }
    return true;
}

// The new file system takes over: FAT32 partition type, the label entry,
// and a dismount so that the system mounts it afresh.
bool HandOver(DeviceHandle handle, const VolumeFacts& facts, const Fat32Geometry& geometry,
              const std::string& label) {
    if (!Io().setPartitionType(handle, fat32::kPartitionTypeFat32Lba).ok) {
        platform::DebugLine("Failed to set parition info");
        return false;
    }
    // The label goes in after WriteSystemArea has cleared the root directory, which would wipe an
    // earlier entry, and before the dismount, after which the system may mount the volume again.
    if (!WriteLabel(handle, facts, geometry, label)) {
        return false;
    }
    if (!Io().dismountVolume(handle).ok) {
        platform::DebugLine("Failed to dismount device");
        return false;
    }
    // Not a failure of the format: everything is written and dismounted by now, and FormatFat32
    // closes the handle next.
    if (!Io().unlockVolume(handle).ok) {
        platform::DebugLine("Failed to unlock device");
    }
    return true;
}

// One call's wishes for the volume.
struct Fat32Job {
    char letter = 0;
    std::string label;
    std::uint32_t clusterBytes = 0;
    std::uint32_t volumeId = 0;
};

int FormatOpenVolume(DeviceHandle handle, const Fat32Job& job) {
    const char letter = job.letter;
    // The lock is taken before anything is read or written and is kept until HandOver unlocks it;
    // the earlier returns leave it to the closing of the handle.
    if (!Io().lockVolume(handle).ok) {
        platform::DebugLine("Failed to lock device while formating FAT32");
        return 0;
    }
    const auto facts = ReadFacts(handle);
    if (!facts) {
        return 0;
    }
    const Fat32Plan plan =
        PlanFat32(facts->partitionBytes(), facts->geometry.bytesPerSector, job.clusterBytes);
    if (plan.refusal != Fat32Refusal::None) {
        ReportRefusal(letter, plan, *facts);
        return 0;
    }
    ReportLayout(letter, plan.geometry, job.volumeId);
    std::printf("FAT32 %c: writing %u sectors of system area\n", letter,
                plan.geometry.systemAreaSectors());
    if (!WriteSystemArea(handle, plan.geometry, IdentityOf(*facts, job.volumeId, job.label))) {
        platform::DebugLine("Failed to write the FAT32 system area");
        return 0;
    }
    return HandOver(handle, *facts, plan.geometry, job.label) ? 1 : 0;
}

}  // namespace

int FormatFat32(char letter, const Fat32FormatParams& params) {
    Fat32Job job;
    job.letter = letter;
    job.label = std::string(records::FieldText(params.volumeLabel).substr(0, fat32::kLabelBytes));
    job.clusterBytes = params.clusterBytes;
    // Drawn once per call, so the boot sector, its backup and the printed line show the same ID.
    job.volumeId = GetVolumeId();
    std::printf("FAT32 %c: formatting; everything on the volume will be erased\n", letter);
    const DeviceHandle handle = OpenExclusive(letter);
    if (handle == platform::kInvalidDevice) {
        return 0;
    }
    const int result = FormatOpenVolume(handle, job);
    Io().close(handle);
    std::printf("FAT32 %c: %s\n", letter, result == 1 ? "formatted" : "not formatted");
    return result;
}

}  // namespace disk
