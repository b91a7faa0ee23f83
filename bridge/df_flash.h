#pragma once
// The SPI flash of the chips that keep firmware and configuration together
// (chip types 11-13, 19, 20), reached through the task-file flash block
// commands at a 24-bit address: chunked reads, chunked writes whose erases
// are planned per flash type, and programming from address 0 with a
// read-back comparison and three tries.
#include <cstdint>

#include "records/flash_type.h"

namespace bridge {

inline constexpr std::uint32_t kDfTransferLimit = 8192;  // one DF flash command

// The erase modes of the write's flag byte (1-3; 4-7 erase as their lower
// counterparts, 3, 6 and 7 the whole chip) and the first-write mark that
// MXIC/KH parts take on the chunk at address 0.
inline constexpr std::uint8_t kDfEraseFirstWriteMark = 0x80;

// What one sector and one block erase clear on a flash of that type.
struct FlashEraseSizes {
    std::uint32_t block;
    std::uint32_t sector;
};

// By records::FlashType; types outside the table get the row of "no maker identified".
FlashEraseSizes EraseSizesOf(records::FlashType flashType);

// Reads length bytes from address in commands of at most kDfTransferLimit
// bytes, waiting for the flash before each. 0 for length 0 or at the first
// failed command; out then holds zeros from the failed piece on.
[[nodiscard]] int ReadFlashDf(const char* path, std::uint32_t address, std::uint8_t* out,
                              std::uint32_t length);
// Writes length bytes of image to start in commands of at most
// kDfTransferLimit bytes (4096 for the one at address 0), each with the erase
// flags PlanEraseChunk gives for mode. 0 for length 0 or at the first failed
// command.
[[nodiscard]] int WriteFlashDf(const char* path, std::uint32_t start, const std::uint8_t* image,
                               std::uint32_t length, std::uint8_t mode,
                               records::FlashType flashType);
// The erase flags of the chunk at address, for a write that runs upward:
// modes 1/4 erase a sector, 2/5 a block, each time the chunk begins past the
// units already erased (unitsErased counts the units from 0 to the end of the
// last one erased), and clip the chunk at the end of that unit; modes 3, 6
// and 7 erase the whole chip at address 0 only; 0 and modes above 7 erase
// nothing.
std::uint8_t PlanEraseChunk(std::uint32_t address, std::uint32_t& chunk, std::uint8_t mode,
                            std::uint32_t& unitsErased, records::FlashType flashType);
// Programs length bytes of image from address 0 and reads them back; up to
// three tries (block erase, whole chip, sector erase; AMIC parts whole chip
// twice), the first equal read-back gives 1. probeFlashType: identify the
// flash when the firmware names none.
[[nodiscard]] int ProgramFlashVerified(const char* path, const std::uint8_t* image,
                                       std::uint32_t length, int probeFlashType);
[[nodiscard]] int IsBlankBuffer(const std::uint8_t* buffer,
                                std::uint32_t length);  // all 0x00 or 0xFF

}  // namespace bridge
