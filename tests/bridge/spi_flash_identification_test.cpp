// Which flash a bridge carries: the decoding of each method's reply, every
// maker the emulated flash can pose as, and the flash type of a port.
#include "bridge/spi_flash_identification.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/sim/flash_makers.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge::FlashIdMethod;
using bridge_test::BridgeWorld;
using records::FlashParams;
using Bytes = std::vector<std::uint8_t>;

// Checks flash identification at three levels: decoding one reply, probing a simulated bridge, and
// choosing the flash type of a port. Decoding turns a method and its reply bytes into a type and
// four opcodes, or into nothing. Probing sends the methods in a fixed order and stops at the first
// reply that decodes, which the tests confirm from the command log. The port's type comes from the
// firmware's own answer, from a probe, or from neither, depending on the chip type. The random
// tests at the end check decoding by its range and use it in turn to predict the probe.
struct DecodeCase {
    FlashIdMethod method;
    Bytes reply;
    records::FlashType type;  // kFlashTypeUnknown: no match
    // The rows fill the fields by position, so a row that differs only in a later opcode has to
    // repeat the earlier ones, as type 12 does to reach its 0xD7.
    std::uint8_t chipErase = 0xC7;
    std::uint8_t blockErase = 0xD8;
    std::uint8_t program = 0x02;
    std::uint8_t sectorErase = 0x20;
};

