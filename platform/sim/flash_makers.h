#pragma once
// The SPI flash parts a simulated bridge can carry, by maker: what each
// answers to the identification opcodes (JEDEC 9F, 90, AB, 15), whether it
// programs by SST auto-address increment, and the code the bridge firmware
// reports for it. Older parts that predate the JEDEC query let 9F clock out
// the idle bus (0xFF).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/sim/nor_flash.h"
#include "platform/sim/world_spec.h"

namespace sim {

inline constexpr std::uint8_t kIdleBus = 0xFF;

struct FlashMaker {
    std::string_view name;  // the world file's FlashMaker
    bool answersJedec;
    std::array<std::uint8_t, 3> jedecId;              // 9F: maker, memory type, capacity
    std::optional<std::array<std::uint8_t, 2>> id90;  // 90: maker, device after 3 address bytes
    std::optional<std::uint8_t> signatureAB;  // AB: electronic signature after 3 dummy bytes
    std::optional<std::array<std::uint8_t, 2>> id15;  // 15: maker, device right away
    bool autoAddressIncrement;                        // programs by AD (SST)
    std::uint8_t firmwareCode;  // flash information byte 0: flash type - 2, 0 unknown
    std::uint32_t size;
    // What its sector and block erase opcodes clear: the parts the station
    // tells block erase 0x52 have 32 KB blocks, the one it tells sector
    // erase 0xD7 has 32 KB sectors.
    FlashGeometry geometry = {};
};

std::span<const FlashMaker> FlashMakers();
// nullptr for a name no part has (letter case ignored).
const FlashMaker* FindFlashMaker(std::string_view name);
// The erase geometry of the named part; an unknown name gets 4 KB sectors
// and 64 KB blocks.
FlashGeometry GeometryOfMaker(std::string_view name);
// The part whose JEDEC maker byte this is, or nullptr.
const FlashMaker* FlashMakerOfJedec(std::uint8_t makerByte);
// A flash of that maker, erased, with its JEDEC ID and size; an unknown name
// gets the defaults of FlashSpec.
FlashSpec FlashOfMaker(std::string_view name);

// The bytes the part clocks out after opcode; position 0 is the first byte
// after the opcode. jedecId is the world's, which may differ from the
// maker's usual part.
std::uint8_t IdentificationByte(const FlashMaker* maker, const std::array<std::uint8_t, 3>& jedecId,
                                std::uint8_t opcode, std::size_t position);

}  // namespace sim
