/*
 * Converts between the raw bytes of an MBR sector and a DriveLayout, on a buffer the caller reads
 * and writes back. Slot is the common middle form: ReadSlot and SlotOf produce it from sector
 * bytes and from a layout entry, and EntryOf and WriteSlot turn it back. Slots count sectors while
 * layouts count bytes, so sectorBytes must be the disk's logical sector size. WriteLayout finishes
 * its checks before changing a byte, so a refusal leaves the buffer as it was.
 */
#include "platform/linux/mbr_sectors.h"

#include <algorithm>

#include "base/byte_order.h"

namespace linuxbackend::mbr {
namespace {

// Start and length are 32-bit fields in the entry; with 512-byte sectors that caps each just under
// 2 TiB.
constexpr std::uint64_t kMaxEntrySectors = 0xFFFFFFFF;
constexpr std::array<std::uint8_t, 3> kBeyondChs = {0xFE, 0xFF, 0xFF};

// One entry as the table holds it, in logical sectors.
struct Slot {
    bool active = false;
    std::uint8_t type = 0;
    std::uint32_t firstSector = 0;
    std::uint32_t sectors = 0;

    // Both must be set: a type without sectors, or sectors without a type, counts as a free slot.
    bool used() const { return type != 0 && sectors != 0; }
};

std::size_t EntryAt(std::size_t index) {
    return kEntriesAt + index * kEntryBytes;
}

bool HasBootSignature(ConstSector sector) {
    return sector[kBootSignatureAt] == kBootSignature0 &&
           sector[kBootSignatureAt + 1] == kBootSignature1;
}

Slot ReadSlot(ConstSector sector, std::size_t index) {
    const std::uint8_t* entry = sector.data() + EntryAt(index);
    return {entry[kStatusAt] == kActive, entry[kTypeAt], base::GetLe32(entry + kFirstSectorAt),
            base::GetLe32(entry + kSectorCountAt)};
}

void WriteSlot(Sector sector, std::size_t index, const Slot& slot) {
    std::uint8_t* entry = sector.data() + EntryAt(index);
    // Cleared first, so an unused slot ends up as 16 zero bytes with no stale CHS or type left.
    std::fill_n(entry, kEntryBytes, 0);
    if (!slot.used()) {
        return;
    }
    const auto first = ChsOf(slot.firstSector);
    // The last sector is inclusive: first 2048 with 2048 sectors ends at 4095. The sum is widened
    // to 64 bits because it can pass 32.
    const auto last = ChsOf(std::uint64_t{slot.firstSector} + slot.sectors - 1);
    entry[kStatusAt] = slot.active ? kActive : 0;
    std::copy(first.begin(), first.end(), entry + kFirstChsAt);
    entry[kTypeAt] = slot.type;
    std::copy(last.begin(), last.end(), entry + kLastChsAt);
    base::PutLe32(entry + kFirstSectorAt, slot.firstSector);
    base::PutLe32(entry + kSectorCountAt, slot.sectors);
}

void WriteBootSignature(Sector sector) {
    sector[kBootSignatureAt] = kBootSignature0;
    sector[kBootSignatureAt + 1] = kBootSignature1;
}

platform::PartitionEntry EntryOf(const Slot& slot, std::size_t index, std::uint32_t sectorBytes) {
    platform::PartitionEntry entry;
    if (!slot.used()) {
        return entry;
    }
    entry.startingOffset = static_cast<std::int64_t>(std::uint64_t{slot.firstSector} * sectorBytes);
    entry.partitionLength = static_cast<std::int64_t>(std::uint64_t{slot.sectors} * sectorBytes);
    entry.hiddenSectors = slot.firstSector;
    entry.partitionNumber = static_cast<std::uint32_t>(index + 1);
    entry.partitionType = slot.type;
    entry.bootIndicator = slot.active;
    entry.recognizedPartition = true;
    return entry;
}

// The slot of a layout entry: an empty one for type 0 or length 0; nullopt
// when the entry cannot be written (sector 0 is the table's own).
std::optional<Slot> SlotOf(const platform::PartitionEntry& entry, std::uint32_t sectorBytes,
                           std::uint64_t diskBytes) {
    if (entry.partitionType == 0 || entry.partitionLength == 0) {
        return Slot{};
    }
    if (entry.startingOffset <= 0 || entry.partitionLength < 0) {
        return std::nullopt;
    }
    const auto offset = static_cast<std::uint64_t>(entry.startingOffset);
    const auto length = static_cast<std::uint64_t>(entry.partitionLength);
    // offset > diskBytes is tested before the subtraction, which would otherwise wrap around. With
    // 512-byte sectors, offset 1,048,576 and length 1,073,741,824 become first sector 2048 and
    // 2,097,152 sectors.
    if (offset % sectorBytes != 0 || length % sectorBytes != 0 || offset > diskBytes ||
        length > diskBytes - offset || offset / sectorBytes > kMaxEntrySectors ||
        length / sectorBytes > kMaxEntrySectors) {
        return std::nullopt;
    }
    return Slot{entry.bootIndicator, entry.partitionType,
                static_cast<std::uint32_t>(offset / sectorBytes),
                static_cast<std::uint32_t>(length / sectorBytes)};
}

// Ends are exclusive, so neighbours may touch: a slot at 2048 with 2048 sectors ends at 4096, and
// another may start there. The ends are 64-bit so that a slot near the 32-bit limit does not wrap.
bool Overlap(const Slot& a, const Slot& b) {
    const std::uint64_t aEnd = std::uint64_t{a.firstSector} + a.sectors;
    const std::uint64_t bEnd = std::uint64_t{b.firstSector} + b.sectors;
    return a.used() && b.used() && a.firstSector < bEnd && b.firstSector < aEnd;
}

bool AnyOverlap(const std::array<Slot, kEntryCount>& slots) {
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        for (std::size_t j = i + 1; j < kEntryCount; ++j) {
            if (Overlap(slots[i], slots[j])) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Sector 2048 lies in cylinder 0; 2048 / 63 gives head 32, and the remainder 32 becomes sector 33
// because CHS sectors count from 1. The sector needs six bits, which leaves the top two for the
// cylinder: 300 puts 0x40 there and 0x2C in the last byte. From sector 16,450,560 (1024 x 255 x
// 63) on, the fixed marker is returned.
std::array<std::uint8_t, 3> ChsOf(std::uint64_t sector) {
    const std::uint64_t cylinder = sector / (kHeads * kSectorsPerTrack);
    if (cylinder >= kChsCylinders) {
        return kBeyondChs;
    }
    const auto head = static_cast<std::uint8_t>(sector / kSectorsPerTrack % kHeads);
    const auto inTrack = static_cast<std::uint8_t>(sector % kSectorsPerTrack + 1);
    return {head, static_cast<std::uint8_t>(inTrack | (cylinder >> 8) << 6),
            static_cast<std::uint8_t>(cylinder)};
}

platform::DriveLayout DecodeLayout(ConstSector sector, std::uint32_t sectorBytes) {
    platform::DriveLayout layout;
    if (!HasBootSignature(sector)) {
        return layout;  // a raw disk: no table, no entries
    }
    layout.signature = base::GetLe32(sector.data() + kSignatureAt);
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        // Unused slots are added too, so a position in the list equals the slot index, which
        // WriteLayout relies on.
        layout.partitions.push_back(EntryOf(ReadSlot(sector, i), i, sectorBytes));
    }
    return layout;
}

void WriteEmptyTable(Sector sector, std::uint32_t signature) {
    std::fill(sector.begin() + kBootCodeBytes, sector.end(), 0);
    base::PutLe32(sector.data() + kSignatureAt, signature);
    WriteBootSignature(sector);
}

bool WriteLayout(Sector sector, const platform::DriveLayout& layout, std::uint32_t sectorBytes,
                 std::uint64_t diskBytes) {
    if (layout.partitions.size() > kEntryCount || sectorBytes == 0) {
        return false;
    }
    // Without 55 AA the bytes hold no table, so no entry of it is kept.
    const bool hadTable = HasBootSignature(sector);
    std::array<Slot, kEntryCount> slots;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        slots[i] = hadTable ? ReadSlot(sector, i) : Slot{};
    }
    // Entries are matched to slots by position, not by partitionNumber. One without
    // rewritePartition keeps the slot read from the sector, and that slot still takes part in the
    // overlap check.
    for (std::size_t i = 0; i < layout.partitions.size(); ++i) {
        const auto& entry = layout.partitions[i];
        const auto slot = entry.rewritePartition ? SlotOf(entry, sectorBytes, diskBytes) : slots[i];
        if (!slot) {
            return false;
        }
        slots[i] = *slot;
    }
    if (AnyOverlap(slots)) {
        return false;
    }
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const bool rewritten =
            i < layout.partitions.size() && layout.partitions[i].rewritePartition;
        // Kept entries are skipped rather than written back from their Slot, which would recompute
        // their CHS bytes and reduce the status byte to active or not.
        if (rewritten || !hadTable) {
            WriteSlot(sector, i, slots[i]);
        }
    }
    base::PutLe32(sector.data() + kSignatureAt, layout.signature);
    WriteBootSignature(sector);
    return true;
}

// The index counts from 0, one less than the partitionNumber that EntryOf reports.
std::optional<std::size_t> EntryStartingAt(ConstSector sector, std::uint64_t offset,
                                           std::uint32_t sectorBytes) {
    if (!HasBootSignature(sector)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const Slot slot = ReadSlot(sector, i);
        if (slot.used() && std::uint64_t{slot.firstSector} * sectorBytes == offset) {
            return i;
        }
    }
    return std::nullopt;
}

// index must be below kEntryCount, as one from EntryStartingAt is. Type 0 makes the slot read as
// unused although its other bytes remain.
void SetEntryType(Sector sector, std::size_t index, std::uint8_t type) {
    sector[EntryAt(index) + kTypeAt] = type;
}

}  // namespace linuxbackend::mbr
