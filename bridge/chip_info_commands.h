#pragma once
// What a bridge says about its own chip: the firmware info reply (E0 F4 E7),
// the chip revision text (FF 04 30 08) and the chip info block (FF 04 A0),
// with the small tests built on them. The device commands return 1 or 0;
// the decoders take reply bytes only, so that canned or fuzzed replies go
// through the same code as live ones.
#include <cstdint>
#include <span>
#include <string>

#include "records/chip_type.h"
#include "records/firmware_info.h"

namespace bridge {

inline constexpr std::uint32_t kRevisionReplyBytes = 40;
inline constexpr std::size_t kRevisionTextChars = 8;

// The chip info block comes in two lengths; the station reads these bytes.
inline constexpr std::uint8_t kChipInfoShortBytes = 20;
inline constexpr std::uint8_t kChipInfoLongBytes = 32;
inline constexpr std::size_t kChipInfoStepping = 8;
inline constexpr std::size_t kChipInfoSubStepping = 18;
inline constexpr std::size_t kChipInfoFirmwarePresent = 19;  // chip types 19 and 20

// Stepping codes with a meaning of their own.
inline constexpr std::uint8_t kSteppingBase = 0xA0;
inline constexpr std::uint8_t kSteppingCodeAB = 0xAB;
inline constexpr std::uint8_t kSubSteppingD2 = 0xD2;  // one stepping of chip type 8

// Device commands (12-byte CDBs, data in).
[[nodiscard]] int ReadFirmwareInfo(const char* path, std::uint8_t* buffer, std::uint32_t length,
                                   std::uint32_t* transferred);
[[nodiscard]] int ReadChipRevisionString(const char* path, std::uint8_t* buffer,
                                         std::uint32_t length);
[[nodiscard]] int ReadChipInfoBlock(const char* path, std::uint8_t* buffer, std::uint8_t length);
// Byte 8 of the block read into buffer; 0 when the command fails or the
// block is too short to hold it.
std::uint8_t ReadChipInfoByte8(const char* path, std::uint8_t* buffer, std::uint8_t length);
// The stepping of the 20-byte block; 0 when the command fails.
[[nodiscard]] int ReadChipStepping(const char* path);
// 1 only for chip type 8 whose block has stepping 0xAB and sub-stepping 0xD2;
// other chip types get 0 without a command.
[[nodiscard]] int IsQZT287SteppingD2(const char* path, records::ChipType chipType);
// 1 when the firmware info reads and its bytes 6 and 7 are 2 and 0.
[[nodiscard]] int IsFirmwareInfoVersion2(const char* path);

// Firmware info into a record; the buffer is zeroed first.
[[nodiscard]] int ReadFirmwareInfoRecord(const char* path, records::FirmwareInfo& info,
                                         std::uint32_t* transferred = nullptr);
// The revision text, at most 8 characters; false when the command fails.
[[nodiscard]] bool ReadRevisionText(const char* path, std::string& text);

// Decoders.
[[nodiscard]] bool HasFirmwareInfoSignature(const records::FirmwareInfo& info);
// The first 8 bytes of a revision reply up to the first NUL.
std::string RevisionTextOf(std::span<const std::uint8_t> reply);
// The stepping of a chip info block: byte 8 - 0xA0 with the exceptions of
// the codes 0xC2, 0xC4 and 0xAB. Bytes missing from a short block read as 0.
[[nodiscard]] int SteppingOfChipInfo(std::span<const std::uint8_t> block);
std::uint8_t ChipInfoByte(std::span<const std::uint8_t> block, std::size_t index);

}  // namespace bridge
