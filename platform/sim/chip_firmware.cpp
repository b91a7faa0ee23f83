#include "platform/sim/chip_firmware.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "platform/sim/bridge_state.h"
#include "platform/sim/chip_table.h"

namespace sim {
namespace {

constexpr std::size_t kStepping = 8;
constexpr std::size_t kSubStepping = 18;
constexpr std::size_t kFirmwarePresent = 19;
constexpr std::uint8_t kSteppingBase = 0xA0;
constexpr std::array<std::uint8_t, 2> kFirmwarePresentChips = {19, 20};

// Version bytes 6, 7, 12, 13, 14 and 15 of the internal code.
struct InternalCode {
    std::uint8_t chipType;
    std::array<std::uint8_t, 6> version;
};

constexpr std::array<std::size_t, 6> kVersionBytes = {6, 7, 12, 13, 14, 15};
constexpr std::array<InternalCode, 7> kInternalCodes = {{
    {7, {1, 0, 2, 0, 0, 0}},       // "2.00.00"
    {18, {1, 0, 2, 0, 0, 0}},      // "2.00.00"
    {11, {7, 7, 0, 16, 0, 0}},     // "7.07.00.16.00"
    {12, {11, 19, 2, 16, 0, 0}},   // "11.19.02.16.00"
    {13, {9, 18, 1, 16, 0, 0}},    // "9.18.01.16.00"
    {19, {1, 0, 49, 48, 48, 49}},  // "49.48.48.49"
    {20, {1, 0, 0, 0, 0, 1}},      // "00.00.00.01"
}};

enum class Place { Memory, Flash };
enum class Magic { Firmware, Maker };  // 55 AA AA 55, or 55 AA and the maker's "QZ"

// Where a family's firmware announces itself, and where in its flash the
// firmware carries that block (a family that shows it in bridge memory
// copies it from there when it starts).
struct Evidence {
    std::array<std::uint8_t, 3> chipTypes;  // 0 pads the list
    std::uint16_t flagAddress;
    std::size_t flagByte;   // of the 4 bytes at flagAddress
    std::uint8_t flagMask;  // 0: no flag
    Place place;
    std::uint32_t blockAddress;
    Magic magic;
    std::uint32_t flashAddress;
};

// Type 9's firmware sits behind its 4 KB configuration area.
constexpr std::array<Evidence, 7> kEvidence = {{
    {{4, 5, 6}, 0x7038, 2, 0x01, Place::Memory, 0xC000, Magic::Firmware, 0x0000},
    {{7, 18, 0}, 0x7038, 2, 0x01, Place::Flash, 0x4000, Magic::Maker, 0x4000},
    {{9, 0, 0}, 0x7038, 2, 0x04, Place::Memory, 0xC000, Magic::Firmware, 0x1000},
    {{11, 12, 0}, 0x7038, 2, 0x04, Place::Flash, 0x1000, Magic::Firmware, 0x1000},
    {{13, 0, 0}, 0x7038, 2, 0x10, Place::Flash, 0x1000, Magic::Firmware, 0x1000},
    {{19, 0, 0}, 0x70F0, 3, 0x01, Place::Flash, 0xBFF0, Magic::Firmware, 0xBFF0},
    {{20, 0, 0}, 0x70F0, 3, 0x00, Place::Flash, 0xBFF0, Magic::Firmware, 0xBFF0},
}};

constexpr std::size_t kSignatureBytes = 10;
constexpr std::size_t kChipNumberAt = 4;
constexpr std::size_t kChipNumberChars = 3;

const Evidence* EvidenceOf(std::uint8_t chipType) {
    for (const Evidence& evidence : kEvidence) {
        const auto& types = evidence.chipTypes;
        if (chipType != 0 && std::find(types.begin(), types.end(), chipType) != types.end()) {
            return &evidence;
        }
    }
    return nullptr;
}

std::array<std::uint8_t, 4> MagicBytes(Magic magic) {
    if (magic == Magic::Maker) {
        return {0x55, 0xAA, 'Q', 'Z'};
    }
    return {0x55, 0xAA, 0xAA, 0x55};
}

// Magic, chip number, revision digit, and the build's two check bytes.
std::vector<std::uint8_t> SignatureBlock(const Evidence& evidence, const BridgeSpec& spec) {
    const auto magic = MagicBytes(evidence.magic);
    std::vector<std::uint8_t> block(magic.begin(), magic.end());
    const std::string_view number = ChipInfoOf(spec.chipType).chipNumber;
    block.insert(block.end(), number.begin(), number.end());
    block.push_back(static_cast<std::uint8_t>('0' + spec.revision % 10));
    block.insert(block.end(), {0x5A, 0xA5});
    return block;
}

// The chip numbers a family's firmware may carry: its own, and for the 631
// and 632 either of the two (they run each other's firmware).
bool NamesTheChip(std::string_view number, std::uint8_t chipType) {
    if (chipType == 11 || chipType == 12) {
        return number == "631" || number == "632";
    }
    return number == ChipInfoOf(chipType).chipNumber;
}

bool FlashHoldsFirmware(const BridgeState& state, const Evidence& evidence,
                        std::array<std::uint8_t, kSignatureBytes>& block) {
    state.flash.read(evidence.flashAddress, block);
    const auto magic = MagicBytes(evidence.magic);
    const std::string_view number(reinterpret_cast<const char*>(block.data() + kChipNumberAt),
                                  kChipNumberChars);
    return std::equal(magic.begin(), magic.end(), block.begin()) &&
           NamesTheChip(number, state.spec.chipType);
}

// The version bytes of the bridge's flash firmware: the world's, or for a
// bridge that started without one those of a default firmware.
std::array<std::uint8_t, kFirmwareInfoBytes> FirmwareVersionInfo(const BridgeSpec& spec) {
    if (spec.firmwarePresent) {
        return *spec.firmwareInfo;
    }
    BridgeSpec withFirmware = spec;
    withFirmware.firmwarePresent = true;
    return DefaultFirmwareInfo(withFirmware);
}

void ApplyInternalCode(std::uint8_t chipType, std::array<std::uint8_t, kFirmwareInfoBytes>& info) {
    for (const InternalCode& code : kInternalCodes) {
        if (code.chipType != chipType) {
            continue;
        }
        for (std::size_t i = 0; i < kVersionBytes.size(); ++i) {
            info[kVersionBytes[i]] = code.version[i];
        }
    }
}

// What changes with the firmware coming or going: the version the firmware
// info reports and the chip info's firmware-present byte.
void ReportFirmwareChange(BridgeState& state, bool present) {
    const auto versions = FirmwareVersionInfo(state.spec);
    for (const std::size_t i : kVersionBytes) {
        state.firmwareInfo[i] = versions[i];
    }
    if (!present) {
        ApplyInternalCode(state.spec.chipType, state.firmwareInfo);
    }
    if (std::find(kFirmwarePresentChips.begin(), kFirmwarePresentChips.end(),
                  state.spec.chipType) != kFirmwarePresentChips.end()) {
        state.chipInfo[kFirmwarePresent] = present ? 1 : 0;
    }
}

// Flag bit and, for the families that show it there, the block in memory.
void ShowEvidence(BridgeState& state, const Evidence& evidence, bool present,
                  std::span<const std::uint8_t> block) {
    auto& flag = state.memory[evidence.flagAddress + evidence.flagByte];
    flag =
        static_cast<std::uint8_t>(present ? flag | evidence.flagMask : flag & ~evidence.flagMask);
    if (evidence.place == Place::Memory) {
        const auto at = state.memory.begin() + evidence.blockAddress;
        if (present) {
            std::copy(block.begin(), block.end(), at);
        } else {
            std::fill_n(at, block.size(), std::uint8_t{0});
        }
    }
}

// FNV-1a over the flash: whether it still holds what the world loaded.
std::uint64_t FlashDigest(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001B3u;
    }
    return hash;
}

void BootSignedFirmware(BridgeState& state, const Evidence& evidence) {
    if (state.worldFirmwareFlash) {
        if (*state.worldFirmwareFlash == FlashDigest(state.flash.contents())) {
            return;
        }
        state.worldFirmwareFlash.reset();
    }
    std::array<std::uint8_t, kSignatureBytes> block{};
    const bool present = FlashHoldsFirmware(state, evidence, block);
    ShowEvidence(state, evidence, present, block);
    if (present != state.firmwarePresent) {
        ReportFirmwareChange(state, present);
    }
    state.firmwarePresent = present;
}

}  // namespace

