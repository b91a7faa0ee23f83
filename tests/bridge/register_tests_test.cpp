// The bridge register tests against the emulated registers.
#include "bridge/register_tests.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using Bytes = std::vector<std::uint8_t>;

// Drives the bridge register functions by device path against a simulated bridge, and judges them
// by their return value, by the commands the bridge logged and by the memory left behind. A test
// fills the bridge's memory or its register settings, plants a fault where it needs one, and then
// makes the call. Faults have to be planted before the call they are meant to hit. Reads and
// writes of memory share the opcode 0xDF and differ in byte 11, which is what these two values are
// matched against.
constexpr std::uint8_t kReadMemory = 0xFD;
constexpr std::uint8_t kWriteMemory = 0xFE;

// Matches on byte 11 as well as the opcode, because 0xDF alone would hit reads and writes alike
// and a test could not fail one and let the other through.
sim::FaultRule OnMemory(std::uint8_t op) {
    return sim::FaultRule::On(0xDF).withByte(11, op);
}

struct LinkCase {
    std::uint8_t chipType;
    std::uint16_t address;
    Bytes word;
    int expected;
};

TEST(RegisterTestsTest, Usb3LinkReadsTheRegisterOfTheChipFamily) {
    // Two layouts are pinned here. At 0x5080 the answer turns from 0 to 1 between byte 0 values 7
    // and 8. At 0x505E bytes 1 and 2 must be 0 and 1, while bytes 0 and 3 may hold 0xFF without
    // changing the answer. Types 18 and 26 sit just outside the range 19 to 25: the row for 18
    // puts an 8 at 0x5080 and still expects 0, since that type is answered from 0x505E.
    const LinkCase cases[] = {
        {19, 0x5080, {7, 0, 0, 0}, 0},
        {19, 0x5080, {8, 0, 0, 0}, 1},
        {25, 0x5080, {0xFF, 0, 0, 0}, 1},
        {13, 0x505E, {0x00, 0x00, 0x01, 0x00}, 1},
        {13, 0x505E, {0x00, 0x01, 0x01, 0x00}, 0},
        {4, 0x505E, {0xFF, 0x00, 0x01, 0xFF}, 1},
        {26, 0x505E, {0x00, 0x00, 0x02, 0x00}, 0},
        {18, 0x5080, {8, 0, 0, 0}, 0},
    };
    for (const auto& link : cases) {
        SCOPED_TRACE(testing::Message() << "chip type " << +link.chipType);
        BridgeWorld world(BridgeWorld::Bridge(link.chipType));
        // Clears both registers first, because the world presets a link for some chip types, 13
        // and 19 among them. Without this, a read of the wrong address could still give the
        // expected 1.
        world.bridge().setMemory(0x5080, Bytes(4, 0));
        world.bridge().setMemory(0x505E, Bytes(4, 0));
        world.bridge().setMemory(link.address, link.word);
        EXPECT_EQ(bridge::QueryUsb3Link(world.path(), link.chipType), link.expected);
        const auto log = world.log();
        ASSERT_EQ(log.size(), 1u);
        // Types 19 to 25 inclusive ask for 0x5080, others for 0x505E. The address travels high
        // byte first in bytes 6 and 7, so 0x505E becomes 0x50, 0x5E, and byte 4 asks for four
        // bytes.
        const std::uint16_t asked = link.chipType >= 19 && link.chipType <= 25 ? 0x5080 : 0x505E;
        EXPECT_EQ(log[0].cdbBytes(),
                  (Bytes{0xDF, 0x10, 0x00, 0x00, 0x04, 0x00, static_cast<std::uint8_t>(asked >> 8),
                         static_cast<std::uint8_t>(asked), 0, 0, 0, 0xFD}));
    }
}

// An unset link leaves the choice to the simulated chip type, which gives 1 for 13, 19 and 12 and
// 0 for 4. A set value wins over that default in both directions, as the rows for 19 and 4 show.
TEST(RegisterTestsTest, Usb3LinkFollowsTheWorldsLinkSetting) {
    struct {
        std::uint8_t chipType;
        std::optional<bool> link;
        int expected;
    } const cases[] = {
        {13, std::nullopt, 1}, {19, std::nullopt, 1}, {4, std::nullopt, 0},
        {19, false, 0},        {4, true, 1},          {12, std::nullopt, 1},
    };
    for (const auto& link : cases) {
        SCOPED_TRACE(testing::Message() << "chip type " << +link.chipType);
        auto spec = BridgeWorld::Bridge(link.chipType);
        spec.registers.usb3Link = link.link;
        BridgeWorld world(spec);
        EXPECT_EQ(bridge::QueryUsb3Link(world.path(), link.chipType), link.expected);
    }
}

