#pragma once
// What a volume's superblock says of itself, read with libblkid: the file
// system by the name the station knows it, the label and the serial number.
#include <optional>
#include <string>

#include "platform/volumes.h"  // VolumeInformation

namespace linuxbackend {

struct ProbedVolume {
    std::string type;  // libblkid's TYPE: "vfat", "exfat", "ntfs", "iso9660", ...
    platform::VolumeInformation information;
};

// nullopt when the node cannot be read or holds no file system.
std::optional<ProbedVolume> ProbeVolume(const std::string& node);

// The station's name of a libblkid TYPE and VERSION: "NTFS", "FAT32", "FAT"
// (FAT12 and FAT16), "exFAT", "CDFS", "UDF"; any other type as it is.
std::string StationFileSystemName(const std::string& type, const std::string& version);

// The serial number of a UUID: "ABCD-1234" -> 0xABCD1234; the 16 hex digits
// of an NTFS serial -> its low 32 bits; 0 when it is not hex.
std::uint32_t SerialOfUuid(const std::string& uuid);

}  // namespace linuxbackend
