#pragma once
// Whether a firmware file was built for the connected bridges: the chip
// number in its signature block against the reference chip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/chip_type.h"

namespace bridge {

inline constexpr std::size_t kSignatureBlockBytes = 10;
inline constexpr std::uint8_t kSignatureBytes[4] = {0x55, 0xAA, 0xAA, 0x55};
inline constexpr std::uint32_t kAlternateSignatureOffset = 0x1000;
inline constexpr std::string_view kOpenFirmwareFileErrorText = "Open Firmware File Error!!";
inline constexpr std::string_view kOpenFirmwareFileErrorCaption = "Error";

// The chip-number text of a signature block, as the chip type reads it.
std::string SignatureChipNumber(const std::uint8_t* block, records::ChipType chipType);

// Whether the chip-number text suits the chip of the reference (type in the
// low byte, revision in the high byte).
bool ChipNumberAccepted(std::string_view text, std::uint16_t reference);

// 1 when the file suits the chip, else 0. A file that cannot be opened shows
// "Open Firmware File Error!!"; one too short to hold the signature block at
// its chip type's offset is refused silently.
int CheckFirmwareFile(const char* fileName, std::uint16_t reference);

}  // namespace bridge
