/*
 * Converts between sector 0 of a disk and a table of four partition entries. Decoding trusts
 * nothing until the boot signature matches and ignores the CHS fields, taking positions from the
 * LBA fields alone. Encoding rebuilds the entries from scratch and derives CHS from the given
 * geometry, so CHS values found on a disk do not survive a decode and encode.
 */
#include "platform/sim/mbr_table.h"

#include <algorithm>

#include "base/byte_order.h"

namespace sim {
namespace {

constexpr std::size_t kSignatureOffset = 0x1B8;
constexpr std::size_t kTableOffset = 0x1BE;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kBootSignatureOffset = 0x1FE;

// Offsets inside one entry.
constexpr std::size_t kStatus = 0;
constexpr std::size_t kFirstChs = 1;
constexpr std::size_t kType = 4;
constexpr std::size_t kLastChs = 5;
constexpr std::size_t kFirstLba = 8;
constexpr std::size_t kSectors = 12;

constexpr std::uint8_t kActive = 0x80;
constexpr std::uint32_t kMaxChsCylinder = 1023;

constexpr std::uint8_t kVolumeTypes[] = {0x01, 0x04, 0x06, 0x07, 0x0B, 0x0C, 0x0E};

std::uint32_t Load32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return base::GetLe32(bytes.data() + at);
}

void Store32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    base::PutLe32(bytes.data() + at, value);
}

// Head, sector (with the cylinder's top bits) and cylinder of an LBA; past
// cylinder 1023 the fields say "use the LBA" (1023, last head, sector 63).
void StoreChs(std::span<std::uint8_t> bytes, std::size_t at, std::uint64_t lba,
              const platform::DiskGeometry& geometry) {
    // A geometry with zero heads or sectors counts as 1, which keeps the divisions below defined.
    const std::uint64_t heads = std::max<std::uint32_t>(geometry.tracksPerCylinder, 1);
    const std::uint64_t perTrack = std::max<std::uint32_t>(geometry.sectorsPerTrack, 1);
    // With 255 heads and 63 sectors per track, LBA 2048 gives cylinder 0, head 32 (2048 / 63) and
    // sector 33, as sectors count from 1.
    std::uint64_t cylinder = lba / (heads * perTrack);
    std::uint64_t head = (lba / perTrack) % heads;
    std::uint64_t sector = lba % perTrack + 1;
    // A geometry too large for the field widths takes the same marker, whatever the LBA.
    if (cylinder > kMaxChsCylinder || heads > 255 || perTrack > 63) {
        cylinder = kMaxChsCylinder;
        head = 254;
        sector = 63;
    }
    bytes[at] = static_cast<std::uint8_t>(head);
    // Bits 0-5 hold the sector and bits 6-7 the cylinder's bits 8-9: cylinder 1023 with sector 63
    // gives 0xFF here and 0xFF in the next byte.
    bytes[at + 1] = static_cast<std::uint8_t>(sector | ((cylinder >> 8) & 0x03) << 6);
    bytes[at + 2] = static_cast<std::uint8_t>(cylinder);
}

}  // namespace

MbrTable DecodeMbr(std::span<const std::uint8_t> sector0) {
    MbrTable table;
    // A short buffer comes back as an invalid, empty table, the same as a sector without 55 AA.
    if (sector0.size() < kMbrBytes) {
        return table;
    }
    table.valid =
        sector0[kBootSignatureOffset] == 0x55 && sector0[kBootSignatureOffset + 1] == 0xAA;
    if (!table.valid) {
        return table;
    }
    table.signature = Load32(sector0, kSignatureOffset);
    for (std::size_t i = 0; i < kMbrEntries; ++i) {
        const std::size_t at = kTableOffset + i * kEntryBytes;
        // Only exactly 0x80 counts as active; another nonzero status decodes as inactive.
        table.entries[i] = {sector0[at + kStatus] == kActive, sector0[at + kType],
                            Load32(sector0, at + kFirstLba), Load32(sector0, at + kSectors)};
    }
    return table;
}

void EncodeMbr(const MbrTable& table, const platform::DiskGeometry& geometry,
               std::span<std::uint8_t> sector0) {
    Store32(sector0, kSignatureOffset, table.signature);
    for (std::size_t i = 0; i < kMbrEntries; ++i) {
        const MbrEntry& entry = table.entries[i];
        const std::size_t at = kTableOffset + i * kEntryBytes;
        // Clearing before the used test wipes the old contents of slots that are now unused.
        std::fill_n(sector0.begin() + static_cast<std::ptrdiff_t>(at), kEntryBytes, 0);
        if (!entry.used()) {
            continue;
        }
        sector0[at + kStatus] = entry.active ? kActive : 0;
        StoreChs(sector0, at + kFirstChs, entry.firstLba, geometry);
        sector0[at + kType] = entry.type;
        // The end is inclusive: first 2048 with 100 sectors ends at 2147. Widening to 64 bits
        // keeps the sum from wrapping, and used() has ruled out zero sectors, so the subtraction
        // cannot underflow.
        StoreChs(sector0, at + kLastChs, std::uint64_t{entry.firstLba} + entry.sectors - 1,
                 geometry);
        Store32(sector0, at + kFirstLba, entry.firstLba);
        Store32(sector0, at + kSectors, entry.sectors);
    }
    sector0[kBootSignatureOffset] = 0x55;
    sector0[kBootSignatureOffset + 1] = 0xAA;
}

bool IsVolumeType(std::uint8_t type) {
    return std::find(std::begin(kVolumeTypes), std::end(kVolumeTypes), type) !=
           std::end(kVolumeTypes);
}

}  // namespace sim
