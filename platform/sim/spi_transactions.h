#pragma once
// Raw SPI transactions on a bridge's SPI flash, as the part itself would
// take them: write enable and disable, the SST status-write unlock (EWSR),
// the status write that clears or sets block protection, and the SST
// auto-address-increment program (AD). Opcodes the part does not know are
// ignored, as real parts ignore them; while an AAI sequence runs only AD,
// WRDI and RDSR reach the part.
#include <cstdint>
#include <span>

#include "platform/sim/bridge_state.h"

namespace sim {

inline constexpr std::uint8_t kSpiProtectBits = 0x1C;  // BP0-BP2

// One complete transaction: the opcode and every byte clocked in after it.
void RunSpiTransaction(BridgeState& state, std::uint64_t nowMs,
                       std::span<const std::uint8_t> bytes);
// The bytes the part clocks out after head (opcode and bytes already sent).
void ReadSpiOutput(const BridgeState& state, std::uint64_t nowMs,
                   std::span<const std::uint8_t> head, std::span<std::uint8_t> out);
bool SpiFlashProtected(const BridgeState& state, std::uint64_t nowMs);

}  // namespace sim
