/*
 * Works out where on an attached disk the bridge's configuration sector and firmware image belong.
 * GetDiskFirmwareLba gathers size, flag, sector length and signature with separate device commands
 * and yields a 32-bit pointer. Two plain functions turn that pointer and the sector count into
 * 64-bit LBAs, and their Checked forms let a result through only if Within accepts it. No state is
 * kept between calls, so the caller must pass a pointer, flag and count taken from the same disk.
 * A failed query shows up as 0 or a default, not as an error code.
 */
#include "bridge/disk_firmware_area.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "base/byte_order.h"
#include "bridge/chip_info_commands.h"
#include "bridge/drive_identity.h"
#include "bridge/scsi_transport.h"
#include "bridge/standard_commands.h"
#include "bridge/taskfile_commands.h"
#include "records/ata_task_file.h"
#include "records/bridge_device_record.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

using IdentifyData = std::array<std::uint8_t, records::kIdentifyDataBytes>;

// A1 08 0E 00 00 00 00 00 40 EC 00 00: PIO data-in, length from the sector
// count field, device 0x40.
constexpr std::uint8_t kIdentifyCdb[] = {
    0xA1, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, records::kAtaIdentifyDevice, 0x00, 0x00};

// Chip info block bytes the disk firmware is recognised by.
constexpr std::uint8_t kChipInfoBytes = 18;
constexpr std::size_t kFirmwareOnDisk =
    16;  // the signature of DiskFirmwareSignature::ChipInfoByte16
constexpr std::size_t kChipInfoFlagByte = 17;

constexpr std::uint16_t kSignatureAddress = 0xC000;
constexpr std::uint8_t kSignatureBytes = 4;
constexpr std::uint8_t kSignature0 = 0x55;
constexpr std::uint8_t kSignature1 = 0xAA;

constexpr std::uint32_t kPointerSectors = 4;      // read at LBA C
constexpr std::size_t kPointerOffset = 151;       // big-endian, in the image marker
// On a disk of 0x100000 sectors this makes the pointer 0x100101, from which FirmwareImageLba gets
// 0x100000 with the flag set or clear. The image then starts at LBA C, just where the pointer is
// looked for.
constexpr std::uint32_t kUnsetPointerStep = 257;  // C.lo + 257 when the pointer reads 0
constexpr std::uint32_t kImageAlignMask = 0xFFFFFF00;
constexpr std::uint64_t kImageAlignMask64 = ~std::uint64_t{0xFF};
constexpr std::uint32_t kImageBelowPointer = 256;

std::uint32_t High(std::uint64_t value) {
    return static_cast<std::uint32_t>(value >> 32);
}

std::uint32_t Low(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}

// Byte index of the chip info block, read with byte 8 not 0.
int ChipInfoByteSet(const char* path, std::size_t index) {
    // The index must stay below 18. Only the exact value 1 counts as set, so 0xFF gives 0, and so
    // does a failed read.
    std::array<std::uint8_t, kChipInfoBytes> block{};
    return ReadChipInfoByte8(path, block.data(), kChipInfoBytes) != 0 && block[index] == 1 ? 1 : 0;
}

// From 2^32 sectors on, only the low half is returned and ConfigSectorLba puts the high half back:
// count 0x100001000 with flag 1 gives 0x1000, which becomes LBA 0x100001000 again.
std::uint32_t PointerWithoutSignature(std::uint64_t lastLba, std::uint64_t count, int flag) {
    const auto f = static_cast<std::uint32_t>(flag);
    return High(count) == 0 ? Low(lastLba) + f : Low(count) - 1 + f;
}

// The sectors [first, first + sectors) lie among the disk's last sectors (at
// most half the disk) or in the window past its end.
bool Within(std::uint64_t first, std::uint64_t sectors, std::uint64_t count) {
    // The half-disk limit keeps this subtraction from passing below 0 on a tiny disk: 1000 sectors
    // give low = 500. With 1,000,000 sectors low is 934,464, and a 128-sector image may start no
    // later than 1,065,408.
    const std::uint64_t low = count - std::min(kReservedWindowSectors, count / 2);
    const std::uint64_t end = count + kReservedWindowSectors;
    // Taking sectors off end, instead of adding them to first, keeps a huge first from wrapping
    // past 2^64 and passing the test.
    return first >= low && first >= 1 && first <= end - sectors;
}

}  // namespace

int IdentifyDeviceSat(const char* path, std::uint8_t* buffer512) {
    return SendScsiCommandIn(path, kIdentifyCdb, sizeof kIdentifyCdb, buffer512,
                             records::kIdentifyDataBytes);
}

std::uint64_t GetDiskSectorCount(const char* path) {
    IdentifyData data{};
    return IdentifyDeviceSat(path, data.data()) != 0 ? IdentifySectorCount(data.data()) : 0;
}

