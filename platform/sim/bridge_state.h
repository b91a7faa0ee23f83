#pragma once
// The inside of one emulated bridge: what its command handlers read and
// change. Handlers run with the bridge's lock held; tests reach this state
// through SimBridge::inspect().
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sim/firmware_run_state.h"
#include "platform/sim/flash_channel_state.h"
#include "platform/sim/nor_flash.h"
#include "platform/sim/sim_drive.h"
#include "platform/sim/world_spec.h"

namespace sim {

inline constexpr std::size_t kBridgeMemoryBytes = 65536;

// Registers the simulation gives a meaning of its own.
inline constexpr std::uint16_t kRegisterDrivePresence = 0x720F;

// The power-condition mode page (0x1A) as the bridge keeps it: MODE SENSE(10)
// reads it, MODE SELECT(10) and the vendor command FF 04 A3 change it.
struct PowerCondition {
    bool standby = false;            // page byte 3, bit 0
    std::uint32_t standbyTimer = 0;  // page bytes 8..11, 100 ms units
};

struct BridgeState {
    BridgeState(const BridgeSpec& spec, const std::filesystem::path& diskFolder);

    const BridgeSpec& spec;
    std::array<std::uint8_t, kEepromBytes> eeprom{};
    std::vector<std::uint8_t> memory;  // 64 KB of bridge memory and registers
    std::uint16_t statusWord = 0;
    std::array<std::uint8_t, kFirmwareInfoBytes> firmwareInfo{};
    ChipInfoBlock chipInfo{};
    bool firmwarePresent = true;
    // Chip types 4-6 and 9 with the world's firmware: a digest of the flash
    // as loaded, since that firmware is not in it (chip_firmware.h).
    std::optional<std::uint64_t> worldFirmwareFlash;
    PowerCondition powerCondition;
    NorFlash flash;
    FlashChannelState flashChannel;
    // Chip types 21-25: ROM code, loader or booted image, and the device buffers.
    FirmwareRunState firmwareRun;
    UsbIdentity usb;  // what its USB descriptors and VPD page C3 report
    // Set by a handler: once the command is answered, the bridge drops off
    // the bus for this long (a restart).
    std::optional<std::uint32_t> vanishForMs;
    // Came back from a restart answering as no chip type: no INQUIRY chip
    // code, and the firmware info, revision text and status word refused.
    bool unrecognised = false;
    std::unique_ptr<SimDrive> master;
    std::unique_ptr<SimDrive> slave;

    // nullptr when that drive is absent.
    SimDrive* drive(bool isSlave) { return isSlave ? slave.get() : master.get(); }
};

}  // namespace sim
