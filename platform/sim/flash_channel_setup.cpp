/*
 * Sets up a bridge's flash channel from its spec at power-on, and drops its passing state at a
 * restart.
 */
#include "platform/sim/flash_channel_setup.h"

namespace sim {

bool HasParallelFlash(const BridgeSpec& spec) {
    return spec.flashChannel.parallelFlash.value_or(spec.chipType == 26 || spec.chipType == 31);
}

void SetUpFlashChannel(BridgeState& state) {
    auto& channel = state.flashChannel;
    const auto& spec = state.spec.flashChannel;
    channel.maker = FindFlashMaker(state.spec.flash.maker);
    // Needs the maker looked up above: the spec's value wins, then the maker's code, then 0 for an
    // unknown part.
    channel.flashInfo =
        spec.flashInfo.value_or(channel.maker != nullptr ? channel.maker->firmwareCode : 0);
    state.flash.setStatus(spec.status);
    if (HasParallelFlash(state.spec)) {
        channel.parallel = std::make_unique<ParallelFlash>(spec.parallelType);
        channel.parallel->load(ReadFlashImage(state.spec.flash, ParallelFlash::kBytes));
    }
}

void FlashChannelState::restart() {
    // The maker, the flash information, the parameters told and the parallel flash all outlast a
    // restart.
    transaction = {};
    writeStatusEnabled = false;
    autoAddressIncrement = false;
    parallelModeEntered = false;
    parallelEraseSequence.clear();
    ++restarts;
}

}  // namespace sim
