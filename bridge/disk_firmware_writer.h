#pragma once
// Writing the firmware of chip types 7 and 8 to the reserved area at the end
// of the attached disk: the 64 KB image (the program's resource "QZT287FW"
// or the run's firmware file) and the configuration sector that carries the
// 128-byte configuration image. Each write is read back and compared. Every
// routine returns 1 or 0 and writes nothing when the area cannot be placed:
// an unknown disk size, or a pointer that would put the image or the sector
// away from the disk's last sectors or on LBA 0.
#include <cstddef>
#include <cstdint>
#include <span>

#include "records/chip_type.h"

namespace bridge {

inline constexpr const char* kEmbeddedFirmwareType = "FW";
inline constexpr const char* kEmbeddedFirmwareName = "QZT287FW";

// Copies the resource "QZT287FW" from byte start (count bytes, 0 = all from
// start) into destination, never more than destination holds. Returns the
// resource's size; 0 when it is missing or empty (nothing is copied).
std::size_t LoadEmbeddedFirmware(std::span<std::uint8_t> destination, std::size_t start,
                                 std::size_t count);

// The image from the resource "QZT287FW"; 0 when it is missing, empty or
// larger than the 64 KB area.
int WriteEmbeddedFirmwareToDisk(const char* path, records::ChipType chipType);
// The image from the run's firmware file (its loaded bytes); 0 when it is
// empty or larger than the 64 KB area.
int WriteFileFirmwareToDisk(const char* path, records::ChipType chipType,
                            std::span<const std::uint8_t> firmware);

// Sets bit 5 of byte 124 of image (whatever the outcome), then writes and
// checks the configuration sector; length is the image's (128), at most 128.
int WriteConfigSectorToDisk(const char* path, std::uint8_t* image, std::size_t length,
                            records::ChipType chipType);

}  // namespace bridge
