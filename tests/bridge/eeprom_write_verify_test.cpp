// The verified configuration-memory write and the writability test, on a
// simulated bridge with a serial EEPROM: the commands sent and the memory left.
#include "bridge/eeprom_write_verify.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using sim::FaultRule;
using Eeprom = std::array<std::uint8_t, sim::kEepromBytes>;

constexpr std::uint8_t kTaskFile = 0xDF;
// Position in the command block that tells a read from a write. Both the fault rules and the
// Operations trace go by it.
constexpr std::size_t kOperationByte = 11;
constexpr std::uint8_t kRead = 0xFA;
constexpr std::uint8_t kWrite = 0xFB;

// Makes an image whose bytes step by 3 and wrap at 256, so no two positions hold the same value
// and a shifted image would not compare equal. Seeds 0x10 and 0x80 differ at every position, which
// tells old contents from new.
Eeprom Pattern(std::uint8_t seed) {
    Eeprom bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + 3 * i);
    }
    return bytes;
}

sim::BridgeSpec EepromBridge(bool readOnly = false) {
    auto spec = BridgeWorld::Bridge(7);
    spec.eeprom = Pattern(0x10);
    spec.eepromReadOnly = readOnly;
    return spec;
}

// Limits a fault to one kind of operation, so that writes can fail while reads still work, and the
// reverse.
FaultRule On(std::uint8_t operation) {
    return FaultRule::On(kTaskFile).withByte(kOperationByte, operation);
}

// The operations the bridge received, in order: 'R' reads, 'W' writes.
std::string Operations(BridgeWorld& world) {
    std::string ops;
    for (const auto& record : world.log()) {
        const auto cdb = bridge_test::Cdb(record);
        // Any other command shows up as a question mark, so unexpected traffic breaks the
        // comparison instead of going unnoticed.
        ops += cdb[kOperationByte] == kRead ? 'R' : cdb[kOperationByte] == kWrite ? 'W' : '?';
    }
    return ops;
}

TEST(WriteEepromVerified, WritesOnceAndReadsBack) {
    BridgeWorld world(EepromBridge());
    // Empties the log, so the trace below holds only the commands of the call under test.
    world.forget();
    const Eeprom image = Pattern(0x80);
    EXPECT_EQ(bridge::WriteEepromVerified(world.path(), image.data(), 0), 1);
    EXPECT_EQ(Operations(world), "WR") << "a tries value of 0 writes once";
    EXPECT_EQ(world.bridge().eeprom(), image);
}

TEST(WriteEepromVerified, RetriesFailedWritesAndVerifiesOnce) {
    BridgeWorld world(EepromBridge());
    // Two of the three tries are used up by failures and the third write is taken, which leads on
    // to the read.
    world.bridge().faults().add(On(kWrite).forTimes(2).checkCondition());
    // Byte 127 is the last of the image, so this also shows that the comparison runs to the very
    // end.
    world.bridge().faults().add(On(kRead).corrupt({127}, 0x01));
    world.forget();
    const Eeprom image = Pattern(0x80);
    EXPECT_EQ(bridge::WriteEepromVerified(world.path(), image.data(), 3), 0)
        << "byte 127 read back different";
    EXPECT_EQ(Operations(world), "WWWR") << "no fourth write after a failed verification";
}

TEST(WriteEepromVerified, FailsWhenNoWriteIsTakenOrTriesAreNegative) {
    BridgeWorld world(EepromBridge());
    world.bridge().faults().add(On(kWrite).always().checkCondition());
    world.forget();
    const Eeprom image = Pattern(0x80);
    EXPECT_EQ(bridge::WriteEepromVerified(world.path(), image.data(), 2), 0);
    // The trace has no read: with no write accepted there is nothing to verify.
    EXPECT_EQ(Operations(world), "WW");
    world.forget();
    // A negative count sends no command at all, unlike 0, which still writes once.
    EXPECT_EQ(bridge::WriteEepromVerified(world.path(), image.data(), -1), 0);
    EXPECT_EQ(Operations(world), "");
}

