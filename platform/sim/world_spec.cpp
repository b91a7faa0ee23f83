/*
 * Works out what a bridge reports of itself from its spec, and reads a flash's starting contents
 * from its image file. ApplyChipDefaults fills only fields still empty, so values given explicitly
 * win over the chip table. It builds the firmware info from the spec's chip type, revision,
 * firmware state and model letter, so those must be set before it runs.
 */
#include "platform/sim/world_spec.h"

#include <fstream>

#include "platform/sim/chip_firmware.h"
#include "platform/sim/chip_table.h"

namespace sim {
namespace {

// Bits of the drive presence register.
constexpr std::uint8_t kMasterPresent = 0x04;
// The slave's bits are the master's shifted left by four. An ATAPI master with an ATA slave gives
// 0x04 | 0x01 | 0x40 = 0x45.
constexpr std::uint8_t kMasterAtapi = 0x01;
constexpr std::uint8_t kSlavePresent = 0x40;
constexpr std::uint8_t kSlaveAtapi = 0x10;

// The model letter the newest chips' ROM code reports: 921 'a', 922 'b',
// 923 'c', 925 'e'.
char DefaultModelLetter(std::uint8_t chipType) {
    constexpr char kLetters[] = {'a', 'b', 'c', 'e'};
    return chipType >= 21 && chipType <= 24 ? kLetters[chipType - 21] : 0;
}

}  // namespace

std::vector<std::uint8_t> ReadFlashImage(const FlashSpec& flash) {
    return ReadFlashImage(flash, flash.size);
}

std::vector<std::uint8_t> ReadFlashImage(const FlashSpec& flash, std::uint32_t maxBytes) {
    std::error_code error;
    // The error overload makes a failed lookup return false instead of throwing.
    if (flash.image.empty() || !std::filesystem::is_regular_file(flash.image, error)) {
        return {};
    }
    std::vector<std::uint8_t> bytes(maxBytes);
    std::ifstream in(flash.image, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The buffer starts at the full limit and shrinks to what was read: a short file gives fewer
    // bytes, a failed open none, and a longer file is cut.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

std::uint8_t BridgeSpec::presenceRegister() const {
    std::uint8_t value = 0;
    if (master) {
        value = static_cast<std::uint8_t>(value | kMasterPresent |
                                          (master->kind == DriveKind::Atapi ? kMasterAtapi : 0));
    }
    if (slave) {
        value = static_cast<std::uint8_t>(value | kSlavePresent |
                                          (slave->kind == DriveKind::Atapi ? kSlaveAtapi : 0));
    }
    return value;
}

std::array<std::uint8_t, kFirmwareInfoBytes> DefaultFirmwareInfo(const BridgeSpec& spec) {
    const ChipInfo& chip = ChipInfoOf(spec.chipType);
    // Bytes not listed start at zero.
    std::array<std::uint8_t, kFirmwareInfoBytes> info{0xF4, 0xE7, 0x01, 0x00, 0x00};
    const bool newest = spec.chipType >= 21 && spec.chipType <= 24;
    const bool type25 = spec.chipType == 25;
    info[5] = newest ? static_cast<std::uint8_t>(
                           spec.modelLetter.value_or(DefaultModelLetter(spec.chipType)))
                     : 0;
    // 21-24: 1 means the chip runs its ROM code; 25: non-zero means firmware.
    if (newest) {
        // The sense is the reverse of type 25 below: here firmware present gives 0.
        info[6] = spec.firmwarePresent ? 0 : 1;
    } else {
        info[6] = type25 && !spec.firmwarePresent ? 0 : 1;
    }
    // A chip number shorter than three characters leaves the rest of bytes 8-10 at zero.
    for (std::size_t i = 0; i < 3 && i < chip.chipNumber.size(); ++i) {
        info[8 + i] = static_cast<std::uint8_t>(chip.chipNumber[i]);
    }
    // The remainder keeps this a single digit: revision 3 gives '3'.
    info[11] = static_cast<std::uint8_t>('0' + spec.revision % 10);
    info[12] = 1;
    info[13] = 2;
    info[14] = 3;
    ApplyInternalCodeVersion(spec, info);
    return info;
}

UsbIdentity IdentityOf(const BridgeSpec& spec) {
    // The VPD text falls back to the serial and then to empty text, while an absent serial itself
    // stays absent.
    return {spec.vid, spec.pid, spec.serial, spec.vpdText.value_or(spec.serial.value_or(""))};
}

// Once filled, a field no longer follows its source: changing the serial afterwards leaves vpdText
// as it was. A second call changes nothing.
void ApplyChipDefaults(BridgeSpec& spec) {
    const ChipInfo& chip = ChipInfoOf(spec.chipType);
    if (!spec.chipCode)
        spec.chipCode = std::string(chip.inquiryCode);
    if (!spec.revisionText)
        spec.revisionText = std::string(chip.revisionText);
    if (!spec.statusWord)
        spec.statusWord = static_cast<std::uint16_t>(chip.statusBits << 5);
    if (!spec.firmwareInfo)
        spec.firmwareInfo = DefaultFirmwareInfo(spec);
    if (!spec.firmwareInfoAnswered)
        spec.firmwareInfoAnswered = chip.firmwareInfo;
    if (!spec.chipInfo)
        spec.chipInfo = DefaultChipInfo(spec);
    if (!spec.configInFlash)
        spec.configInFlash = chip.configInFlash;
    if (!spec.vpdText)
        spec.vpdText = spec.serial.value_or("");
}

}  // namespace sim
