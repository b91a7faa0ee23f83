/*
 * Puts a firmware image or a configuration sector on the disk and judges success by comparing the
 * bytes read back with those sent. Both image writers fill a zeroed 64 KB buffer and share
 * WriteImage, which queries the disk, checks the place, stamps the pointer into the buffer and
 * hands it to WriteAndCompare. The configuration path starts from the same pointer but has its own
 * placement rule, sector layout and final flushes. In both paths the place is checked before the
 * first write.
 */
#include "bridge/disk_firmware_writer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/byte_order.h"
#include "bridge/disk_firmware_area.h"
#include "bridge/standard_commands.h"
#include "platform/platform.h"

namespace bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The marker inside the image: 55, the pointer big-endian, AA.
constexpr std::size_t kMarkerOffset = 150;
constexpr std::uint8_t kMarkerOpen = 0x55;
constexpr std::uint8_t kMarkerClose = 0xAA;

// The configuration sector: "QZ" filler and the image, twice, in its first
// 512 bytes; long sectors repeat those bytes at an offset of their own.
constexpr std::size_t kConfigImageBytes = 128;
constexpr std::size_t kFirstFiller = 0;
constexpr std::size_t kFirstImage = 128;
constexpr std::size_t kSecondHalf = 256;
constexpr std::size_t kConfigCoreBytes = 512;
constexpr char kFillerFirst = 'Q';
constexpr char kFillerSecond = 'Z';
struct CoreCopy {
    std::uint32_t sectorBytes;
    std::size_t offset;
};
// In both entries the repeat fills the last 512 bytes of the sector: 1024 - 512 = 512 and 4096 -
// 512 = 3584. Other sector lengths get no repeat and stay zero after the core.
constexpr CoreCopy kCoreCopies[] = {{1024, 512}, {4096, 3584}};

constexpr std::size_t kConfigOptionByte = 124;
constexpr std::uint8_t kConfigOnDisk = 0x20;
constexpr int kConfigFlushes = 3;

// Overwrites bytes 150 to 155 of the image, whatever the firmware had there. Pointer 0x00100101
// becomes 55 00 10 01 01 AA.
void PutMarker(Bytes& image, std::uint32_t pointer) {
    image[kMarkerOffset] = kMarkerOpen;
    base::PutBe32(&image[kMarkerOffset + 1], pointer);
    image[kMarkerOffset + 5] = kMarkerClose;
}

// Writes the image at lba and compares what reads back.
int WriteAndCompare(const char* path, const Bytes& data, std::uint64_t lba,
                    std::uint32_t sectorBytes) {
    const auto bytes = static_cast<std::uint32_t>(data.size());
    if (WriteSectorsDmaExt(path, data.data(), lba, bytes, sectorBytes) == 0) {
        return 0;
    }
    Bytes back(data.size());
    if (ReadSectorsDmaExt(path, back.data(), lba, bytes, sectorBytes) == 0) {
        return 0;
    }
    // The comparison covers the full 64 KB, including the zero padding behind a shorter firmware.
    return back == data ? 1 : 0;
}

// Places, marks and writes an image whose firmware bytes are already in it.
int WriteImage(const char* path, records::ChipType chipType, Bytes& image) {
    const std::uint32_t sectorBytes = GetLogicalSectorSize(path);
    const std::uint32_t pointer = GetDiskFirmwareLba(path, chipType);
    const std::uint64_t count = GetDiskSectorCount(path);
    const int flag = ReadChipInfoFlag(path);
    const auto lba = CheckedFirmwareImageLba(pointer, flag, count, sectorBytes);
    if (!lba) {
        return 0;
    }
    // The pointer stored must be the one that placed the image, since GetDiskFirmwareLba can read
    // it back from the disk later and derive the place from it again.
    PutMarker(image, pointer);
    return WriteAndCompare(path, image, *lba, sectorBytes);
}

// A source that fills part of the 64 KB area: never empty, never more.
bool FitsImage(std::size_t bytes) {
    return bytes > 0 && bytes <= kDiskFirmwareBytes;
}

