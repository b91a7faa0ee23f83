#pragma once
// Standard SCSI and SAT commands the station builds itself: READ(10) and
// WRITE(10) on an open handle, READ CAPACITY(10) and (16), and ATA
// PASS-THROUGH for FLUSH CACHE EXT and the DMA sector transfers.
#include <cstdint>

#include "platform/device_io.h"

namespace bridge {

inline constexpr std::uint32_t kDefaultBlockLength = 512;
// What ReadBlockLengthByHandle gives for a reported length it refuses.
inline constexpr std::uint32_t kRefusedBlockLength = 0;
inline constexpr std::uint32_t kMinBlockLength = 512;
inline constexpr std::uint32_t kMaxBlockLength = 4096;
inline constexpr std::uint8_t kLastLbaReplyBytes = 16;

// A power of two from 512 to 4096: the only block and sector sizes the
// commands below divide by.
constexpr bool IsUsableBlockLength(std::uint32_t length) {
    return length >= kMinBlockLength && length <= kMaxBlockLength && (length & (length - 1)) == 0;
}

// Block count = byteCount / blockSize, the remainder dropped. A block size
// that is not usable is refused (0) without sending anything.
[[nodiscard]] int Read10ByHandle(platform::DeviceHandle handle, std::uint8_t* buffer,
                                 std::uint32_t lba, std::uint32_t byteCount,
                                 std::uint32_t blockSize);
[[nodiscard]] int Write10ByHandle(platform::DeviceHandle handle, const std::uint8_t* buffer,
                                  std::uint32_t lba, std::uint32_t byteCount,
                                  std::uint32_t blockSize);
// The drive's block length from READ CAPACITY(10); 512 when the command
// fails, kRefusedBlockLength when the drive reports a length that is not usable.
std::uint32_t ReadBlockLengthByHandle(platform::DeviceHandle handle);

[[nodiscard]] int ReadCapacity16(const char* path, std::uint8_t* buffer, std::uint8_t length);
// The last LBA from READ CAPACITY(16); 0 when the command fails.
std::uint64_t GetLastLba64(const char* path);

[[nodiscard]] int FlushCacheExt(const char* path);
// Sector count = byteCount / sectorSize, the remainder dropped; a sector size
// that is not usable is refused (0) without sending anything.
[[nodiscard]] int ReadSectorsDmaExt(const char* path, std::uint8_t* buffer, std::uint64_t lba,
                                    std::uint32_t byteCount, std::uint32_t sectorSize);
[[nodiscard]] int WriteSectorsDmaExt(const char* path, const std::uint8_t* buffer,
                                     std::uint64_t lba, std::uint32_t byteCount,
                                     std::uint32_t sectorSize);

}  // namespace bridge
