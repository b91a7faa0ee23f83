/*
 * Builds a bridge's power-on state from its spec. The member initialisers take the spec's values
 * or defaults, then the constructor body lays registers, flash content and firmware evidence over
 * zeroed memory. Later steps read or overwrite what earlier ones left, so their order matters.
 */
#include "platform/sim/bridge_state.h"

#include <algorithm>

#include "platform/sim/bridge_registers.h"
#include "platform/sim/flash_channel_setup.h"

#include "platform/sim/chip_firmware.h"

namespace sim {
namespace {

std::unique_ptr<SimDrive> MakeDrive(const std::optional<DriveSpec>& drive,
                                    const std::filesystem::path& diskFolder,
                                    const std::string& fileName) {
    if (!drive) {
        return nullptr;
    }
    // An empty folder is passed on as an empty path; joining it would yield a bare, relative file
    // name.
    return std::make_unique<SimDrive>(*drive,
                                      diskFolder.empty() ? diskFolder : diskFolder / fileName);
}

}  // namespace

// The state keeps a reference to bridgeSpec, so the spec must outlive it.
BridgeState::BridgeState(const BridgeSpec& bridgeSpec, const std::filesystem::path& diskFolder)
    : spec(bridgeSpec),
      eeprom(bridgeSpec.eeprom),
      memory(kBridgeMemoryBytes, 0),
      statusWord(bridgeSpec.statusWord.value_or(0)),
      firmwareInfo(bridgeSpec.firmwareInfo.value_or(DefaultFirmwareInfo(bridgeSpec))),
      chipInfo(bridgeSpec.chipInfo.value_or(DefaultChipInfo(bridgeSpec))),
      firmwarePresent(bridgeSpec.firmwarePresent),
      flash(bridgeSpec.flash.size, bridgeSpec.flash.jedecId,
            GeometryOfMaker(bridgeSpec.flash.maker)),
      usb(IdentityOf(bridgeSpec)),
      master(MakeDrive(bridgeSpec.master, diskFolder, bridgeSpec.name + "-master.img")),
      slave(MakeDrive(bridgeSpec.slave, diskFolder, bridgeSpec.name + "-slave.img")) {
    memory[kRegisterDrivePresence] = bridgeSpec.presenceRegister();
    ApplyRegisterDefaults(*this);
    if (!HasParallelFlash(bridgeSpec)) {
        flash.load(ReadFlashImage(bridgeSpec.flash));
    }
    // Needs the flash loaded: this may program a signature block or digest the contents, which
    // booting then checks.
    InstallFirmwareEvidence(*this);
    BootFirmware(*this);
    // Patches come after the derived registers and the boot, so a patch at 0x5080 replaces the
    // link state set above.
    for (const auto& patch : bridgeSpec.memory) {
        for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
            memory[(patch.address + i) % kBridgeMemoryBytes] = patch.bytes[i];
        }
    }
    SetUpFlashChannel(*this);
}

}  // namespace sim
