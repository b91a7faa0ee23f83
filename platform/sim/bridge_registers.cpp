/*
 * Derives the link and firmware-level registers from the spec at power-on, and stores the host's
 * later writes one byte at a time. A value given in the spec wins over the one worked out from the
 * chip type. Addresses wrap at the memory size, so no write lands outside it.
 */
#include "platform/sim/bridge_registers.h"

#include <array>

namespace sim {
namespace {

constexpr std::uint8_t kLinkStateU0 = 0x08;
constexpr std::uint8_t kLinkStateHighSpeed = 0x02;
constexpr std::uint8_t kFirmwareLevel180 = 180;

bool IsUsb3Chip(std::uint8_t chipType) {
    return (chipType >= 11 && chipType <= 13) || (chipType >= 19 && chipType <= 25);
}

void Put(BridgeState& state, std::uint16_t address, const std::array<std::uint8_t, 4>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state.memory[(address + i) % kBridgeMemoryBytes] = bytes[i];
    }
}

}  // namespace

bool Usb3LinkOf(const BridgeSpec& spec) {
    return spec.registers.usb3Link.value_or(IsUsb3Chip(spec.chipType));
}

std::uint8_t FirmwareLevelOf(const BridgeSpec& spec) {
    // Follows the chip type alone: overriding usb3Link leaves this level unchanged. Without an
    // override, type 19 gives 180 and type 9 gives 0.
    return spec.registers.firmwareLevel.value_or(IsUsb3Chip(spec.chipType) ? kFirmwareLevel180 : 0);
}

void ApplyRegisterDefaults(BridgeState& state) {
    const bool usb3 = Usb3LinkOf(state.spec);
    Put(state, kRegisterLinkNewer, {usb3 ? kLinkStateU0 : kLinkStateHighSpeed, 0, 0, 0});
    Put(state, kRegisterLinkOlder,
        {0x00, usb3 ? std::uint8_t{0x00} : std::uint8_t{0x01},
         usb3 ? std::uint8_t{0x01} : std::uint8_t{0x00}, 0x00});
    Put(state, kRegisterFirmwareLevel, {0x00, FirmwareLevelOf(state.spec), 0x00, 0x00});
}

void WriteRegisterByte(BridgeState& state, std::uint16_t address, std::uint8_t value) {
    // The flip happens on storing, so reads need no special case: writing 0x41 keeps 0x40.
    const bool inverts = address == kRegisterProbe && state.spec.registers.probe506AAnswers;
    state.memory[address % kBridgeMemoryBytes] = inverts ? value ^ 0x01 : value;
}

}  // namespace sim
