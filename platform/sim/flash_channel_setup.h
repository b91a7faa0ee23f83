#pragma once
// Power-on state of a bridge's flash channel from its spec: which maker's
// part it carries, what the firmware reports for it, the status register,
// and the parallel flash of the chips that have one.
#include "platform/sim/bridge_state.h"

namespace sim {

// Chip types 26 and 31 unless the bridge record says otherwise.
bool HasParallelFlash(const BridgeSpec& spec);
void SetUpFlashChannel(BridgeState& state);

}  // namespace sim
