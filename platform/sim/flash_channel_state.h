#pragma once
// The flash channel's side of an emulated bridge: the raw SPI transaction
// in progress, the SPI flash's write-protection latches and SST sequence,
// what the firmware was told about its flash, and the parallel flash of the
// chips that have one. Lives in BridgeState; the bridge's lock guards it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sim/flash_channel_spec.h"
#include "platform/sim/flash_makers.h"
#include "platform/sim/parallel_flash.h"

namespace sim {

// A raw SPI transaction (FF 04 20 with byte 4 = 1) waiting for its data phase.
struct SpiTransaction {
    bool open = false;
    std::vector<std::uint8_t> head;  // opcode and the bytes after it
};

// What FF 04 24, 25 and 0F told the firmware.
struct FlashParametersTold {
    std::uint8_t chipErase = 0;
    std::uint8_t blockErase = 0;
    std::uint8_t program = 0;
    std::uint8_t sectorErase = 0;
    std::uint8_t flashType = 0;  // as the firmware counts: code - 2
    std::uint16_t option = 0;
    std::uint32_t parameterCommands = 0;    // FF 04 24
    std::uint32_t opcodeCommands = 0;       // FF 04 0F
    std::uint32_t plainOptionCommands = 0;  // FF 04 25 without parameters
};

struct FlashChannelState {
    const FlashMaker* maker = nullptr;  // nullptr: a part the maker table does not know
    std::uint8_t flashInfo = 0;
    SpiTransaction transaction;
    bool writeStatusEnabled = false;    // EWSR (0x50) allows one status write
    bool autoAddressIncrement = false;  // an SST AAI sequence is running
    std::uint32_t autoAddress = 0;
    FlashParametersTold told;
    std::uint32_t cdromModeSwitches = 0;
    std::uint32_t restarts = 0;
    std::unique_ptr<ParallelFlash> parallel;  // nullptr: the bridge has SPI flash
    bool parallelModeEntered = false;
    std::vector<std::uint8_t> parallelEraseSequence;

    // Forgets what a restart forgets: the transaction, latches and modes.
    void restart();
};

}  // namespace sim