TEST(RegisterTestsTest, Usb3LinkIsZeroWhenTheReadFails) {
    BridgeWorld world(BridgeWorld::Bridge(19));
    // Type 19 reads as linked by default, so the 0 below has to come from the failed read.
    world.bridge().faults().add(OnMemory(kReadMemory).checkCondition());
    EXPECT_EQ(bridge::QueryUsb3Link(world.path(), 19), 0);
}

TEST(RegisterTestsTest, FirmwareLevelIsByteOneOfFDB0) {
    // The limit lies between 0xB3 and 0xB4, and 0xFF shows that higher levels pass too. The bytes
    // around the level all hold 0xB4, so looking at the wrong one would turn the rows for 0xB3 and
    // 0x00 into 1.
    const std::pair<std::uint8_t, int> cases[] = {{0xB3, 0}, {0xB4, 1}, {0xFF, 1}, {0x00, 0}};
    for (const auto& [level, expected] : cases) {
        SCOPED_TRACE(+level);
        BridgeWorld world(BridgeWorld::Bridge(12));
        world.bridge().setMemory(0xFDB0, Bytes{0xB4, level, 0xB4, 0xB4});
        EXPECT_EQ(bridge::IsFirmwareLevel180(world.path()), expected);
    }
    auto spec = BridgeWorld::Bridge(12);
    spec.registers.firmwareLevel = 0xB3;
    BridgeWorld knob(spec);
    EXPECT_EQ(bridge::IsFirmwareLevel180(knob.path()), 0);
    knob.bridge().faults().add(OnMemory(kReadMemory).checkCondition());
    // Byte 1 now holds a level that would pass, so the 0 below shows that the failed read decides.
    knob.bridge().setMemory(0xFDB0, Bytes{0, 0xB4, 0, 0});
    EXPECT_EQ(bridge::IsFirmwareLevel180(knob.path()), 0);
}

// Appends the outgoing data to the CDB, so one comparison covers the order of commands and what
// was written. A read gives 12 bytes, a one-byte write 14.
std::vector<Bytes> MemoryCommands(BridgeWorld& world) {
    std::vector<Bytes> commands;
    for (const auto& record : world.log()) {
        Bytes command = record.cdbBytes();
        command.insert(command.end(), record.dataOut.begin(), record.dataOut.end());
        commands.push_back(command);
    }
    return commands;
}

const Bytes kRead506A = {0xDF, 0x10, 0x00, 0x00, 0x01, 0x00, 0x50, 0x6A, 0, 0, 0, 0xFD};
Bytes Write506A(std::uint8_t value) {
    // One byte travels as two: the byte and a 0.
    return {0xDF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x50, 0x6A, 0, 0, 0, 0xFE, value, 0x00};
}

// The probe saves the value, writes 0 and reads back. A plain register returns the 0 unchanged,
// which means no answer, so the saved 0x5C is written back as it is.
TEST(RegisterTestsTest, Probe506AOnAPlainRegisterRestoresItUnchanged) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    world.bridge().setMemory(0x506A, Bytes{0x5C});
    EXPECT_EQ(bridge::ProbeRegister506A(world.path()), 0);
    EXPECT_EQ(MemoryCommands(world),
              (std::vector<Bytes>{kRead506A, Write506A(0x00), kRead506A, Write506A(0x5C)}));
    EXPECT_EQ(world.bridge().memory(0x506A, 1), Bytes{0x5C});
}

// Here the written 0x00 reads back as 0x01, which counts as an answer. The restore must allow for
// the inversion: 0x5D is sent so that 0x5C is stored, whereas sending 0x5C would leave 0x5D.
TEST(RegisterTestsTest, Probe506AOnAnAnsweringRegisterFlipsBitZeroBack) {
    auto spec = BridgeWorld::Bridge(13);
    spec.registers.probe506AAnswers = true;
    BridgeWorld world(spec);
    world.bridge().setMemory(0x506A, Bytes{0x5C});
    EXPECT_EQ(bridge::ProbeRegister506A(world.path()), 1);
    EXPECT_EQ(MemoryCommands(world),
              (std::vector<Bytes>{kRead506A, Write506A(0x00), kRead506A, Write506A(0x5D)}));
    // The register inverts bit 0 of what is written: it ends as it began.
    EXPECT_EQ(world.bridge().memory(0x506A, 1), Bytes{0x5C});
}

