#pragma once
// The bridge registers the station's register tests read, derived from the
// spec at power-on, and the one register that does not keep what is written.
//
//   0x5080  chip types 19-25: byte 0 the link state, 8 or more on USB 3.0
//   0x505E  older chips: bytes 1-2 are 00 01 on USB 3.0, 01 00 on USB 2.0
//   0xFDB0  byte 1 the firmware level
//   0x506A  bit 0 inverted on write when the bridge record says so
#include <cstdint>

#include "platform/sim/bridge_state.h"

namespace sim {

inline constexpr std::uint16_t kRegisterLinkNewer = 0x5080;
inline constexpr std::uint16_t kRegisterLinkOlder = 0x505E;
inline constexpr std::uint16_t kRegisterFirmwareLevel = 0xFDB0;
inline constexpr std::uint16_t kRegisterProbe = 0x506A;

bool Usb3LinkOf(const BridgeSpec& spec);
std::uint8_t FirmwareLevelOf(const BridgeSpec& spec);
// Writes the derived registers into memory (before the bridge record's own patches).
void ApplyRegisterDefaults(BridgeState& state);
// Stores one byte written by the host at address, as the register keeps it.
void WriteRegisterByte(BridgeState& state, std::uint16_t address, std::uint8_t value);

}  // namespace sim
