#pragma once
// Where a bridge that keeps its firmware on the attached disk (chip types 7
// and 8) finds it: the drive's size and sector size through SAT IDENTIFY, the
// chip info flag, the firmware signature, and the firmware pointer with the
// configuration sector and the 64 KB image it places near the disk's end.
#include <cstdint>
#include <optional>

#include "records/chip_type.h"

namespace bridge {

inline constexpr std::uint32_t kDiskFirmwareBytes = 65536;
inline constexpr std::uint32_t kDefaultLogicalSectorBytes = 512;

// SAT ATA PASS-THROUGH(12) IDENTIFY DEVICE, 512 bytes into buffer.
int IdentifyDeviceSat(const char* path, std::uint8_t* buffer512);
// 0 when IDENTIFY fails.
std::uint64_t GetDiskSectorCount(const char* path);
// From IDENTIFY word 106 and words 117-118; 512 when IDENTIFY fails.
std::uint32_t GetLogicalSectorSize(const char* path);
// F: 1 when the chip info block reads with byte 8 not 0 and byte 17 = 1.
int ReadChipInfoFlag(const char* path);
// Chip type 7: the chip info block with byte 8 not 0 and byte 16 = 1; any
// other: bridge memory at 0xC000 begins 55 AA.
int HasDiskFirmwareSignature(const char* path, records::ChipType chipType);
// The firmware pointer P.
std::uint32_t GetDiskFirmwareLba(const char* path, records::ChipType chipType);

// Where the pointer puts the configuration sector and the image on a disk
// of sectorCount sectors (F = chipInfoFlag), unchecked.
std::uint64_t ConfigSectorLba(std::uint32_t pointer, std::uint64_t sectorCount);
std::uint64_t FirmwareImageLba(std::uint32_t pointer, int chipInfoFlag, std::uint64_t sectorCount);

// Sectors from the disk's end, either way (below it at most half the disk),
// within which the bridge keeps its reserved area: a place beyond them comes
// from a wrong size or a stray pointer, and writing there would hit the
// operator's data.
inline constexpr std::uint64_t kReservedWindowSectors = 0x10000;

// The same, only when the size is known, the sector size usable and the
// sectors written lie within the window and off LBA 0 (the MBR).
std::optional<std::uint64_t> CheckedConfigSectorLba(std::uint32_t pointer,
                                                    std::uint64_t sectorCount,
                                                    std::uint32_t sectorBytes);
std::optional<std::uint64_t> CheckedFirmwareImageLba(std::uint32_t pointer, int chipInfoFlag,
                                                     std::uint64_t sectorCount,
                                                     std::uint32_t sectorBytes);

}  // namespace bridge
