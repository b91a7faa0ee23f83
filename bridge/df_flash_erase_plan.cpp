// The erase sizes by flash type and the erase planning of a chunked write.
#include <array>

#include "bridge/df_flash.h"

namespace bridge {
namespace {

constexpr std::uint32_t k4K = 4096;
constexpr std::uint32_t k32K = 32768;
constexpr std::uint32_t k64K = 65536;

// Indexed by records::FlashType (0 to 13).
constexpr std::array<FlashEraseSizes, 14> kFlashTypeTables = {{
    {k32K, k4K},   // 0 no maker identified
    {k32K, k4K},   // 1 no maker identified
    {k32K, k4K},   // 2 no maker identified (the firmware reports none)
    {k32K, k4K},   // 3 PMC
    {k32K, k4K},   // 4 SST
    {k64K, k32K},  // 5 ST/MXIC
    {k64K, k32K},  // 6 ATMEL
    {k64K, k4K},   // 7 MXIC/KH
    {k64K, k4K},   // 8 WINBOND
    {k64K, k4K},   // 9 AMIC
    {k64K, k32K},  // 10 EON
    {k64K, k4K},   // 11 ESMT
    {k64K, k4K},   // 12 SANYO
    {k64K, k4K},   // 13 GIGADEVICE
}};
constexpr std::size_t kNoMakerRow = 0;

enum class EraseUnit { None, Sector, Block, Chip };

EraseUnit UnitOfMode(std::uint8_t mode) {
    switch (mode) {
        case 1:
        case 4:
            return EraseUnit::Sector;
        case 2:
        case 5:
            return EraseUnit::Block;
        case 3:
        case 6:
        case 7:
            return EraseUnit::Chip;
        default:
            return EraseUnit::None;
    }
}

}  // namespace

// VPOWERWINS (14) has no row of its own, nor has an unknown type (0xFF) or a
// flash-type byte beyond the table: they erase as a flash of no identified
// maker, the smallest units of the table.
FlashEraseSizes EraseSizesOf(records::FlashType flashType) {
    const std::size_t row = flashType < kFlashTypeTables.size() ? flashType : kNoMakerRow;
    return kFlashTypeTables[row];
}

std::uint8_t PlanEraseChunk(std::uint32_t address, std::uint32_t& chunk, std::uint8_t mode,
                            std::uint32_t& unitsErased, records::FlashType flashType) {
    const EraseUnit unit = UnitOfMode(mode);
    if (unit == EraseUnit::None) {
        return 0;
    }
    if (unit == EraseUnit::Chip) {
        return address == 0 ? mode : 0;
    }
    const FlashEraseSizes sizes = EraseSizesOf(flashType);
    const std::uint64_t size = unit == EraseUnit::Sector ? sizes.sector : sizes.block;
    std::uint8_t flags = 0;
    if (size * unitsErased <= address) {
        // The unit that holds address, also when a write starts past 0.
        unitsErased = static_cast<std::uint32_t>(address / size + 1);
        flags = mode;
    }
    const std::uint64_t unitEnd = size * unitsErased;
    if (std::uint64_t{address} + chunk >= unitEnd) {
        chunk = static_cast<std::uint32_t>(unitEnd - address);
    }
    return flags;
}

}  // namespace bridge