// If the first read fails there is no value to restore, so the probe must stop before its first
// write.
TEST(RegisterTestsTest, Probe506ALeavesAnUnreadableRegisterAlone) {
    auto spec = BridgeWorld::Bridge(13);
    spec.registers.probe506AAnswers = true;
    BridgeWorld world(spec);
    world.bridge().setMemory(0x506A, Bytes{0x5C});
    world.bridge().faults().add(OnMemory(kReadMemory).checkCondition());
    EXPECT_EQ(bridge::ProbeRegister506A(world.path()), 0);
    EXPECT_EQ(MemoryCommands(world), std::vector<Bytes>{kRead506A});
    EXPECT_EQ(world.bridge().memory(0x506A, 1), Bytes{0x5C});
}

// Once the probe has tried to write, it sends the saved value back even if that write or the
// read-back failed. It sends 0x5C, not 0x5D, since the flipped value is used only after a
// read-back that answered.
TEST(RegisterTestsTest, Probe506ARestoresAfterAFailedWriteOrReadBack) {
    auto spec = BridgeWorld::Bridge(13);
    spec.registers.probe506AAnswers = true;
    {
        BridgeWorld world(spec);
        world.bridge().setMemory(0x506A, Bytes{0x5C});
        world.bridge().faults().add(OnMemory(kWriteMemory).checkCondition());
        EXPECT_EQ(bridge::ProbeRegister506A(world.path()), 0);
        EXPECT_EQ(MemoryCommands(world),
                  (std::vector<Bytes>{kRead506A, Write506A(0x00), Write506A(0x5C)}));
    }
    {
        BridgeWorld world(spec);
        world.bridge().setMemory(0x506A, Bytes{0x5C});
        // The first read fetches the value to save; the second is the read-back, and that is the
        // one to fail here.
        world.bridge().faults().add(OnMemory(kReadMemory).nth(2).checkCondition());
        EXPECT_EQ(bridge::ProbeRegister506A(world.path()), 0);
        EXPECT_EQ(MemoryCommands(world),
                  (std::vector<Bytes>{kRead506A, Write506A(0x00), kRead506A, Write506A(0x5C)}));
    }
}

// Bit 4 is OR-ed in and the other bits stay: 0x21 becomes 0x31. The byte at 0x5008 already has the
// bit and keeps 0x10, yet it is still written, which makes four commands.
TEST(RegisterTestsTest, RegisterBitsSetBitFourAt5000Then5008) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    world.bridge().setMemory(0x5000, Bytes{0x21, 0x02, 0x03, 0x04});
    world.bridge().setMemory(0x5008, Bytes{0x10, 0xFF, 0x00, 0x80});
    EXPECT_EQ(bridge::SetBridgeRegisterBits(world.path()), 1);
    EXPECT_EQ(world.bridge().memory(0x5000, 4), (Bytes{0x31, 0x02, 0x03, 0x04}));
    EXPECT_EQ(world.bridge().memory(0x5008, 4), (Bytes{0x10, 0xFF, 0x00, 0x80}));
    EXPECT_EQ(world.log().size(), 4u);
    EXPECT_EQ(bridge::ProbeBridgeRegister(world.path()), 1);
}

TEST(RegisterTestsTest, RegisterBitsStopAtTheFirstFailure) {
    for (std::uint32_t failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        BridgeWorld world(BridgeWorld::Bridge(13));
        // Commands alternate read, write, read, write.
        const std::uint8_t op = failing % 2 == 1 ? kReadMemory : kWriteMemory;
        // Turns the position in the sequence into a count per kind: command 3 is the second read,
        // (3 + 1) / 2 = 2, and command 4 is the second write, 5 / 2 = 2 in integer division.
        world.bridge().faults().add(OnMemory(op).nth((failing + 1) / 2).checkCondition());
        EXPECT_EQ(bridge::SetBridgeRegisterBits(world.path()), 0);
        // The failing command is logged too, so the log length equals its position when nothing
        // follows it.
        EXPECT_EQ(world.log().size(), failing);
    }
}

TEST(RegisterTestsTest, ProbeBridgeRegisterFailsWithItsRead) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    world.bridge().faults().add(OnMemory(kReadMemory).checkCondition());
    EXPECT_EQ(bridge::ProbeBridgeRegister(world.path()), 0);
    EXPECT_EQ(world.log()[0].cdbBytes(),
              (Bytes{0xDF, 0x10, 0x00, 0x00, 0x04, 0x00, 0x50, 0x08, 0, 0, 0, 0xFD}));
}

}  // namespace
