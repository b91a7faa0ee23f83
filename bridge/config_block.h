#pragma once
// The 256-byte flash configuration block of chip types 19, 20 and 25: the
// port's 128-byte configuration image followed by a second half of drive
// options, texts and markers; and the routines that fill image and block
// from a chip default template, a firmware file's default block or the
// block read back from the bridge's flash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/eeprom_image.h"
#include "records/chip_type.h"

namespace bridge {

inline constexpr std::size_t kConfigBlockBytes = 256;
using ConfigBlock256 = std::array<std::uint8_t, kConfigBlockBytes>;

// Positions in the block.
namespace config_block {
inline constexpr std::size_t kManufacturerIndex = 6;
inline constexpr std::size_t kStringCClearFirst = 14;  // cleared before StringC is written
inline constexpr std::size_t kStringCClearEnd = 44;
inline constexpr std::size_t kStandbyOption = 45;  // 0 while a standby time is set
inline constexpr std::size_t kSecondHalf = 128;
inline constexpr std::size_t kManufacturerText = 200;
inline constexpr std::size_t kManufacturerTextBytes = 24;
// With Map to HDD String the manufacturer text is the drive identity: the
// INQUIRY vendor in its first 8 bytes, the product in the 16 after them.
inline constexpr std::size_t kHddVendorText = kManufacturerText;
inline constexpr std::size_t kHddVendorBytes = 8;
inline constexpr std::size_t kHddProductText = kHddVendorText + kHddVendorBytes;
inline constexpr std::size_t kHddProductBytes = 16;
static_assert(kHddVendorBytes + kHddProductBytes == kManufacturerTextBytes);
inline constexpr std::size_t kMarkerHd = 224;
inline constexpr std::size_t kDriveOptions = 231;
inline constexpr std::size_t kOddSectors = 232;  // 4 bytes, big-endian
inline constexpr std::size_t kMarkerBc = 240;
inline constexpr std::size_t kStandbyFlags = 242;
inline constexpr std::size_t kStandbySeconds = 244;  // 4 bytes, big-endian
inline constexpr std::size_t kMarkerQz = 254;
inline constexpr std::uint8_t kMultiSectorBit = 0x20;
inline constexpr std::uint8_t kOver2TbBit = 0x10;
inline constexpr std::uint8_t kOddSizeBit = 0x04;
inline constexpr std::uint8_t kStandbyEnabledBit = 0x08;
}  // namespace config_block

// 1 when the firmware holds the chip type's default block (bytes 126-127
// of it "QZ") whole; a file too short for the whole block has none.
bool HasSignedDefaultBlock(records::ChipType chipType, std::span<const std::uint8_t> firmware);

// Chip types 13, 19, 20 and 25 (others: nothing happens). Fixed template
// positions of the image from the firmware's signed default block when
// useFirmware is set and the firmware holds one, else from the template;
// for the 256-byte chips the block is rebuilt from the image and the
// firmware's second half or the "HD", "BC", "QZ" markers. Returns 1.
int BuildDefaultEepromImage(records::ChipType chipType, EepromBytes image, ConfigBlock256& block,
                            int useFirmware, std::span<const std::uint8_t> firmware);

// Chip type 20 only (ConfigBlockReadBack::FlashC000), from the 64 KB flash content read from
// address 0: the fixed template positions from flash 0xC000, the block's second half from 0xC080.
// Returns 1; 0 (nothing changed) when the content is too short.
int BuildConfigBlockC000(records::ChipType chipType, EepromBytes image, ConfigBlock256& block,
                         std::span<const std::uint8_t> flash);

// Chip type 25 only (ConfigBlockReadBack::FlashD000), from the 512 bytes read from flash 0xD000.
// Returns 1; 0 (nothing changed) when fewer than 256 bytes are given.
int BuildConfigBlock0000(records::ChipType chipType, EepromBytes image, ConfigBlock256& block,
                         std::span<const std::uint8_t> read);

}  // namespace bridge