TEST(WriteEepromVerified, AReadOnlyMemoryFailsTheReadBack) {
    BridgeWorld world(EepromBridge(true));
    const Eeprom image = Pattern(0x80);
    EXPECT_EQ(bridge::WriteEepromVerified(world.path(), image.data(), 1), 0);
    // The old pattern is still in place, so a result of 1 would have claimed a write that never
    // reached the memory.
    EXPECT_EQ(world.bridge().eeprom(), Pattern(0x10));
}

TEST(TestEepromWritable, TakesBothPatternsAndPutsTheContentsBack) {
    BridgeWorld world(EepromBridge());
    world.forget();
    EXPECT_EQ(bridge::TestEepromWritable(world.path()), 1);
    // Save the contents, write and read back the first pattern, do the same with the second, then
    // write the saved contents. This puts the two pattern writes at log entries 1 and 3.
    EXPECT_EQ(Operations(world), "RWRWRW");
    const auto log = world.log();
    // The second pattern swaps the two values, so every bit of bytes 120 and 121 is tried both as
    // 0 and as 1. The saved bytes there are 0x78 and 0x7B, which match neither pattern.
    EXPECT_EQ(log[1].dataOut[120], 0xAA);
    EXPECT_EQ(log[1].dataOut[121], 0x55);
    EXPECT_EQ(log[3].dataOut[120], 0x55);
    EXPECT_EQ(log[3].dataOut[121], 0xAA);
    EXPECT_EQ(world.bridge().eeprom(), Pattern(0x10));
}

TEST(TestEepromWritable, AMemoryThatKeptItsContentsIsNotWrittenAgain) {
    BridgeWorld world(EepromBridge(true));
    world.forget();
    EXPECT_EQ(bridge::TestEepromWritable(world.path()), 0);
    // The read back ends the test after the first pattern, with neither a second pattern nor a
    // restoring write.
    EXPECT_EQ(Operations(world), "RWR");
    EXPECT_EQ(world.bridge().eeprom(), Pattern(0x10));
}

// Every way out after a pattern was written leaves the saved contents.
struct FailedCheck {
    const char* name;
    FaultRule fault;
    int result;
    // Expected trace. Where a pattern was written, the final W is the write that puts the saved
    // contents back.
    const char* operations;
};

void PrintTo(const FailedCheck& c, std::ostream* os) {
    *os << c.name;
}

class TestEepromWritableFails : public testing::TestWithParam<FailedCheck> {};

TEST_P(TestEepromWritableFails, LeavesTheSavedContents) {
    BridgeWorld world(EepromBridge());
    world.bridge().faults().add(GetParam().fault);
    world.forget();
    EXPECT_EQ(bridge::TestEepromWritable(world.path()), GetParam().result);
    EXPECT_EQ(Operations(world), GetParam().operations);
    EXPECT_EQ(world.bridge().eeprom(), Pattern(0x10));
}

// Reads are counted from the one that saves the contents, so the second read checks the first
// pattern and the third read the second. A failed write is logged too: in RWRWW the fourth command
// is the refused pattern and the fifth the restore. If the first read fails, nothing has been
// saved or changed, so no write follows.
INSTANTIATE_TEST_SUITE_P(
    EveryExit, TestEepromWritableFails,
    testing::Values(
        FailedCheck{"first pattern read wrong", On(kRead).nth(2).corrupt({120}, 0x01), 0, "RWRW"},
        FailedCheck{"second pattern read wrong", On(kRead).nth(3).corrupt({121}, 0x01), 0,
                    "RWRWRW"},
        FailedCheck{"read back fails", On(kRead).nth(2).checkCondition(), 0, "RWRW"},
        FailedCheck{"second pattern write fails", On(kWrite).nth(2).checkCondition(), 0, "RWRWW"},
        FailedCheck{"first read fails", On(kRead).nth(1).checkCondition(), 0, "R"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            // Test names may not contain spaces, so "first read fails" becomes first_read_fails.
            // The cast is needed because isalnum is undefined for negative char values.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

}  // namespace
