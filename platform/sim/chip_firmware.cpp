#include "platform/sim/chip_firmware.h"

#include <algorithm>
#include <array>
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

// Where a family's firmware announces itself.
struct Evidence {
    std::array<std::uint8_t, 3> chipTypes;  // 0 pads the list
    std::uint16_t flagAddress;
    std::size_t flagByte;  // of the 4 bytes at flagAddress
    std::uint8_t flagMask;
    Place place;
    std::uint32_t blockAddress;
    Magic magic;
};

constexpr std::array<Evidence, 6> kEvidence = {{
    {{4, 5, 6}, 0x7038, 2, 0x01, Place::Memory, 0xC000, Magic::Firmware},
    {{7, 18, 0}, 0x7038, 2, 0x01, Place::Flash, 0x4000, Magic::Maker},
    {{9, 0, 0}, 0x7038, 2, 0x04, Place::Memory, 0xC000, Magic::Firmware},
    {{11, 12, 0}, 0x7038, 2, 0x04, Place::Flash, 0x1000, Magic::Firmware},
    {{13, 0, 0}, 0x7038, 2, 0x10, Place::Flash, 0x1000, Magic::Firmware},
    {{19, 0, 0}, 0x70F0, 3, 0x01, Place::Flash, 0xBFF0, Magic::Firmware},
}};

const Evidence* EvidenceOf(std::uint8_t chipType) {
    for (const Evidence& evidence : kEvidence) {
        const auto& types = evidence.chipTypes;
        if (chipType != 0 && std::find(types.begin(), types.end(), chipType) != types.end()) {
            return &evidence;
        }
    }
    return nullptr;
}

// Magic, chip number, revision digit, and the build's two check bytes.
std::vector<std::uint8_t> SignatureBlock(const Evidence& evidence, const BridgeSpec& spec) {
    std::vector<std::uint8_t> block = {0x55, 0xAA};
    if (evidence.magic == Magic::Maker) {
        block.insert(block.end(), {'Q', 'Z'});
    } else {
        block.insert(block.end(), {0xAA, 0x55});
    }
    const std::string_view number = ChipInfoOf(spec.chipType).chipNumber;
    block.insert(block.end(), number.begin(), number.end());
    block.push_back(static_cast<std::uint8_t>('0' + spec.revision % 10));
    block.insert(block.end(), {0x5A, 0xA5});
    return block;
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
    if (spec.firmwarePresent) {
        return;
    }
    for (const InternalCode& code : kInternalCodes) {
        if (code.chipType != spec.chipType) {
            continue;
        }
        for (std::size_t i = 0; i < kVersionBytes.size(); ++i) {
            info[kVersionBytes[i]] = code.version[i];
        }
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
    if (evidence == nullptr || !state.spec.firmwarePresent) {
        return;
    }
    state.memory[evidence->flagAddress + evidence->flagByte] |= evidence->flagMask;
    const std::vector<std::uint8_t> block = SignatureBlock(*evidence, state.spec);
    if (evidence->place == Place::Memory) {
        std::copy(block.begin(), block.end(), state.memory.begin() + evidence->blockAddress);
    } else if (state.spec.flash.image.empty()) {
        state.flash.program(evidence->blockAddress, block);
    }
}

void BootFirmware(BridgeState& state) {
    if (DownloadFamilyOf(state.spec.chipType) != nullptr) {
        BootDownloadedFirmware(state);
    }
}

}  // namespace sim
