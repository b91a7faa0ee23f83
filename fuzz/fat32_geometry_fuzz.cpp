// Drives the FAT32 layout computation over any partition size, sector size
// and cluster size. A layout that is not refused keeps the rules a FAT32
// volume must keep: the FAT has an entry for every cluster and the two
// reserved ones, the clusters fit behind the system area, and the counts
// stay within the format's limits.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "disk/fat32_geometry.h"
#include "fuzz/fuzz_checks.h"

namespace {

using fuzz::TrapUnless;

void CheckLayout(const disk::Fat32Geometry& geometry, std::uint64_t partitionBytes) {
    using namespace disk::fat32;
    const std::uint64_t fatBytes = std::uint64_t{geometry.fatSectors} * geometry.bytesPerSector;
    TrapUnless((std::uint64_t{geometry.clusterCount} + kReservedFatEntries) * kFatEntryBytes <=
               fatBytes);
    const std::uint64_t used = kReservedSectors + std::uint64_t{kFatCount} * geometry.fatSectors +
                               std::uint64_t{geometry.clusterCount} * geometry.sectorsPerCluster;
    TrapUnless(used <= geometry.totalSectors);
    TrapUnless(std::uint64_t{geometry.totalSectors} * geometry.bytesPerSector <= partitionBytes);
    TrapUnless(geometry.clusterCount >= 1 && geometry.clusterCount <= kMaxClusters);
    TrapUnless(geometry.sectorsPerCluster >= 1 &&
               geometry.sectorsPerCluster <= kMaxSectorsPerCluster &&
               (geometry.sectorsPerCluster & (geometry.sectorsPerCluster - 1)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto partitionBytes = provider.ConsumeIntegral<std::uint64_t>();
    // Mostly the sector and cluster sizes drives and operators use, sometimes any.
    const std::uint32_t bytesPerSector = provider.ConsumeBool()
                                             ? 512u << provider.ConsumeIntegralInRange(0, 3)
                                             : provider.ConsumeIntegral<std::uint32_t>();
    const std::uint32_t clusterBytes =
        provider.ConsumeBool() ? (512u << provider.ConsumeIntegralInRange(0, 8)) % (1u << 17)
                               : provider.ConsumeIntegral<std::uint32_t>();
    const auto plan = disk::PlanFat32(partitionBytes, bytesPerSector, clusterBytes);
    if (plan.refusal == disk::Fat32Refusal::None) {
        CheckLayout(plan.geometry, partitionBytes);
    }
    (void)disk::ChooseSectorsPerCluster(provider.ConsumeIntegral<std::int64_t>(), bytesPerSector);
    (void)disk::get_fat_size_sectors(provider.ConsumeIntegral<std::uint32_t>(),
                                     provider.ConsumeIntegral<std::uint32_t>(),
                                     provider.ConsumeIntegral<std::uint32_t>(),
                                     provider.ConsumeIntegral<std::uint32_t>(), bytesPerSector);
    return 0;
}
