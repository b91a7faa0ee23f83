#pragma once
// The ATA commands a simulated drive carries out, whichever road they took
// to it (the task-file vendor command or SAT ATA PASS-THROUGH).
#include <cstdint>

#include "platform/sim/command_table.h"

namespace sim {

inline constexpr std::uint8_t kAtaDeviceSlaveBit = 0x10;
inline constexpr std::uint8_t kAtaIdentifyDevice = 0xEC;
inline constexpr std::uint8_t kAtaIdentifyPacketDevice = 0xA1;
inline constexpr std::uint8_t kAtaSmart = 0xB0;
inline constexpr std::uint8_t kAtaFlushCacheExt = 0xEA;
inline constexpr std::uint8_t kAtaFlushCache = 0xE7;
inline constexpr std::uint8_t kAtaReadDmaExt = 0x25;
inline constexpr std::uint8_t kAtaWriteDmaExt = 0x35;
inline constexpr std::uint8_t kSmartReturnStatus = 0xDA;
inline constexpr std::uint8_t kSmartGoodMid = 0x4F;
inline constexpr std::uint8_t kSmartGoodHigh = 0xC2;
inline constexpr std::uint8_t kSmartBadMid = 0xF4;
inline constexpr std::uint8_t kSmartBadHigh = 0x2C;

struct AtaRegisters {
    std::uint16_t features = 0;
    std::uint16_t sectorCount = 0;
    std::uint64_t lba = 0;
    std::uint8_t device = 0;
    std::uint8_t command = 0;
};

// An absent drive, or one that aborts the command, ends in CHECK CONDITION.
CommandReply RunAtaCommand(CommandContext& context, const AtaRegisters& registers);

// READ / WRITE DMA EXT on the drive's disk (ata_dma_commands.cpp).
CommandReply RunDmaExt(CommandContext& context, SimDrive& drive, const AtaRegisters& registers,
                       bool write);

}  // namespace sim
