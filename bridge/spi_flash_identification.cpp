/*
 * Identifies the SPI flash by sending queries in a fixed order and looking up each reply in a
 * table of maker bytes. ProbeFlashParams walks kMethods, RunMethod fetches a reply, and
 * DecodeFlashId turns the first matching rule into a set of opcodes. GetFlashType sits on top and
 * chooses by chip traits between probing, asking the firmware first, and reporting the type as
 * unknown.
 */
#include "bridge/spi_flash_identification.h"

#include <array>

#include "bridge/flash_channel_commands.h"
#include "records/chip_traits.h"

namespace bridge {
namespace {

using records::FlashParams;
using records::FlashType;

constexpr int kAnyByte = -1;
// Zero marks an opcode column as unused, so a rule cannot set an opcode to 0x00.
constexpr std::uint8_t kKeep = 0;  // no opcode override

// One line of the identification table: a reply byte (and optionally a second
// one) that names a maker, with the opcodes that maker differs in.
struct FlashIdRule {
    FlashIdMethod method;
    // Position in the reply, not a bus address; the raw queries 0x90 and 0xAB are judged by byte
    // 3, the other methods by byte 0.
    int index;
    std::uint8_t value;
    // With kAnyByte here the second test is off and secondValue is ignored.
    int secondIndex;
    std::uint8_t secondValue;
    FlashType type;
    // Rules name only the opcodes that differ; the row for 0xC8 replaces the block erase with 0x52
    // and leaves the other three at their defaults.
    std::uint8_t chipErase = kKeep;
    std::uint8_t blockErase = kKeep;
    std::uint8_t program = kKeep;
    std::uint8_t sectorErase = kKeep;
};

using M = FlashIdMethod;

// Checked top to bottom; the first match wins (0x7F 0x37 before 0x7F 0x9D).
constexpr FlashIdRule kFlashIdRules[] = {
    {M::Jedec9F, 0, 0x7F, 1, 0x37, records::kFlashTypeAmic},
    {M::Jedec9F, 0, 0x37, 1, 0x30, records::kFlashTypeAmic},
    {M::Jedec9F, 0, 0x1F, kAnyByte, 0, records::kFlashTypeAtmel},
    {M::Jedec9F, 0, 0xC2, kAnyByte, 0, records::kFlashTypeMxicKh},
    {M::Jedec9F, 0, 0xEF, kAnyByte, 0, records::kFlashTypeWinbond},
    {M::Jedec9F, 0, 0x20, kAnyByte, 0, records::kFlashTypeStMxic},
    {M::Jedec9F, 0, 0x1C, kAnyByte, 0, records::kFlashTypeEon},
    {M::Jedec9F, 0, 0x8C, kAnyByte, 0, records::kFlashTypeEsmt},
    {M::Jedec9F, 0, 0x7F, 1, 0x9D, records::kFlashTypePmc},
    {M::Jedec9F, 0, 0x62, kAnyByte, 0, records::kFlashTypeSanyo, kKeep, kKeep, kKeep, 0xD7},
    {M::Jedec9F, 0, 0xC8, kAnyByte, 0, records::kFlashTypeGigaDevice, kKeep, 0x52},
    {M::Jedec9F, 0, 0xA1, kAnyByte, 0, records::kFlashTypeVpowerWins},
    {M::Query90, 3, 0xBF, kAnyByte, 0, records::kFlashTypeSst, 0x60, 0x52, 0xAF},
    {M::QueryAB, 3, 0x9D, kAnyByte, 0, records::kFlashTypePmc},
    {M::QueryAB, 3, 0x05, kAnyByte, 0, records::kFlashTypeStMxic},
    {M::Query15, 0, 0x1F, kAnyByte, 0, records::kFlashTypeAtmel, 0x62, 0x52, 0x02},
    {M::Id15, 0, 0x1F, kAnyByte, 0, records::kFlashTypeAtmel, 0x62, 0x52, 0x02},
    {M::IdABWithDummy, 0, 0x05, kAnyByte, 0, records::kFlashTypeStMxic},
};

// Ties a method to the command that carries it: rawQuery selects QuerySpiFlash, otherwise
// ReadSpiIdWithDummy is used, the only path that reads dummy.
struct MethodCommand {
    FlashIdMethod method;
    bool rawQuery;  // false: FF 04 15
    std::uint8_t opcode;
    int dummy;
};

// The order is the probing order. Jedec9F has to stay first, since its failure ends the probe
// before the other queries are sent.
constexpr MethodCommand kMethods[] = {
    {M::Jedec9F, true, kSpiJedecId, 0},
    {M::Query90, true, kSpiManufacturerId, 0},
    {M::QueryAB, true, kSpiReleasePowerDownId, 0},
    {M::Query15, true, kSpiAtmelId, 0},
    {M::Id15, false, kSpiAtmelId, 0},
    {M::IdABWithDummy, false, kSpiReleasePowerDownId, 1},
};

// A byte beyond the reply reads as 0. No rule tests for 0, so a short reply cannot match through a
// missing byte.
std::uint8_t ReplyByte(std::span<const std::uint8_t> reply, int index) {
    const auto at = static_cast<std::size_t>(index);
    return at < reply.size() ? reply[at] : 0;
}

// The reply 7F 9D fails the first rule, which wants 0x37 as second byte, and goes on to the later
// 7F 9D rule.
bool Matches(const FlashIdRule& rule, std::span<const std::uint8_t> reply) {
    return ReplyByte(reply, rule.index) == rule.value &&
           (rule.secondIndex == kAnyByte || ReplyByte(reply, rule.secondIndex) == rule.secondValue);
}

void Override(std::uint8_t& opcode, std::uint8_t value) {
    if (value != kKeep) {
        opcode = value;
    }
}

FlashParams ParamsOf(const FlashIdRule& rule) {
    FlashParams params;
    Override(params.chipEraseOpcode, rule.chipErase);
    Override(params.blockEraseOpcode, rule.blockErase);
    Override(params.programOpcode, rule.program);
    Override(params.sectorEraseOpcode, rule.sectorErase);
    params.flashType = rule.type;
    return params;
}

int RunMethod(const char* path, const MethodCommand& command,
              std::array<std::uint8_t, kFlashIdReplyBytes>& reply) {
    // Cleared for each method because the FF 04 15 replies fill only three of the four bytes; the
    // fourth would otherwise still come from an earlier query.
    reply = {};
    if (command.rawQuery) {
        return QuerySpiFlash(path, command.opcode, reply.data(), kFlashIdReplyBytes);
    }
    return ReadSpiIdWithDummy(path, reply.data(), command.opcode, command.dummy);
}

FlashType ProbedFlashType(const char* path) {
    FlashParams params;
    return ProbeFlashParams(path, &params) == 1 ? params.flashType : records::kFlashTypeUnknown;
}

// The firmware's answer; probed where it names no maker, or only the ST/MXIC
// group for a chip that answers so for several.
FlashType FlashTypeByInfo(const records::ChipTraits& traits, const char* path) {
    std::uint8_t info[kFlashInfoBytes] = {};
    // When the firmware does not answer, the type is unknown and no probe is tried.
    if (ReadFlashInfo(path, info) == 0) {
        return records::kFlashTypeUnknown;
    }
    // The firmware's code is shifted by a fixed offset into the FlashType numbering. This value
    // stands if no probe is called for or the probe fails.
    FlashType answer = static_cast<FlashType>(info[0] + records::kFlashTypeWireOffset);
    FlashParams params;
    if (info[0] == 0 || (info[0] == 3 && traits.probesBehindFlashInfo3)) {
        if (ProbeFlashParams(path, &params) == 1) {
            answer = params.flashType;
        }
    }
    return answer;
}

}  // namespace

std::optional<FlashParams> DecodeFlashId(FlashIdMethod method,
                                         std::span<const std::uint8_t> reply) {
    for (const auto& rule : kFlashIdRules) {
        // The method is part of the match because one byte can mean different opcodes: 0x1F keeps
        // the defaults under Jedec9F but sets 0x62, 0x52 and 0x02 under Query15.
        if (rule.method == method && Matches(rule, reply)) {
            return ParamsOf(rule);
        }
    }
    return std::nullopt;
}

int ProbeFlashParams(const char* path, FlashParams* params) {
    *params = FlashParams{};
    std::array<std::uint8_t, kFlashIdReplyBytes> reply{};
    for (const auto& command : kMethods) {
        const int answered = RunMethod(path, command, reply);
        if (answered == 0 && command.method == M::Jedec9F) {
            return 0;  // a bridge that cannot run the JEDEC query identifies nothing
        }
        // Past the JEDEC query a failed method is merely skipped, and so is a reply that matches
        // no rule.
        if (answered == 0) {
            continue;
        }
        if (const auto found = DecodeFlashId(command.method, reply)) {
            *params = *found;
            return 1;
        }
    }
    return 0;
}

FlashType GetFlashType(records::ChipType chipType, const char* path) {
    const records::ChipTraits& traits = records::ChipTraitsOf(chipType);
    switch (traits.flashType) {
        case records::FlashTypeRoute::None:
            break;
        case records::FlashTypeRoute::Probe:
            return ProbedFlashType(path);
        case records::FlashTypeRoute::FlashInfo:
            return FlashTypeByInfo(traits, path);
    }
    return records::kFlashTypeUnknown;
}

}  // namespace bridge