ChipInfoBlock DefaultChipInfo(const BridgeSpec& spec) {
    ChipInfoBlock block{};
    block[kStepping] = static_cast<std::uint8_t>(kSteppingBase + spec.revision);
    block[kSubStepping] = 0;
    const bool reports = std::find(kFirmwarePresentChips.begin(), kFirmwarePresentChips.end(),
                                   spec.chipType) != kFirmwarePresentChips.end();
    block[kFirmwarePresent] = reports && spec.firmwarePresent ? 1 : 0;
    return block;
}

void ApplyInternalCodeVersion(const BridgeSpec& spec,
                              std::array<std::uint8_t, kFirmwareInfoBytes>& info) {
    if (!spec.firmwarePresent) {
        ApplyInternalCode(spec.chipType, info);
    }
}

void InstallFirmwareEvidence(BridgeState& state) {
    if (DownloadFamilyOf(state.spec.chipType) != nullptr) {
        if (state.spec.firmwarePresent && state.spec.flash.image.empty()) {
            state.flash.program(0, DefaultFirmwareImage(state));
        }
        return;
    }
    const Evidence* evidence = EvidenceOf(state.spec.chipType);
    if (evidence == nullptr || !state.spec.firmwarePresent || !state.spec.flash.image.empty()) {
        return;
    }
    const std::vector<std::uint8_t> block = SignatureBlock(*evidence, state.spec);
    if (evidence->place == Place::Flash) {
        state.flash.program(evidence->flashAddress, block);
    } else {
        // The world's firmware of these families lies outside the flash it
        // models, which starts erased: it runs until the flash changes.
        std::copy(block.begin(), block.end(), state.memory.begin() + evidence->blockAddress);
        state.memory[evidence->flagAddress + evidence->flagByte] |= evidence->flagMask;
        state.worldFirmwareFlash = FlashDigest(state.flash.contents());
    }
}

void BootFirmware(BridgeState& state) {
    if (DownloadFamilyOf(state.spec.chipType) != nullptr) {
        BootDownloadedFirmware(state);
    } else if (const Evidence* evidence = EvidenceOf(state.spec.chipType)) {
        BootSignedFirmware(state, *evidence);
    }
}

}  // namespace sim