TEST(SpiFlashIdentificationTest, EachMethodDecodesItsReply) {
    using M = FlashIdMethod;
    // Several rows mark the edge of a rule: 37 30 gives type 9 but 37 31 gives nothing, and for
    // Query90 a BF counts in the last byte but not in the first. The opcodes depend on the method
    // as well as the maker: type 6 has C7 and D8 when found by Jedec9F, but 62 and 52 when found
    // by Query15 or Id15.
    const DecodeCase cases[] = {
        {M::Jedec9F, {0x7F, 0x9D, 0x7C, 0x00}, 3},
        {M::Jedec9F, {0x7F, 0x37, 0x20, 0x00}, 9},  // before the 7F 9D test
        {M::Jedec9F, {0x37, 0x30, 0x13, 0x00}, 9},
        {M::Jedec9F, {0x37, 0x31, 0x13, 0x00}, 0xFF},
        {M::Jedec9F, {0x7F, 0x00, 0x00, 0x00}, 0xFF},
        {M::Jedec9F, {0x1F, 0x44, 0x01, 0x00}, 6},
        {M::Jedec9F, {0xC2, 0x20, 0x13, 0x00}, 7},
        {M::Jedec9F, {0xEF, 0x40, 0x14, 0x00}, 8},
        {M::Jedec9F, {0x20, 0x20, 0x13, 0x00}, 5},
        {M::Jedec9F, {0x1C, 0x31, 0x13, 0x00}, 10},
        {M::Jedec9F, {0x8C, 0x20, 0x13, 0x00}, 11},
        {M::Jedec9F, {0x62, 0x06, 0x13, 0x00}, 12, 0xC7, 0xD8, 0x02, 0xD7},
        {M::Jedec9F, {0xC8, 0x40, 0x13, 0x00}, 13, 0xC7, 0x52},
        {M::Jedec9F, {0xA1, 0x28, 0x13, 0x00}, 14},
        {M::Jedec9F, {0xBF, 0x25, 0x8D, 0x00}, 0xFF},  // SST answers only the next method
        {M::Jedec9F, {0x00, 0x00, 0x00, 0x00}, 0xFF},
        {M::Jedec9F, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
        {M::Query90, {0xFF, 0xFF, 0xFF, 0xBF}, 4, 0x60, 0x52, 0xAF},
        {M::Query90, {0xBF, 0xFF, 0xFF, 0x8D}, 0xFF},
        {M::QueryAB, {0xFF, 0xFF, 0xFF, 0x9D}, 3},
        {M::QueryAB, {0xFF, 0xFF, 0xFF, 0x05}, 5},
        {M::Query15, {0x1F, 0x65, 0x1F, 0x65}, 6, 0x62, 0x52, 0x02},
        {M::Id15, {0x1F, 0x65, 0x00}, 6, 0x62, 0x52, 0x02},
        {M::IdABWithDummy, {0x05, 0x05, 0x05}, 5},
        {M::IdABWithDummy, {}, 0xFF},
        {M::Query15, {0x1F}, 6, 0x62, 0x52, 0x02},  // a short reply: only its bytes count
    };
    for (const auto& decode : cases) {
        // The conditional promotes the byte to int, so it prints as a number and not as a
        // character. An empty reply has no first byte to read and shows as -1 in hex, ffffffff.
        SCOPED_TRACE(testing::Message()
                     << "method " << static_cast<int>(decode.method) << " reply[0] " << std::hex
                     << (decode.reply.empty() ? -1 : decode.reply[0]));
        const auto found = bridge::DecodeFlashId(decode.method, decode.reply);
        // No match is an empty optional, not a result that carries the unknown type, so there are
        // no opcodes to compare.
        if (decode.type == records::kFlashTypeUnknown) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        // Ends the whole test on failure, because the lines below dereference the optional.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->flashType, decode.type);
        EXPECT_EQ(found->chipEraseOpcode, decode.chipErase);
        EXPECT_EQ(found->blockEraseOpcode, decode.blockErase);
        EXPECT_EQ(found->programOpcode, decode.program);
        EXPECT_EQ(found->sectorEraseOpcode, decode.sectorErase);
    }
}

// The identification methods a bridge sees, by their opcode.
std::vector<std::uint8_t> QueriedOpcodes(BridgeWorld& world) {
    std::vector<std::uint8_t> opcodes;
    for (const auto& record : world.log()) {
        // Sub-command 0x20 carries the opcode in byte 5, sub-command 0x15 in byte 4. The second
        // kind is recorded under separate marks, so that a raw 15 or AB and its other form stay
        // apart in the list. Other sub-commands, such as the flash information query 0x23, are
        // skipped.
        if (record.cdb[2] == 0x20) {
            opcodes.push_back(record.cdb[5]);
        } else if (record.cdb[2] == 0x15) {
            opcodes.push_back(record.cdb[4] == 0xAB ? 0xAD : 0x16);  // marks for the 15 forms
        }
    }
    return opcodes;
}

struct MakerCase {
    const char* maker;
    records::FlashType type;
    // The complete list in sending order, so a query sent after the match fails the test just as a
    // missing one does.
    std::vector<std::uint8_t> queried;  // 0x16: FF 04 15 op 15; 0xAD: FF 04 15 op AB dummy
    std::uint8_t chipErase = 0xC7;
    std::uint8_t blockErase = 0xD8;
    std::uint8_t program = 0x02;
    std::uint8_t sectorErase = 0x20;
};

TEST(SpiFlashIdentificationTest, EveryMakerOfTheEmulatedFlashIsIdentified) {
    // The same maker can appear twice to reach different methods. ATMEL is named by 9F at once and
    // keeps the default opcodes; ATMEL-15 is named only at the fourth query, the raw 15, and gets
    // 62 and 52.
    const MakerCase cases[] = {
        {"PMC", 3, {0x9F}},
        {"PMC-RES", 3, {0x9F, 0x90, 0xAB}},
        {"SST", 4, {0x9F, 0x90}, 0x60, 0x52, 0xAF},
        {"ST", 5, {0x9F}},
        {"ST-RES", 5, {0x9F, 0x90, 0xAB}},
        {"ATMEL", 6, {0x9F}},
        {"ATMEL-15", 6, {0x9F, 0x90, 0xAB, 0x15}, 0x62, 0x52, 0x02},
        {"MXIC", 7, {0x9F}},
        {"WINBOND", 8, {0x9F}},
        {"AMIC", 9, {0x9F}},
        {"AMIC-7F", 9, {0x9F}},
        {"EON", 10, {0x9F}},
        {"ESMT", 11, {0x9F}},
        {"SANYO", 12, {0x9F}, 0xC7, 0xD8, 0x02, 0xD7},
        {"GIGADEVICE", 13, {0x9F}, 0xC7, 0x52},
        {"VPOWERWINS", 14, {0x9F}},
    };
    for (const auto& maker : cases) {
        SCOPED_TRACE(maker.maker);
        auto spec = BridgeWorld::Bridge(7);
        spec.flash = sim::FlashOfMaker(maker.maker);
        BridgeWorld world(spec);
        FlashParams params;
        EXPECT_EQ(bridge::ProbeFlashParams(world.path(), &params), 1);
        EXPECT_EQ(params.flashType, maker.type);
        EXPECT_EQ(params.chipEraseOpcode, maker.chipErase);
        EXPECT_EQ(params.blockEraseOpcode, maker.blockErase);
        EXPECT_EQ(params.programOpcode, maker.program);
        EXPECT_EQ(params.sectorEraseOpcode, maker.sectorErase);
        EXPECT_EQ(QueriedOpcodes(world), maker.queried);
    }
}

TEST(SpiFlashIdentificationTest, TheDummyByteFormsAnswerWhenTheRawQueriesFail) {
    // Raw queries 90, AB and 15 refused: methods 5 and 6 are what is left.
    for (const char* maker : {"ATMEL-15", "ST-RES"}) {
        SCOPED_TRACE(maker);
        auto spec = BridgeWorld::Bridge(7);
        spec.flash = sim::FlashOfMaker(maker);
        BridgeWorld world(spec);
        // The rule looks at byte 5, where the raw form has its opcode. The sub-command 0x15 forms
        // have theirs in byte 4 and still get through. A refusal of these three queries does not
        // end the probe, unlike a refusal of 9F.
        for (const std::uint8_t opcode : {0x90, 0xAB, 0x15}) {
            world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(5, opcode).always());
        }
        FlashParams params;
        EXPECT_EQ(bridge::ProbeFlashParams(world.path(), &params), 1);
        const bool atmel = std::string(maker) == "ATMEL-15";
        EXPECT_EQ(params.flashType, atmel ? 6 : 5);
        EXPECT_EQ(params.chipEraseOpcode, atmel ? 0x62 : 0xC7);
        const auto queried = QueriedOpcodes(world);
        // The probe stops at a match, so the last query is the one that named the flash: 0x16 for
        // ATMEL-15, and 0xAD, one step later, for ST-RES.
        EXPECT_EQ(queried.back(), atmel ? 0x16 : 0xAD);
    }
}

