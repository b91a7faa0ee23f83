/*
 * Holds the table of flash parts, finds one by name or by first JEDEC byte, and works out what a
 * part answers to the identification opcodes. Lookups return pointers into the constant table and
 * take the first match, so the order of the rows matters where two share a first byte. An unknown
 * part is nullptr, which IdentificationByte accepts and treats as answering the JEDEC query alone.
 */
#include "platform/sim/flash_makers.h"

#include <algorithm>
#include <cctype>

namespace sim {
namespace {

constexpr std::uint32_t k64K = 64 * 1024;
constexpr std::uint32_t k512K = 512 * 1024;
constexpr FlashGeometry k32KBlocks = {.sectorBytes = 4096, .blockBytes = 32 * 1024};
constexpr FlashGeometry k32KSectors = {.sectorBytes = 32 * 1024, .blockBytes = 64 * 1024};
constexpr std::array<std::uint8_t, 3> kNoJedec = {kIdleBus, kIdleBus, kIdleBus};

using Id2 = std::array<std::uint8_t, 2>;

// One part per maker; the "-RES" and "-15" parts predate the JEDEC query
// and answer only the older opcodes.
constexpr FlashMaker kMakers[] = {
    {"PMC", true, {0x7F, 0x9D, 0x7C}, Id2{0x9D, 0x7C}, 0x7C, std::nullopt, false, 1, k512K},
    {"PMC-RES", false, kNoJedec, std::nullopt, 0x9D, std::nullopt, false, 1, k64K},
    {"SST",
     true,
     {0xBF, 0x25, 0x8D},
     Id2{0xBF, 0x8D},
     0x8D,
     std::nullopt,
     true,
     2,
     k512K,
     k32KBlocks},
    {"ST", true, {0x20, 0x20, 0x13}, Id2{0x20, 0x12}, 0x12, std::nullopt, false, 3, k512K},
    {"ST-RES", false, kNoJedec, std::nullopt, 0x05, std::nullopt, false, 3, k64K},
    {"ATMEL",
     true,
     {0x1F, 0x44, 0x01},
     Id2{0x1F, 0x43},
     std::nullopt,
     Id2{0x1F, 0x44},
     false,
     4,
     k512K},
    {"ATMEL-15", false, kNoJedec, std::nullopt, std::nullopt, Id2{0x1F, 0x65}, false, 4, k64K,
     k32KBlocks},
    {"MXIC", true, {0xC2, 0x20, 0x13}, Id2{0xC2, 0x12}, 0x12, std::nullopt, false, 5, k512K},
    {"WINBOND", true, {0xEF, 0x30, 0x13}, Id2{0xEF, 0x12}, 0x12, std::nullopt, false, 6, k512K},
    {"AMIC", true, {0x37, 0x30, 0x13}, Id2{0x37, 0x12}, 0x12, std::nullopt, false, 7, k512K},
    {"AMIC-7F", true, {0x7F, 0x37, 0x20}, Id2{0x37, 0x05}, 0x05, std::nullopt, false, 7, k64K},
    {"EON", true, {0x1C, 0x31, 0x13}, Id2{0x1C, 0x12}, 0x12, std::nullopt, false, 8, k512K},
    {"ESMT", true, {0x8C, 0x20, 0x13}, Id2{0x8C, 0x12}, 0x12, std::nullopt, false, 9, k512K},
    {"SANYO",
     true,
     {0x62, 0x06, 0x13},
     Id2{0x62, 0x12},
     0x12,
     std::nullopt,
     false,
     10,
     k512K,
     k32KSectors},
    {"GIGADEVICE",
     true,
     {0xC8, 0x40, 0x13},
     Id2{0xC8, 0x12},
     0x12,
     std::nullopt,
     false,
     11,
     k512K,
     k32KBlocks},
    {"VPOWERWINS", true, {0xA1, 0x28, 0x13}, Id2{0xA1, 0x12}, 0x12, std::nullopt, false, 12, k512K},
    {"NONE", false, kNoJedec, std::nullopt, std::nullopt, std::nullopt, false, 0, k512K},
};

// The sizes are compared first because std::equal takes b's length on trust. The casts are needed
// since toupper is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

constexpr std::uint8_t kOpJedec = 0x9F;
constexpr std::uint8_t kOp90 = 0x90;
constexpr std::uint8_t kOpAB = 0xAB;
constexpr std::uint8_t kOp15 = 0x15;
constexpr std::size_t kAddressBytes = 3;  // 90 and AB clock three bytes in before answering

}  // namespace

std::span<const FlashMaker> FlashMakers() {
    return kMakers;
}

const FlashMaker* FindFlashMaker(std::string_view name) {
    for (const auto& maker : kMakers) {
        if (SameName(maker.name, name)) {
            return &maker;
        }
    }
    return nullptr;
}

// The answersJedec test keeps out the parts whose ID is just idle-bus filler. For 0x7F, which PMC
// and AMIC-7F share, the answer is PMC, the earlier row.
const FlashMaker* FlashMakerOfJedec(std::uint8_t makerByte) {
    for (const auto& maker : kMakers) {
        if (maker.answersJedec && maker.jedecId[0] == makerByte) {
            return &maker;
        }
    }
    return nullptr;
}

// An unknown name gets the default geometry, not an error.
FlashGeometry GeometryOfMaker(std::string_view name) {
    const auto* maker = FindFlashMaker(name);
    return maker != nullptr ? maker->geometry : FlashGeometry{};
}

// The name is stored in the table's spelling, so "sst" becomes "SST". An unknown name leaves the
// FlashSpec defaults.
FlashSpec FlashOfMaker(std::string_view name) {
    FlashSpec flash;
    if (const auto* maker = FindFlashMaker(name)) {
        flash.maker = std::string(maker->name);
        flash.jedecId = maker->jedecId;
        flash.size = maker->size;
    }
    return flash;
}

// The position counts the bytes after the opcode from 0, address bytes included. The JEDEC ID is
// passed in apart from the maker, because a world may give a part another one than the table's.
std::uint8_t IdentificationByte(const FlashMaker* maker, const std::array<std::uint8_t, 3>& jedecId,
                                std::uint8_t opcode, std::size_t position) {
    const bool jedec = maker == nullptr || maker->answersJedec;
    if (opcode == kOpJedec) {
        // The ID repeats for as long as the host keeps clocking: position 4 gives its second byte
        // again.
        return jedec ? jedecId[position % 3] : kIdleBus;
    }
    if (maker == nullptr) {
        return kIdleBus;
    }
    // Positions 0-2 are the address and read as the idle bus. From there the two bytes alternate:
    // SST gives 0xBF at position 3, 0x8D at 4 and 0xBF at 5.
    if (opcode == kOp90 && maker->id90 && position >= kAddressBytes) {
        return (*maker->id90)[(position - kAddressBytes) % 2];
    }
    // One signature byte, repeated at each position after the address.
    if (opcode == kOpAB && maker->signatureAB && position >= kAddressBytes) {
        return *maker->signatureAB;
    }
    // No address comes before this answer, so it starts at position 0: ATMEL-15 gives 0x1F, then
    // 0x65.
    if (opcode == kOp15 && maker->id15) {
        return (*maker->id15)[position % 2];
    }
    // An opcode the part doesn't know leaves the bus undriven.
    return kIdleBus;
}

}  // namespace sim
