/*
 * Recognises a file system from the name text in a boot sector and reads the volume label for the
 * FAT types. ProbeFileSystem checks length and signature before the helpers read at fixed offsets.
 */
#include "platform/sim/file_system_probe.h"

#include <string_view>

namespace sim {
namespace {

constexpr std::size_t kBootSectorBytes = 512;
constexpr std::size_t kOemName = 3;         // 8 bytes: "NTFS    ", "EXFAT   "
constexpr std::size_t kFat32TypeName = 82;  // 8 bytes: "FAT32   "
constexpr std::size_t kFat32Label = 71;     // 11 bytes
constexpr std::size_t kFat16TypeName = 54;  // 8 bytes: "FAT16   ", "FAT12   "
constexpr std::size_t kFat16Label = 43;     // 11 bytes
constexpr std::size_t kLabelBytes = 11;
constexpr std::size_t kSignature = 510;  // 55 AA

// Does no bounds check; the caller's 512-byte minimum covers the furthest read, which ends at byte
// 90.
bool Holds(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, text.size()) == text;
}

std::string Label(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::string label(reinterpret_cast<const char*>(bytes.data()) + at, kLabelBytes);
    // Trimming first lets the padded field equal "NO NAME"; an all-blank label becomes empty.
    label.erase(label.find_last_not_of(' ') + 1);
    return label == "NO NAME" ? std::string{} : label;
}

}  // namespace

ProbedFileSystem ProbeFileSystem(std::span<const std::uint8_t> bootSector) {
    // The size test must stay first, since the next ones index bytes 510 and 511.
    if (bootSector.size() < kBootSectorBytes || bootSector[kSignature] != 0x55 ||
        bootSector[kSignature + 1] != 0xAA) {
        return {};
    }
    if (Holds(bootSector, kOemName, "NTFS    ")) {
        // The label is left empty here and for exFAT, as neither is looked up.
        return {"NTFS", ""};
    }
    if (Holds(bootSector, kOemName, "EXFAT   ")) {
        return {"exFAT", ""};
    }
    if (Holds(bootSector, kFat32TypeName, "FAT32   ")) {
        return {"FAT32", Label(bootSector, kFat32Label)};
    }
    if (Holds(bootSector, kFat16TypeName, "FAT16   ") ||
        Holds(bootSector, kFat16TypeName, "FAT12   ")) {
        return {"FAT", Label(bootSector, kFat16Label)};
    }
    return {};
}

}  // namespace sim
