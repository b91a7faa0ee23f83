/*
 * Reads a volume's boot sector through the caller's callback and derives the file system name,
 * serial number and label from it. The probe of the boot sector gives the name, which in turn
 * selects where the serial number lies. FAT32 takes one more read: the first cluster of the root
 * directory is located from boot sector fields and searched for a label entry, which replaces the
 * probed label. A failed boot read yields an empty result, a failed root read just an empty label.
 */
#include "platform/sim/volume_remount.h"

#include <algorithm>
#include <vector>

#include "base/byte_order.h"
#include "platform/sim/file_system_probe.h"

namespace sim {
namespace {

constexpr std::size_t kBootSectorBytes = 512;
constexpr std::size_t kEntryBytes = 32;
constexpr std::size_t kNameBytes = 11;
constexpr std::size_t kAttributeAt = 11;
constexpr std::uint8_t kAttributeVolumeLabel = 0x08;
constexpr std::uint8_t kAttributeLongName = 0x0F;
constexpr std::uint8_t kEndOfDirectory = 0x00;
constexpr std::uint8_t kDeletedEntry = 0xE5;

struct SerialPlace {
    std::string_view fileSystem;
    std::size_t at;
};
constexpr SerialPlace kSerials[] = {{"NTFS", 0x48}, {"exFAT", 100}, {"FAT32", 67}, {"FAT", 39}};

std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
    return static_cast<std::uint32_t>(base::GetLe(bytes.data() + at, count));
}

// The furthest read ends at byte 104, within the 512 or more that the caller provides; an unlisted
// name gives 0.
std::uint32_t SerialOf(const std::string& fileSystem, std::span<const std::uint8_t> boot) {
    for (const auto& place : kSerials) {
        if (place.fileSystem == fileSystem) {
            return Le(boot, place.at, 4);
        }
    }
    return 0;
}

std::string LabelOfEntries(std::span<const std::uint8_t> directory) {
    for (std::size_t at = 0; at + kEntryBytes <= directory.size(); at += kEntryBytes) {
        const std::uint8_t first = directory[at];
        const std::uint8_t attribute = directory[at + kAttributeAt];
        if (first == kEndOfDirectory) {
            break;
        }
        // A long-name entry, 0x0F, also has the label bit 0x08 set, so the bit test alone would
        // take it for a label.
        if (first != kDeletedEntry && attribute != kAttributeLongName &&
            (attribute & kAttributeVolumeLabel) != 0) {
            std::string label(reinterpret_cast<const char*>(directory.data() + at), kNameBytes);
            // For a name of blanks the search gives npos, which plus 1 is 0, and the whole label
            // is erased.
            label.erase(label.find_last_not_of(' ') + 1);
            return label;
        }
    }
    return {};
}

// The label entry in the root directory's first cluster; "" when there is none.
std::string Fat32RootLabel(const VolumeReader& read, std::span<const std::uint8_t> boot) {
    const std::uint32_t bytesPerSector = Le(boot, 11, 2);
    const std::uint32_t sectorsPerCluster = boot[13];
    // Clusters count from 2. With 32 reserved sectors, 2 tables of 1000 sectors and root cluster 2
    // this is sector 2032; a root cluster below 2 is raised to 2 so that the subtraction cannot
    // wrap.
    const std::uint64_t rootSector =
        Le(boot, 14, 2) + std::uint64_t{boot[16]} * Le(boot, 36, 4) +
        std::uint64_t{std::max(Le(boot, 44, 4), 2u) - 2} * sectorsPerCluster;
    std::vector<std::uint8_t> cluster(std::size_t{sectorsPerCluster} * bytesPerSector);
    if (cluster.empty() || !read(rootSector * bytesPerSector, cluster)) {
        return {};
    }
    return LabelOfEntries(cluster);
}

}  // namespace

RemountedVolume ReadVolumeAnew(const VolumeReader& read, std::uint32_t sectorSize) {
    std::vector<std::uint8_t> boot(std::max<std::size_t>(sectorSize, kBootSectorBytes));
    if (!read(0, boot)) {
        return {};
    }
    const ProbedFileSystem probed = ProbeFileSystem(boot);
    RemountedVolume volume{probed.name, probed.label, SerialOf(probed.name, boot)};
    if (probed.name == "FAT32") {
        volume.label = Fat32RootLabel(read, boot);
    }
    return volume;
}

}  // namespace sim
