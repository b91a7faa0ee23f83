#pragma once
// What shows that an emulated bridge runs its flash firmware rather than its
// internal code: the chip info block, the version its firmware info reports,
// the firmware flag registers and the signature block with the chip number,
// each where the bridge's family keeps it. A bridge built without firmware
// shows none of it and reports the version of its internal code.
#include <cstdint>

#include "platform/sim/world_spec.h"

namespace sim {

struct BridgeState;

// Byte 8 the stepping code 0xA0 + revision, byte 18 the sub-stepping, byte 19
// (chip types 19 and 20) 1 when the firmware is present.
ChipInfoBlock DefaultChipInfo(const BridgeSpec& spec);

// Bytes 6, 7 and 12-15 of a firmware info reply of a bridge without
// firmware, for the families whose internal code reports a version of its own.
void ApplyInternalCodeVersion(const BridgeSpec& spec,
                              std::array<std::uint8_t, kFirmwareInfoBytes>& info);

// Flag registers and signature blocks of a bridge with firmware (for chip
// types 21-25 the image it boots). The flash is left alone when the world
// gives it an image of its own.
void InstallFirmwareEvidence(BridgeState& state);

// What the bridge finds when it starts, at load and after each restart: the
// firmware its flash holds, and what that shows.
void BootFirmware(BridgeState& state);

}  // namespace sim
