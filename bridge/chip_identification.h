#pragma once
// Which chip a bridge is. The sources, in the order they are asked: the chip
// code in the INQUIRY data, then (when no code matches) the status word and
// the firmware info, and for some codes the chip revision text. Every source
// that fails falls through to the next; a bridge that none names is type 0.
#include <cstdint>
#include <span>
#include <string_view>

#include "records/chip_type.h"
#include "records/firmware_info.h"

namespace bridge {

inline constexpr std::uint8_t kInquiryBytes = 40;
inline constexpr std::size_t kInquiryChipCode = 36;
inline constexpr std::size_t kInquiryChipCodeChars = 4;

records::ChipType IdentifyChip(const char* path);
// The chip type in the low byte and its revision in the high byte.
std::uint16_t IdentifyChipAndRevision(const char* path);

// Decoders of reply bytes; each gives kChipNone for a reply it does not know.
// The chip code at bytes 36-39 of 40 INQUIRY bytes; a shorter reply names none.
records::ChipType ChipTypeOfInquiry(std::span<const std::uint8_t> inquiry);
// The chip number at bytes 8-10 of a firmware info reply with its signature.
records::ChipType ChipTypeOfFirmwareInfo(const records::FirmwareInfo& info);
// The oldest bridges, by bits 5-6 of the status word (little-endian).
records::ChipType ChipTypeOfStatusWord(std::uint16_t statusWord);
// A chip first classed 4 or 14, refined by its whole revision text.
records::ChipType RefineByRevisionText(records::ChipType chipType, std::string_view text);

struct ChipAndRevision {
    records::ChipType chipType = records::kChipNone;
    std::uint8_t revision = 0;
};

// The type and revision a revision text names by its first characters;
// false when it names none.
[[nodiscard]] bool DecodeRevisionText(std::string_view text, ChipAndRevision& decoded);

}  // namespace bridge