TEST(SpiFlashIdentificationTest, AFlashNoMethodNamesIsNotASuccess) {
    auto spec = BridgeWorld::Bridge(7);
    spec.flash = sim::FlashOfMaker("NONE");
    BridgeWorld world(spec);
    FlashParams params;
    // A value that differs from the default, to show that a failed probe still overwrites the
    // opcodes: C7 is expected afterwards.
    params.chipEraseOpcode = 0x11;
    EXPECT_EQ(bridge::ProbeFlashParams(world.path(), &params), 0);
    EXPECT_EQ(params.flashType, records::kFlashTypeUnknown);
    EXPECT_EQ(params.chipEraseOpcode, 0xC7);
    // With no match, all six methods are tried, which shows their full order.
    EXPECT_EQ(QueriedOpcodes(world),
              (std::vector<std::uint8_t>{0x9F, 0x90, 0xAB, 0x15, 0x16, 0xAD}));
}

TEST(SpiFlashIdentificationTest, ABridgeThatRefusesTheJedecQueryIdentifiesNothing) {
    auto spec = BridgeWorld::Bridge(7);
    spec.flash = sim::FlashOfMaker("ATMEL-15");
    BridgeWorld world(spec);
    // ATMEL-15 would be named by the raw 15 query, but a refused 9F ends the probe before it gets
    // there. Hence the single command in the log.
    world.bridge().faults().add(sim::FaultRule::On(0xFF).withByte(5, 0x9F).checkCondition());
    FlashParams params;
    EXPECT_EQ(bridge::ProbeFlashParams(world.path(), &params), 0);
    EXPECT_EQ(params.flashType, records::kFlashTypeUnknown);
    EXPECT_EQ(world.log().size(), 1u);
}

struct FlashTypeCase {
    const char* name;
    std::uint8_t chipType;
    std::optional<std::uint8_t> flashInfo;  // byte 0 of FF 04 23; nullopt: refused
    // Mostly a maker whose type differs from the firmware's answer, so that the result tells which
    // of the two sources was used.
    const char* maker;
    records::FlashType expected;
    bool probes;
};

TEST(SpiFlashIdentificationTest, FlashTypeOfAPort) {
    // Where the firmware's code is taken, the result is two higher: 3 gives 5, 0 gives 2 and 6
    // gives 8. When a probe names nothing, chip type 9 falls back to that value, 2, while chip
    // type 18 reports 0xFF.
    const FlashTypeCase cases[] = {
        {"chip type 0 asks nothing", 0, 5, "WINBOND", 0xFF, false},
        {"chip type 26 asks nothing", 26, 5, "WINBOND", 0xFF, false},
        {"chip type 4 takes the firmware's 3 as ST/MXIC", 4, 3, "WINBOND", 5, false},
        {"chip type 19 probes behind a 3", 19, 3, "WINBOND", 8, true},
        {"chip type 13 probes behind a 3", 13, 3, "GIGADEVICE", 13, true},
        {"chip type 25 does not probe behind a 3", 25, 3, "WINBOND", 5, false},
        {"a firmware that names no flash is probed", 9, 0, "EON", 10, true},
        {"an unidentified flash keeps the firmware's answer", 9, 0, "NONE", 2, true},
        {"flash information refused", 4, std::nullopt, "WINBOND", 0xFF, false},
        {"chip type 7 always probes", 7, 6, "SST", 4, true},
        {"chip type 18 with an unknown flash", 18, 6, "NONE", 0xFF, true},
        {"the firmware's own code", 15, 6, "MXIC", 8, false},
    };
    for (const auto& flashType : cases) {
        SCOPED_TRACE(flashType.name);
        auto spec = BridgeWorld::Bridge(flashType.chipType);
        spec.flash = sim::FlashOfMaker(flashType.maker);
        // For a refused query the 0 is a mere filler, since the fault rule below rejects the
        // command.
        spec.flashChannel.flashInfo = flashType.flashInfo.value_or(0);
        BridgeWorld world(spec);
        if (!flashType.flashInfo) {
            world.bridge().faults().add(
                sim::FaultRule::On(0xFF).withByte(2, 0x23).checkCondition());
        }
        EXPECT_EQ(bridge::GetFlashType(flashType.chipType, world.path()), flashType.expected);
        const auto log = world.log();
        // Chip types outside 1 to 25 must not send a single command, while those inside ask for
        // the flash information or probe.
        const bool asked = flashType.chipType >= 1 && flashType.chipType <= 25;
        EXPECT_EQ(!log.empty(), asked);
        EXPECT_EQ(!QueriedOpcodes(world).empty(), flashType.probes);
    }
}