// Needs a length of at most 128 and a sector of at least 512 bytes. For a 128-byte image the
// filler takes bytes 0-127 and 256-383, and the image takes 128-255 and 384-511.
Bytes BuildConfigSector(const std::uint8_t* image, std::size_t length, std::uint32_t sectorBytes) {
    Bytes sector(sectorBytes);
    for (std::size_t i = 0; i < length; i += 2) {
        for (std::size_t half : {kFirstFiller, kSecondHalf}) {
            sector[half + i] = kFillerFirst;
            sector[half + i + 1] = kFillerSecond;
        }
    }
    std::copy_n(image, length, sector.begin() + kFirstImage);
    std::copy_n(image, length, sector.begin() + kSecondHalf + kFirstImage);
    for (const CoreCopy& copy : kCoreCopies) {
        if (copy.sectorBytes == sectorBytes) {
            std::copy_n(sector.begin(), kConfigCoreBytes,
                        sector.begin() + static_cast<std::ptrdiff_t>(copy.offset));
        }
    }
    return sector;
}

void FlushThreeTimes(const char* path) {
    for (int i = 0; i < kConfigFlushes; ++i) {
        (void)FlushCacheExt(path);
    }
}

}  // namespace

std::size_t LoadEmbeddedFirmware(std::span<std::uint8_t> destination, std::size_t start,
                                 std::size_t count) {
    const auto resource =
        platform::current().system().resource(kEmbeddedFirmwareType, kEmbeddedFirmwareName);
    // The size comes back even when start lies past the end and nothing was copied, so the return
    // value is no measure of the bytes delivered.
    if (resource.empty() || start >= resource.size()) {
        return resource.size();
    }
    const std::size_t available = resource.size() - start;
    const std::size_t wanted = count == 0 ? available : std::min(count, available);
    std::copy_n(resource.begin() + static_cast<std::ptrdiff_t>(start),
                std::min(wanted, destination.size()), destination.begin());
    return resource.size();
}

int WriteEmbeddedFirmwareToDisk(const char* path, records::ChipType chipType) {
    Bytes image(kDiskFirmwareBytes);
    // An oversized resource is cut to the buffer here but still reports its full size. With 70,000
    // bytes FitsImage refuses it, so a truncated image is not written.
    const std::size_t size = LoadEmbeddedFirmware(image, 0, 0);
    return FitsImage(size) ? WriteImage(path, chipType, image) : 0;
}

int WriteFileFirmwareToDisk(const char* path, records::ChipType chipType,
                            std::span<const std::uint8_t> firmware) {
    if (!FitsImage(firmware.size())) {
        return 0;
    }
    Bytes image(kDiskFirmwareBytes);
    std::copy(firmware.begin(), firmware.end(), image.begin());
    return WriteImage(path, chipType, image);
}

int WriteConfigSectorToDisk(const char* path, std::uint8_t* image, std::size_t length,
                            records::ChipType chipType) {
    const std::uint32_t sectorBytes = GetLogicalSectorSize(path);
    const std::uint32_t pointer = GetDiskFirmwareLba(path, chipType);
    const std::uint64_t count = GetDiskSectorCount(path);
    // A shorter image has no byte 124 to mark. The bit is set before the sector is built so that
    // both copies of the image carry it.
    if (length > kConfigOptionByte) {
        image[kConfigOptionByte] |= kConfigOnDisk;
    }
    const auto lba = CheckedConfigSectorLba(pointer, count, sectorBytes);
    if (!lba || length > kConfigImageBytes) {
        return 0;
    }
    const Bytes sector = BuildConfigSector(image, length, sectorBytes);
    // The buffer starts zeroed while the sector of a 128-byte image starts with 'Q', 'Z', so a
    // read that delivers nothing fails the comparison. That is why the results of the two
    // transfers are not looked at.
    Bytes back(sectorBytes);
    (void)WriteSectorsDmaExt(path, sector.data(), *lba, sectorBytes, sectorBytes);
    (void)ReadSectorsDmaExt(path, back.data(), *lba, sectorBytes, sectorBytes);
    const int result = back == sector ? 1 : 0;
    // Runs after a mismatch too, and leaves the result already decided unchanged.
    FlushThreeTimes(path);
    return result;
}

}  // namespace bridge
