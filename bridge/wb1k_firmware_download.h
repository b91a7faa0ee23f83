#pragma once
// The firmware download of chip type 25 through the device buffers: a
// 0xC400-byte image in 1 KiB pieces (after the loader "QZR947_ROM0_MFG" when
// the bridge runs its ROM code), its read-backs, and the verified update
// with the 512-byte configuration area the bridge keeps in flash at 0xD000
// (the port's ConfigBlock256, then 256 bytes of the firmware file or of the
// flash itself). Every routine returns 1 or 0 and writes nothing outside the
// buffers it is given and that area.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/config_block.h"

namespace bridge {

inline constexpr std::uint32_t kWb1KImageBytes = 0xC400;
inline constexpr std::uint32_t kWb1KRomStateCapacity = 0xC400;
inline constexpr std::uint32_t kWb1KPieceBytes = 1024;
inline constexpr std::uint32_t kWb1KLoaderSettleMs = 2000;
inline constexpr std::uint32_t kWb1KEraseSettleMs = 500;
// The configuration area in flash, and where a firmware file carries its own.
inline constexpr std::uint32_t kWb1KConfigAreaAddress = 0xD000;
inline constexpr std::uint16_t kWb1KConfigAreaBytes = 512;
inline constexpr std::size_t kWb1KFileConfigAreaOffset = kWb1KImageBytes;
inline constexpr std::size_t kWb1KFileConfigAreaEnd =
    kWb1KFileConfigAreaOffset + kWb1KConfigAreaBytes;

// firmware: the run's firmware file; size bytes of it (ROM flag) or as many
// as the running buffer takes, never beyond the image's 0xC400 bytes.
[[nodiscard]] int DownloadFirmwareWb1K(const char* path, std::uint32_t start, std::uint32_t size,
                                       int romFlag, std::span<const std::uint8_t> firmware);
// Buffer 0, the smaller of its capacity and length.
[[nodiscard]] int ReadBackFirmwareWb1K(const char* path, std::uint32_t start,
                                       std::uint8_t* destination, std::uint32_t length);
// firmwareUpdate 1: up to 3 tries of download, read-back and compare (the
// header 0x200..0x3FF left out), then with configUpdate 1 the area from the
// file (which must reach 0xC600) under configBlock. Otherwise the area read
// from flash under configBlock; refused while the bridge runs its ROM code.
[[nodiscard]] int UpdateFirmwareWb1KVerified(const char* path, std::uint32_t start,
                                             std::uint32_t size, int romFlag,
                                             const ConfigBlock256& configBlock, int configUpdate,
                                             int firmwareUpdate,
                                             std::span<const std::uint8_t> firmware);
// Buffer 1, the smaller of its capacity and length.
[[nodiscard]] int ReadBackBank1_1K(const char* path, std::uint32_t start, std::uint8_t* destination,
                                   std::uint32_t length);

}  // namespace bridge
