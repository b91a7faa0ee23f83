#pragma once
// The firmware download of chip types 21 to 24 through the device buffers:
// a 256 KB Image256K in 4 KiB pieces with deferred activation, after a
// manufacturing loader and with a 4 KiB configuration block when the bridge
// runs its ROM code; the read-backs of its buffers and the verified update.
// Every routine returns 1 or 0 and writes nothing outside the buffers it is
// given.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/firmware_image_blocks.h"

namespace bridge {

inline constexpr std::size_t kDownloadConfigBlockBytes = 4096;
// Where the download buffer of the ROM path carries the configuration block,
// and where that buffer (so every count from the ROM state) ends.
inline constexpr std::uint32_t kDownloadConfigBlockOffset = 0x45000;
inline constexpr std::uint32_t kRomDownloadBytes = 0x46000;
inline constexpr std::uint32_t kRomStateCapacity = 0x10000;
inline constexpr std::uint32_t kWbPieceBytes = 4096;
inline constexpr std::uint32_t kWbLoaderSettleMs = 100;
// selector: 1 sends (and compares with) the work image, else the firmware image.
inline constexpr int kSelectWorkImage = 1;

// romFlag: the caller expects the ROM state; buffer 0 must show it (and a
// running boundary of 0x0C without it). Inputs that cannot be sent (no
// image, size 0, a configuration block of another size in the ROM path) are
// refused before any command.
[[nodiscard]] int DownloadFirmwareWb(const char* path, std::uint32_t start, std::uint32_t size,
                                     int romFlag, int selector,
                                     std::span<const std::uint8_t> workImage,
                                     std::span<const std::uint8_t> configBlock,
                                     std::span<const std::uint8_t> firmwareImage);
// Buffer 0, the smaller of its capacity and length.
[[nodiscard]] int ReadBackFirmwareWb(const char* path, std::uint32_t start,
                                     std::uint8_t* destination, std::uint32_t length);
// Up to 3 tries of download, read-back of size bytes and compare (ROM flag:
// size bytes; else bank 1 only), the bank headers left out.
[[nodiscard]] int UpdateFirmwareWbVerified(const char* path, std::uint32_t start,
                                           std::uint32_t size, int romFlag, int selector,
                                           std::span<const std::uint8_t> workImage,
                                           std::span<const std::uint8_t> configBlock,
                                           std::span<const std::uint8_t> firmwareImage);
// Buffer 1, the smaller of its capacity and length.
[[nodiscard]] int ReadBackBank1(const char* path, std::uint32_t start, std::uint8_t* destination,
                                std::uint32_t length);
// Both buffers, at most a bank each: buffer 0 into bank 1 and buffer 1 into
// bank 2 when cloneMarked is set, the other way round otherwise.
[[nodiscard]] int ReadBackDualBank(const char* path, std::uint32_t start, std::uint8_t* destination,
                                   std::uint32_t length, int cloneMarked);

// An ordinary product holds the same bank twice: after only bank 1 was read
// back, this gives bank 2 its copy before the image is stamped and sent.
void MirrorBank1(Image256K image);

}  // namespace bridge
