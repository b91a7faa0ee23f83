/*
 * Reads a volume's superblock through libblkid and turns the tags found there into the station's
 * terms. ProbeVolume opens the node, asks for four tags, runs the probe and only then looks the
 * values up. The TYPE and VERSION tags select the station's name, which in turn decides the flags,
 * while the UUID is reduced to a 32-bit serial number. No state outlives a call.
 */
#include "platform/linux/volume_probe.h"

#include <blkid.h>

#include <charconv>
#include <memory>

namespace linuxbackend {
namespace {

constexpr std::uint32_t kMaxComponentLength = 255;
constexpr std::uint32_t kCasePreservedUnicodeNames = 0x00000006;
// Sixteen hex digits fill the 64-bit value they are parsed into.
constexpr std::size_t kMaxSerialDigits = 16;

struct NameOfType {
    std::string_view type;
    std::string_view version;  // empty: any
    std::string_view name;
};
// The first match wins, so the FAT32 row must stay above the vfat row that takes any version:
// "vfat" with "FAT16" fails the former and becomes "FAT".
constexpr NameOfType kNames[] = {
    {"ntfs", "", "NTFS"},   {"vfat", "FAT32", "FAT32"}, {"vfat", "", "FAT"},
    {"exfat", "", "exFAT"}, {"iso9660", "", "CDFS"},    {"udf", "", "UDF"},
};

// The file systems the station writes to keep case and Unicode names.
constexpr std::string_view kWritable[] = {"NTFS", "FAT32", "FAT", "exFAT"};

struct ProbeDeleter {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};
using Probe = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter>;

// The text belongs to the probe, so it is copied out before the probe is freed. A missing tag
// gives an empty string.
std::string Value(blkid_probe probe, const char* name) {
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe, name, &value, nullptr) != 0 || value == nullptr) {
        return {};
    }
    return value;
}

// Expects the station's name, not libblkid's type: "NTFS" matches, "ntfs" would give 0.
std::uint32_t FlagsOf(const std::string& name) {
    for (const auto writable : kWritable) {
        if (writable == name) {
            return kCasePreservedUnicodeNames;
        }
    }
    return 0;
}

}  // namespace

std::string StationFileSystemName(const std::string& type, const std::string& version) {
    for (const auto& entry : kNames) {
        if (entry.type == type && (entry.version.empty() || entry.version == version)) {
            return std::string(entry.name);
        }
    }
    return type;
}

std::uint32_t SerialOfUuid(const std::string& uuid) {
    std::string digits;
    for (const char c : uuid) {
        if (c != '-') {
            digits += c;
        }
    }
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops quietly at the first character that is not hex, hence the check on end.
    // "0123456789ABCDEF" passes and keeps 0x89ABCDEF; a UUID of 32 digits is too long and gives 0.
    if (digits.empty() || digits.size() > kMaxSerialDigits || error != std::errc{} ||
        end != digits.data() + digits.size()) {
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<ProbedVolume> ProbeVolume(const std::string& node) {
    const Probe probe(blkid_new_probe_from_filename(node.c_str()));
    if (!probe) {
        return std::nullopt;
    }
    blkid_probe_enable_superblocks(probe.get(), 1);
    // Set before the probe runs, as it gathers only what is asked for. Without VERSION a FAT32
    // volume would be named "FAT".
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE |
                                                       BLKID_SUBLKS_UUID | BLKID_SUBLKS_VERSION);
    if (blkid_do_safeprobe(probe.get()) != 0) {
        return std::nullopt;  // nothing found (1), or an ambivalent or failed probe
    }
    ProbedVolume volume;
    volume.type = Value(probe.get(), "TYPE");
    if (volume.type.empty()) {
        return std::nullopt;
    }
    auto& information = volume.information;
    information.fileSystemName = StationFileSystemName(volume.type, Value(probe.get(), "VERSION"));
    information.label = Value(probe.get(), "LABEL");
    information.serialNumber = SerialOfUuid(Value(probe.get(), "UUID"));
    information.maxComponentLength = kMaxComponentLength;
    information.fileSystemFlags = FlagsOf(information.fileSystemName);
    return volume;
}

}  // namespace linuxbackend
