#pragma once
// Which SPI flash a bridge carries: the identification queries, tried in a
// fixed order until one names the maker, and the flash type a port reports.
#include <cstdint>
#include <optional>
#include <span>

#include "records/chip_type.h"
#include "records/flash_type.h"

namespace bridge {

// The identification methods, in the order they are tried.
enum class FlashIdMethod : std::uint8_t {
    Jedec9F,        // raw query 0x9F, 4 reply bytes
    Query90,        // raw query 0x90, 4 reply bytes
    QueryAB,        // raw query 0xAB, 4 reply bytes
    Query15,        // raw query 0x15, 4 reply bytes
    Id15,           // FF 04 15 with opcode 0x15, no dummy bytes, 3 reply bytes
    IdABWithDummy,  // FF 04 15 with opcode 0xAB after three dummy bytes, 3 reply bytes
};

inline constexpr std::size_t kFlashIdReplyBytes = 4;

// What one method's reply says: the parameters of the flash it names, or
// nothing. Only the first bytes of a shorter reply are looked at.
std::optional<records::FlashParams> DecodeFlashId(FlashIdMethod method,
                                                  std::span<const std::uint8_t> reply);

// Starts from the default opcodes and tries each method. 1 when a method
// identified the flash; 0 with flashType 0xFF when none did, also when the
// bridge does not answer the JEDEC query at all.
[[nodiscard]] int ProbeFlashParams(const char* path, records::FlashParams* params);

// The flash type of a port: the firmware's own answer where it has one,
// identification otherwise; 0xFF when unknown.
records::FlashType GetFlashType(records::ChipType chipType, const char* path);

}  // namespace bridge
