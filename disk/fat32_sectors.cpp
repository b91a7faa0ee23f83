/*
 * Builds the on-disk bytes of a FAT32 volume's first structures in memory, without touching a
 * disk. Each builder takes a zeroed sector from ZeroSector, so a field it does not set stays zero,
 * and then stores values at the offsets the layout header names. The geometry supplies the
 * computed sizes and the identity what differs per volume, with its label expected from LabelField
 * and its ID from the volume ID functions.
 */
#include "disk/fat32_sectors.h"

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "platform/platform.h"

namespace disk {
namespace {

using namespace fat32;

// Nothing checks the range here: offset + bytes must lie within the sector.
void Put(std::vector<std::uint8_t>& sector, std::size_t offset, std::uint64_t value, int bytes) {
    base::PutLe(sector.data() + offset, value, bytes);
}

// Copies exactly the text's own length, with no terminator or padding, so the text must fit its
// field.
void PutText(std::vector<std::uint8_t>& sector, std::size_t offset, std::string_view text) {
    std::memcpy(sector.data() + offset, text.data(), text.size());
}

// 55 AA at 510, and again at the end of a sector larger than 512 bytes.
void PutSignatures(std::vector<std::uint8_t>& sector) {
    // With 512-byte sectors both positions are 510 and the same bytes are written twice; with 4096
    // they are 510 and 4094.
    for (const std::size_t at : {boot::kSignature, sector.size() - 2}) {
        sector[at] = 0x55;
        sector[at + 1] = 0xAA;
    }
}

// The lower bound keeps the fixed offsets inside the buffer even if the geometry gives a smaller
// sector size or zero.
std::vector<std::uint8_t> ZeroSector(const Fat32Geometry& geometry) {
    return std::vector<std::uint8_t>(
        std::max<std::size_t>(geometry.bytesPerSector, boot::kMinSectorBytes));
}

void PutParameterBlock(std::vector<std::uint8_t>& sector, const Fat32Geometry& geometry,
                       const Fat32Identity& identity) {
    Put(sector, boot::kBytesPerSector, geometry.bytesPerSector, 2);
    Put(sector, boot::kSectorsPerCluster, geometry.sectorsPerCluster, 1);
    Put(sector, boot::kReservedSectorCount, kReservedSectors, 2);
    Put(sector, boot::kNumberOfFats, kFatCount, 1);
    Put(sector, boot::kMedia, kMediaFixedDisk, 1);
    Put(sector, boot::kSectorsPerTrack, identity.sectorsPerTrack & 0xFFFF, 2);
    Put(sector, boot::kNumberOfHeads, identity.tracksPerCylinder & 0xFFFF, 2);
    Put(sector, boot::kHiddenSectors, identity.hiddenSectors, 4);
    Put(sector, boot::kTotalSectors32, geometry.totalSectors, 4);
    Put(sector, boot::kFatSize32, geometry.fatSectors, 4);
    Put(sector, boot::kRootClusterField, kRootCluster, 4);
    Put(sector, boot::kFsInfoField, kFsInfoSector, 2);
    Put(sector, boot::kBackupBootField, kBackupBootSector, 2);
}

void PutExtendedBootRecord(std::vector<std::uint8_t>& sector, const Fat32Identity& identity) {
    Put(sector, boot::kDriveNumber, kDriveNumberHardDisk, 1);
    Put(sector, boot::kBootSignature, kExtendedBootSignature, 1);
    Put(sector, boot::kVolumeId, identity.volumeId, 4);
    // Copied unchanged: a default Fat32Identity would put zero bytes here, not spaces.
    std::copy(identity.label.begin(), identity.label.end(), sector.begin() + boot::kVolumeLabel);
    PutText(sector, boot::kFileSystemType, boot::kFileSystemTypeText);
}

}  // namespace

Fat32LabelField LabelField(std::string_view label) {
    Fat32LabelField field;
    // Padding goes in first, so "DATA" leaves seven spaces behind it.
    field.fill(static_cast<std::uint8_t>(kLabelPad));
    const std::size_t length = std::min(label.size(), field.size());
    std::copy_n(label.begin(), length, field.begin());
    return field;
}

std::vector<std::uint8_t> BuildBootSector(const Fat32Geometry& geometry,
                                          const Fat32Identity& identity) {
    auto sector = ZeroSector(geometry);
    std::copy(std::begin(boot::kJumpBytes), std::end(boot::kJumpBytes), sector.begin());
    PutText(sector, boot::kOemName, boot::kOemNameText);
    PutParameterBlock(sector, geometry, identity);
    PutExtendedBootRecord(sector, identity);
    PutSignatures(sector);
    return sector;
}

std::vector<std::uint8_t> BuildFsInfoSector(const Fat32Geometry& geometry) {
    auto sector = ZeroSector(geometry);
    Put(sector, fsinfo::kLeadSignature, fsinfo::kLeadSignatureValue, 4);
    Put(sector, fsinfo::kStructSignature, fsinfo::kStructSignatureValue, 4);
    // Needs a clusterCount of at least 1.
    Put(sector, fsinfo::kFreeCount, geometry.clusterCount - 1, 4);
    Put(sector, fsinfo::kNextFree, kFirstFreeCluster, 4);
    Put(sector, fsinfo::kTrailSignature, fsinfo::kTrailSignatureValue, 4);
    return sector;
}

std::vector<std::uint8_t> BuildFirstFatSector(const Fat32Geometry& geometry) {
    auto sector = ZeroSector(geometry);
    Put(sector, 0 * kFatEntryBytes, fat::kMediaEntry, 4);
    Put(sector, 1 * kFatEntryBytes, fat::kEndOfChain, 4);
    // Entries are indexed by cluster number, and the root's chain ends at its first cluster.
    Put(sector, kRootCluster * kFatEntryBytes, fat::kEndOfChain, 4);
    return sector;
}

// Month 3, day 15, 13:45:30.250 in year 2024 gives low = 783 + 7705 = 0x2128 and high = 3373 +
// 2024 = 0x1515, so 0x15152128.
std::uint32_t VolumeIdOf(const platform::LocalTime& time) {
    // Sums of 16-bit values are computed as int, so each is cut back to keep low from spilling
    // into high.
    const auto u16 = [](int value) { return static_cast<std::uint16_t>(value); };
    const std::uint16_t low =
        u16(u16(time.month * 256 + time.day) + u16(time.millisecond / 10 + time.second * 256));
    const std::uint16_t high = u16(u16(time.hour * 256 + time.minute) + u16(time.year));
    return std::uint32_t{high} << 16 | low;
}

std::uint32_t GetVolumeId() {
    return VolumeIdOf(platform::current().clock().localTime());
}

}  // namespace disk
