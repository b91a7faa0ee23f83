// Drives the decoding of what a disk image holds: the partition table of
// sector 0 and the file-system signature of a partition's first sector. A
// decoded table written back and read again is the same table.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "platform/sim/file_system_probe.h"
#include "platform/sim/mbr_table.h"

namespace {

using fuzz::TrapUnless;

bool SameEntry(const sim::MbrEntry& a, const sim::MbrEntry& b) {
    if (!a.used() || !b.used()) {
        return a.used() == b.used();
    }
    return a.active == b.active && a.type == b.type && a.firstLba == b.firstLba &&
           a.sectors == b.sectors;
}

void CheckMbrRoundTrip(std::vector<std::uint8_t> sector, const platform::DiskGeometry& geometry) {
    const sim::MbrTable table = sim::DecodeMbr(sector);
    if (!table.valid) {
        return;
    }
    sim::EncodeMbr(table, geometry, sector);
    const sim::MbrTable again = sim::DecodeMbr(sector);
    TrapUnless(again.valid && again.signature == table.signature);
    for (std::size_t i = 0; i < sim::kMbrEntries; ++i) {
        TrapUnless(SameEntry(table.entries[i], again.entries[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    platform::DiskGeometry geometry;
    geometry.tracksPerCylinder = provider.ConsumeIntegral<std::uint32_t>();
    geometry.sectorsPerTrack = provider.ConsumeIntegral<std::uint32_t>();
    // Exactly the sector's bytes on the heap, so a read past them is caught;
    // sometimes fewer than a sector.
    std::vector<std::uint8_t> sector = provider.ConsumeBytes<std::uint8_t>(sim::kMbrBytes);
    if (provider.ConsumeBool()) {
        sector.resize(sim::kMbrBytes);
    }
    (void)sim::ProbeFileSystem(sector);
    CheckMbrRoundTrip(sector, geometry);
    return 0;
}