std::uint32_t GetLogicalSectorSize(const char* path) {
    IdentifyData data{};
    if (IdentifyDeviceSat(path, data.data()) == 0) {
        return kDefaultLogicalSectorBytes;
    }
    // A result of 0 means no long sector is declared. The upper limit is tested before the cast
    // because a 32-bit word count, once doubled, can need 33 bits.
    const std::uint64_t bytes = LongLogicalSectorBytes(data.data());
    return bytes == 0 || bytes > UINT32_MAX ? kDefaultLogicalSectorBytes
                                            : static_cast<std::uint32_t>(bytes);
}

int ReadChipInfoFlag(const char* path) {
    return ChipInfoByteSet(path, kChipInfoFlagByte);
}

int HasDiskFirmwareSignature(const char* path, records::ChipType chipType) {
    using records::DiskFirmwareSignature;
    if (records::ChipTraitsOf(chipType).diskFirmwareSignature ==
        DiskFirmwareSignature::ChipInfoByte16) {
        return ChipInfoByteSet(path, kFirmwareOnDisk);
    }
    std::array<std::uint8_t, kSignatureBytes> head{};
    return ReadBridgeMemory(path, head.data(), kSignatureAddress, kSignatureBytes) != 0 &&
                   head[0] == kSignature0 && head[1] == kSignature1
               ? 1
               : 0;
}

std::uint32_t GetDiskFirmwareLba(const char* path, records::ChipType chipType) {
    const std::uint64_t lastLba = GetLastLba64(path);
    const int flag = ReadChipInfoFlag(path);
    const std::uint64_t count = GetDiskSectorCount(path);
    const std::uint32_t sectorBytes = GetLogicalSectorSize(path);
    const std::uint32_t fallback = PointerWithoutSignature(lastLba, count, flag);
    // The sector length is tested before it sizes the buffer and the transfer below.
    if (HasDiskFirmwareSignature(path, chipType) == 0 || !IsUsableBlockLength(sectorBytes)) {
        return fallback;
    }
    std::vector<std::uint8_t> sectors(std::size_t{kPointerSectors} * sectorBytes);
    if (ReadSectorsDmaExt(path, sectors.data(), count, static_cast<std::uint32_t>(sectors.size()),
                          sectorBytes) == 0) {
        return fallback;
    }
    // PutMarker in the writer fills these same four bytes, so an image written at LBA C hands its
    // own pointer back here.
    const auto pointer = base::GetBe32(&sectors[kPointerOffset]);
    if (pointer != 0) {
        return pointer;
    }
    return High(count) == 0 ? Low(count) + kUnsetPointerStep : Low(count) & 0xFF;
}

std::uint64_t ConfigSectorLba(std::uint32_t pointer, std::uint64_t sectorCount) {
    return (std::uint64_t{High(sectorCount)} << 32) + pointer;
}

// Below 2^32 sectors the steps wrap in 32 bits, as the bridge computes them.
std::uint64_t FirmwareImageLba(std::uint32_t pointer, int chipInfoFlag, std::uint64_t sectorCount) {
    const std::uint32_t unsetFlag = chipInfoFlag == 0 ? 1 : 0;
    if (High(sectorCount) == 0) {
        // The subtraction of 1 matters for an aligned pointer: 0x100000 gives 0xFFF00 with the
        // flag set, but 0xFFE00 with it clear. A pointer below 256 wraps to just under 2^32, so
        // the result needs the window check before it is used for a write.
        return ((pointer - unsetFlag) & kImageAlignMask) - kImageBelowPointer;
    }
    const std::uint64_t pointer64 = ConfigSectorLba(pointer, sectorCount);
    return ((pointer64 - unsetFlag) & kImageAlignMask64) - kImageBelowPointer;
}

std::optional<std::uint64_t> CheckedConfigSectorLba(std::uint32_t pointer,
                                                    std::uint64_t sectorCount,
                                                    std::uint32_t sectorBytes) {
    // A failed IDENTIFY arrives here as sector count 0, which would otherwise be taken as a real
    // size.
    if (sectorCount == 0 || !IsUsableBlockLength(sectorBytes)) {
        return std::nullopt;
    }
    const std::uint64_t lba = ConfigSectorLba(pointer, sectorCount);
    return Within(lba, 1, sectorCount) ? std::optional(lba) : std::nullopt;
}

std::optional<std::uint64_t> CheckedFirmwareImageLba(std::uint32_t pointer, int chipInfoFlag,
                                                     std::uint64_t sectorCount,
                                                     std::uint32_t sectorBytes) {
    if (sectorCount == 0 || !IsUsableBlockLength(sectorBytes)) {
        return std::nullopt;
    }
    const std::uint64_t lba = FirmwareImageLba(pointer, chipInfoFlag, sectorCount);
    // The whole image has to fit the window, not just its first sector: 65536 bytes are 128
    // sectors of 512 bytes or 16 of 4096.
    return Within(lba, kDiskFirmwareBytes / sectorBytes, sectorCount) ? std::optional(lba)
                                                                      : std::nullopt;
}

}  // namespace bridge