TEST(SpiFlashIdentificationTest, FlashTypeNames) {
    EXPECT_EQ(records::FlashTypeName(3), "PMC");
    EXPECT_EQ(records::FlashTypeName(7), "MXIC/KH");
    EXPECT_EQ(records::FlashTypeName(14), "VPOWERWINS");
    // The codes on both sides of the named range 3 to 14. Code 2 matters in practice, because
    // GetFlashType returns it for an unidentified flash.
    for (const records::FlashType other : {0, 1, 2, 15, 0xFF}) {
        EXPECT_EQ(records::FlashTypeName(other), "Unknown");
    }
}

TEST(SpiFlashIdentificationFuzz, RandomRepliesDecodeToAKnownMakerOrNothing) {
    // A fixed seed repeats the same replies on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    const FlashIdMethod methods[] = {FlashIdMethod::Jedec9F, FlashIdMethod::Query90,
                                     FlashIdMethod::QueryAB, FlashIdMethod::Query15,
                                     FlashIdMethod::Id15,    FlashIdMethod::IdABWithDummy};
    for (int round = 0; round < 20000; ++round) {
        // Lengths 0 to 8 include the empty reply and those too short for the byte a rule wants.
        Bytes reply(random() % 9);
        for (auto& byte : reply) {
            // Mostly the bytes the rules look for, so that matches happen.
            const std::uint8_t likely[] = {0x7F, 0x37, 0x9D, 0xBF, 0x05, 0x1F, 0xC2, 0x62, 0xFF};
            byte = random() % 2 ? likely[random() % 9] : static_cast<std::uint8_t>(random());
        }
        const auto found = bridge::DecodeFlashId(methods[random() % 6], reply);
        if (found) {
            // Finding nothing is a valid outcome; a match has to lie within the named makers, 3 to
            // 14.
            EXPECT_GE(found->flashType, records::kFlashTypePmc);
            EXPECT_LE(found->flashType, records::kFlashTypeVpowerWins);
            EXPECT_NE(records::FlashTypeName(found->flashType), "Unknown");
        }
    }
}

TEST(SpiFlashIdentificationFuzz, ProbingAnyJedecIdIsASuccessExactlyWhenAMakerIsNamed) {
    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round) {
        auto spec = BridgeWorld::Bridge(7);
        spec.flash.maker = "";  // a part the emulator knows only by its JEDEC ID
        spec.flash.jedecId = {static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random())};
        // Random IDs rarely start with 7F or 37, whose rules look at further bytes. Every third
        // round forces one of them: round 0 is even and takes 37, round 3 is odd and takes 7F.
        if (round % 3 == 0) {
            spec.flash.jedecId[0] = round % 2 ? 0x7F : 0x37;
        }
        BridgeWorld world(spec);
        FlashParams params;
        const int result = bridge::ProbeFlashParams(world.path(), &params);
        // The query returns four bytes but the ID has three, so the expected reply starts over
        // with the first ID byte.
        const Bytes reply = {spec.flash.jedecId[0], spec.flash.jedecId[1], spec.flash.jedecId[2],
                             spec.flash.jedecId[0]};
        const auto expected = bridge::DecodeFlashId(FlashIdMethod::Jedec9F, reply);
        EXPECT_EQ(result, expected ? 1 : 0);
        EXPECT_EQ(params.flashType, expected ? expected->flashType : records::kFlashTypeUnknown);
    }
}

}  // namespace
