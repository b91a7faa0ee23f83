// The task-file family and the identification commands: the bytes each
// function puts on the wire, and what it makes of the bridge's answers.
#include "bridge/taskfile_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/sim/identify_data.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;
using platform::DataDirection;
using sim::FaultRule;
using Bytes = std::vector<std::uint8_t>;

// Some commands take a device record where others take a path; this wraps the world's path for
// them. The copy stops one short of the array's size to leave room for the terminator.
records::BridgeDeviceRecord RecordOf(const BridgeWorld& world) {
    records::BridgeDeviceRecord record;
    std::strncpy(record.interfaceDetail.devicePath, world.path(), records::kInterfacePathChars - 1);
    return record;
}

struct Golden {
    const char* name;
    // Gets only the path, so each row fixes its remaining arguments itself and uses the shared
    // buffer.
    std::function<void(const char* path)> call;
    // In the rows that start with 0xDF, byte 1 has 0x10 set for reads, bytes 2-4 hold the length
    // high byte first (0x10200 is 01 02 00) and byte 11 holds the command. Bridge memory puts its
    // address in bytes 6-7, flash in bytes 8-10.
    Bytes cdb;  // bytes 0-11
    DataDirection direction;
    // Can differ from the length inside the command: a one-byte transfer still says 1 in byte 4,
    // but the request moves 2 bytes. A length of zero stays zero.
    std::uint32_t onTheWire;
    // In seconds: 10 for the rows that read and 50 for those that write, raised to 100 when both
    // low erase bits of a flash write are set.
    std::uint32_t timeOut;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const Golden& c, std::ostream* os) {
    *os << c.name;
}

// Big enough for the largest transfer of the table.
Bytes buffer(0x11000, 0x5A);

// Each field gets a different low byte, 03 to 07 in order, so two fields swapped in the command
// would show. The high bytes are there to prove that they are dropped.
records::AtaTaskFile TaskFile(bool in, std::uint32_t length) {
    records::AtaTaskFile taskFile;
    taskFile.dataIn = in ? 1 : 0;
    taskFile.length = length;
    taskFile.features = 0x1203;  // only the low bytes travel
    taskFile.sectorCount = 0x0104;
    taskFile.lbaLow = 0x0205;
    taskFile.lbaMid = 0x0306;
    taskFile.lbaHigh = 0x0407;
    taskFile.device = 0xE0;
    taskFile.command = 0xC8;
    return taskFile;
}

// The length is given twice, in the task file and as an argument; passing one value to both keeps
// them equal.
void ExecTaskFile(const char* path, bool in, std::uint32_t length) {
    records::BridgeDeviceRecord record;
    std::strncpy(record.interfaceDetail.devicePath, path, records::kInterfacePathChars - 1);
    (void)bridge::ExecAtaTaskFile(record, TaskFile(in, length), buffer.data(), length);
}

// One row per function or variant worth telling apart. In the flash writes only some erase bits
// reach byte 1: 0xFA goes out as 0x82, so bits 3 to 6 are masked off, while 0x83 passes whole.
// 0x82 keeps the 50 seconds because bit 0 is clear. The whole-chip erase sends no data, so it
// passes a null buffer with length 0.
const Golden kGolden[] = {
    {"ReadBridgeStatusWord",
     [](const char* p) { (void)bridge::ReadBridgeStatusWord(p, buffer.data()); },
     {0xDF, 0x10, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0xFF},
     DataDirection::In,
     2,
     10},
    {"ReadBridgeEeprom",
     [](const char* p) { (void)bridge::ReadBridgeEeprom(p, buffer.data(), 128); },
     {0xDF, 0x10, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0xFA},
     DataDirection::In,
     128,
     10},
    {"WriteBridgeEeprom",
     [](const char* p) { (void)bridge::WriteBridgeEeprom(p, buffer.data(), 128); },
     {0xDF, 0x00, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0xFB},
     DataDirection::Out,
     128,
     50},
    {"ReadBridgeMemory",
     [](const char* p) { (void)bridge::ReadBridgeMemory(p, buffer.data(), 0x5080, 4); },
     {0xDF, 0x10, 0, 0, 4, 0, 0x50, 0x80, 0, 0, 0, 0xFD},
     DataDirection::In,
     4,
     10},
    {"ReadBridgeMemoryOfRecord",
     [](const char* p) {
         // This variant takes a record, so the row builds one around the path before the call.
         records::BridgeDeviceRecord record;
         std::strncpy(record.interfaceDetail.devicePath, p, records::kInterfacePathChars - 1);
         (void)bridge::ReadBridgeMemoryOfRecord(record, buffer.data(), 0x720F, 1);
     },
     {0xDF, 0x10, 0, 0, 1, 0, 0x72, 0x0F, 0, 0, 0, 0xFD},
     DataDirection::In,
     2,
     10},
    {"WriteBridgeMemory",
     [](const char* p) { (void)bridge::WriteBridgeMemory(p, buffer.data(), 0x506A, 1); },
     {0xDF, 0x00, 0, 0, 1, 0, 0x50, 0x6A, 0, 0, 0, 0xFE},
     DataDirection::Out,
     2,
     50},
    {"CheckSmartStatus",
     [](const char* p) { (void)bridge::CheckSmartStatus(p); },
     {0xDF, 0x10, 0, 0, 1, 0xDA, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0},
     DataDirection::In,
     2,
     10},
    {"ExecAtaTaskFileIn",
     [](const char* p) { ExecTaskFile(p, true, 0x10200); },
     {0xDF, 0x10, 0x01, 0x02, 0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0xE0, 0xC8},
     DataDirection::In,
     0x10200,
     10},
    {"ExecAtaTaskFileOutWithoutData",
     [](const char* p) { ExecTaskFile(p, false, 0); },
     {0xDF, 0x00, 0, 0, 0, 0x03, 0x04, 0x05, 0x06, 0x07, 0xE0, 0xC8},
     DataDirection::Out,
     0,
     50},
    {"SendTaskFileIdentify",
     [](const char* p) { (void)bridge::SendTaskFileIdentify(p, 0xB0, 0xA1, buffer.data()); },
     {0xDF, 0x10, 0, 0x02, 0x00, 0, 0, 0, 0, 0, 0xB0, 0xA1},
     DataDirection::In,
     512,
     10},
    {"ReadIdentifyDataSat",
     [](const char* p) { (void)bridge::ReadIdentifyData(p, buffer.data(), 1); },
     {0xA1, 0x08, 0x0E, 0x00, 0x01, 0, 0, 0, 0xA0, 0xEC, 0, 0},
     DataDirection::In,
     512,
     10},
    {"ReadInquiryData",
     [](const char* p) { (void)bridge::ReadInquiryData(p, buffer.data(), 40); },
     {0x12, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0},
     DataDirection::In,
     40,
     10},
    {"ReadInquiryVpdC3",
     [](const char* p) { (void)bridge::ReadInquiryVpdC3(p, buffer.data(), 84); },
     {0x12, 0x01, 0xC3, 0, 84, 0, 0, 0, 0, 0, 0, 0},
     DataDirection::In,
     84,
     10},
    {"ReadFlashBlockDf",
     [](const char* p) { (void)bridge::ReadFlashBlockDf(p, 0x123456, buffer.data(), 8192); },
     {0xDF, 0x10, 0, 0x20, 0x00, 0, 0, 0, 0x12, 0x34, 0x56, 0xFA},
     DataDirection::In,
     8192,
     10},
    {"WriteFlashBlockDfSector",
     [](const char* p) { (void)bridge::WriteFlashBlockDf(p, 0x00D000, buffer.data(), 512, 0x01); },
     {0xDF, 0x01, 0, 0x02, 0x00, 0, 0, 0, 0x00, 0xD0, 0x00, 0xFB},
     DataDirection::Out,
     512,
     50},
    {"WriteFlashBlockDfFlagsMasked",
     [](const char* p) { (void)bridge::WriteFlashBlockDf(p, 0x010000, buffer.data(), 4096, 0xFA); },
     {0xDF, 0x82, 0, 0x10, 0x00, 0, 0, 0, 0x01, 0x00, 0x00, 0xFB},
     DataDirection::Out,
     4096,
     50},
    {"WriteFlashBlockDfChipEraseMarked",
     [](const char* p) { (void)bridge::WriteFlashBlockDf(p, 0, buffer.data(), 4096, 0x83); },
     {0xDF, 0x83, 0, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0xFB},
     DataDirection::Out,
     4096,
     100},
    {"WriteFlashBlockDfWholeChipErase",
     [](const char* p) { (void)bridge::WriteFlashBlockDf(p, 0, nullptr, 0, 3); },
     {0xDF, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFB},
     DataDirection::Out,
     0,
     100},
};

// The fixture holds no state; the rows of the table are its parameters.
class GoldenCdb : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenCdb, GoesOutAsTwelveBytesWithItsDirectionLengthAndTimeOut) {
    const auto& golden = GetParam();
    // Built anew for each row, so the log holds nothing but this row's traffic.
    BridgeWorld world(BridgeWorld::Bridge(13));
    golden.call(world.path());
    const auto log = world.log();
    // Exactly one entry also proves that the function neither retries nor sends a helper command
    // of its own.
    ASSERT_EQ(log.size(), 1u);
    // INQUIRY needs only six bytes but is sent as twelve like the others, padded with zeros.
    EXPECT_EQ(log[0].cdbLength, 12);
    EXPECT_EQ(log[0].cdbBytes(), golden.cdb);
    EXPECT_EQ(log[0].direction, golden.direction);
    EXPECT_EQ(log[0].transferLength, golden.onTheWire);
    EXPECT_EQ(log[0].timeOutSeconds, golden.timeOut);
}

// gtest appends the name to the test's own and accepts only letters, digits and underscores, with
// no duplicates. A new row needs a name that keeps to this.
INSTANTIATE_TEST_SUITE_P(EveryFunction, GoldenCdb, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskFileCommands, FlashBlocksAboveTheLimitAreRefusedUnsent) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    // One byte above the largest block, 8192, which the table shows being sent. The buffer really
    // is that long, so the refusal concerns the length alone.
    Bytes big(8193);
    EXPECT_EQ(bridge::ReadFlashBlockDf(world.path(), 0, big.data(), 8193), 0);
    EXPECT_EQ(bridge::WriteFlashBlockDf(world.path(), 0, big.data(), 8193, 0), 0);
    EXPECT_TRUE(world.log().empty());
}

// Programming flash can only turn one bits into zeros; an erase sets them back to one. Byte 0
// starts as 0x00, so writing 0xFF over it without an erase leaves 0x00, and the read still returns
// the first block. With a sector erase first, the same write takes hold.
TEST(TaskFileCommands, AFlashBlockWrittenWithSectorEraseReadsBack) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    Bytes block(512);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(
        bridge::WriteFlashBlockDf(world.path(), 0xD000, block.data(), 512, bridge::kEraseNone), 1);
    Bytes changed = block;
    changed[0] = 0xFF;  // an erased bit cannot come back without an erase
    // The command reports success although the byte does not change, so a result of 1 does not
    // prove that the data was stored; only reading back does.
    ASSERT_EQ(
        bridge::WriteFlashBlockDf(world.path(), 0xD000, changed.data(), 512, bridge::kEraseNone),
        1);
    Bytes read(512);
    ASSERT_EQ(bridge::ReadFlashBlockDf(world.path(), 0xD000, read.data(), 512), 1);
    EXPECT_EQ(read, block);
    ASSERT_EQ(
        bridge::WriteFlashBlockDf(world.path(), 0xD000, changed.data(), 512, bridge::kEraseSector),
        1);
    ASSERT_EQ(bridge::ReadFlashBlockDf(world.path(), 0xD000, read.data(), 512), 1);
    EXPECT_EQ(read, changed);
}

TEST(TaskFileCommands, TheEepromOfAnEepromChipTakesAndGivesBack128Bytes) {
    BridgeWorld world(BridgeWorld::Bridge(4));
    Bytes image(128);
    // Runs from 0x80 to 0xFF, so no byte is zero and no two are equal. A buffer left unfilled or
    // shifted by one would not compare equal.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0x80 + i);
    ASSERT_EQ(bridge::WriteBridgeEeprom(world.path(), image.data(), 128), 1);
    Bytes read(128);
    ASSERT_EQ(bridge::ReadBridgeEeprom(world.path(), read.data(), 128), 1);
    EXPECT_EQ(read, image);
}

// Sets only the kind and the model; the other fields keep the spec's defaults.
sim::DriveSpec Drive(sim::DriveKind kind, const char* model) {
    sim::DriveSpec drive;
    drive.kind = kind;
    drive.model = model;
    return drive;
}

struct PresenceCase {
    const char* name;
    // An empty optional means that no drive is attached in that position.
    std::optional<sim::DriveSpec> master;
    std::optional<sim::DriveSpec> slave;
    // The low half of the register stands for the master and the high half for the slave: 0 for no
    // drive, 4 for ATA, 5 for ATAPI. 0x50 is thus an ATAPI slave with no master.
    std::uint8_t presence;
    // The commands expected after the register read, in order. The device byte is 0xA0 for the
    // master and 0xB0 for the slave; the command is 0xEC for ATA and 0xA1 for ATAPI.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> identifies;  // device, command
    int result;
    const char* modelInBuffer;  // "" for zeros
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const PresenceCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadIdentifyByPresence : public ::testing::TestWithParam<PresenceCase> {};

// Both drives answer into the same 512-byte buffer, master first. With two drives attached the
// slave's data therefore replaces the master's, and a caller who wants the master's cannot get it
// this way.
TEST_P(ReadIdentifyByPresence, SendsOneIdentifyPerPresentDriveAndKeepsTheLast) {
    const auto& c = GetParam();
    auto spec = BridgeWorld::Bridge(4);
    spec.master = c.master;
    spec.slave = c.slave;
    BridgeWorld world(spec);
    // Checks the setup before the call: the expected commands follow from this register, so a
    // wrong value here would make the later failures misleading.
    ASSERT_EQ(world.bridge().memory(bridge::kDrivePresenceRegister, 1)[0], c.presence);

    sim::IdentifyData data{};
    // A last argument of 0 selects the route that asks for the attached drives first; 1 sends the
    // single pass-through command instead.
    EXPECT_EQ(bridge::ReadIdentifyData(world.path(), data.data(), 0), c.result);
    const auto log = world.log();
    ASSERT_EQ(log.size(), 1 + c.identifies.size());
    // The first command is the one-byte read of the presence register at 0x720F.
    EXPECT_EQ(log[0].cdbBytes(), (Bytes{0xDF, 0x10, 0, 0, 1, 0, 0x72, 0x0F, 0, 0, 0, 0xFD}));
    for (std::size_t i = 0; i < c.identifies.size(); ++i) {
        EXPECT_EQ(log[1 + i].cdbBytes(), (Bytes{0xDF, 0x10, 0, 0x02, 0, 0, 0, 0, 0, 0,
                                                c.identifies[i].first, c.identifies[i].second}));
    }
    EXPECT_EQ(sim::IdentifyText(data, sim::identify_word::kModel, 20), c.modelInBuffer);
}

// The two-drive case traces as 0x44: both halves are 4, so 0xEC goes to 0xA0 and then to 0xB0, and
// the slave's model remains. With 0x00 nothing follows the register read, the result is 0 and the
// buffer holds zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIdentifyByPresence,
    ::testing::Values(PresenceCase{"NoDrive", std::nullopt, std::nullopt, 0x00, {}, 0, ""},
                      PresenceCase{"MasterAndSlaveAta",
                                   Drive(sim::DriveKind::Ata, "Master Disk"),
                                   Drive(sim::DriveKind::Ata, "Slave Disk"),
                                   0x44,
                                   {{0xA0, 0xEC}, {0xB0, 0xEC}},
                                   1,
                                   "Slave Disk"},
                      PresenceCase{"MasterAtapi",
                                   Drive(sim::DriveKind::Atapi, "QZ DVD"),
                                   std::nullopt,
                                   0x05,
                                   {{0xA0, 0xA1}},
                                   1,
                                   "QZ DVD"},
                      PresenceCase{"SlaveAtapiOnly",
                                   std::nullopt,
                                   Drive(sim::DriveKind::Atapi, "QZ BD"),
                                   0x50,
                                   {{0xB0, 0xA1}},
                                   1,
                                   "QZ BD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskFileCommands, AFailedPresenceReadSendsNoIdentify) {
    BridgeWorld world(BridgeWorld::Bridge(4));
    // Byte 11 narrows the rule to bridge memory reads, since the identify commands share the first
    // byte 0xDF.
    world.bridge().faults().add(FaultRule::On(0xDF).withByte(11, 0xFD).checkCondition());
    sim::IdentifyData data{};
    EXPECT_EQ(bridge::ReadIdentifyData(world.path(), data.data(), 0), 0);
    // The single entry is the failed register read; without its answer no drive is addressed.
    EXPECT_EQ(world.log().size(), 1u);
}

TEST(TaskFileCommands, TheResultIsThatOfTheLastIdentify) {
    auto spec = BridgeWorld::Bridge(4);
    spec.slave = Drive(sim::DriveKind::Ata, "Slave Disk");
    BridgeWorld world(spec);
    // Byte 10 is the device, so only the slave's identify fails. The master's succeeds before it,
    // and neither that success nor its data survives into the outcome.
    world.bridge().faults().add(FaultRule::On(0xDF).withByte(10, 0xB0).checkCondition());
    sim::IdentifyData data{};
    EXPECT_EQ(bridge::ReadIdentifyData(world.path(), data.data(), 0), 0) << "the slave failed last";
    EXPECT_EQ(data, sim::IdentifyData{}) << "and its refill left zeros";
}

TEST(TaskFileCommands, SatIdentifyReadsTheMasterInOneCommand) {
    auto spec = BridgeWorld::Bridge(19);
    spec.master->model = "UAS Disk";
    BridgeWorld world(spec);
    sim::IdentifyData data{};
    EXPECT_EQ(bridge::ReadIdentifyData(world.path(), data.data(), 1), 1);
    // No presence register is read on this route, so the count is one.
    EXPECT_EQ(world.log().size(), 1u);
    EXPECT_EQ(sim::IdentifyText(data, sim::identify_word::kModel, 20), "UAS Disk");
    // The checksum spans the whole sector, so this also covers the bytes that the model text does
    // not reach.
    EXPECT_TRUE(sim::IdentifyChecksumValid(data));
}

// The result is 1 only when the command succeeds and the byte read is 0xC2. A failing drive and a
// failed command both give 0, so a caller cannot tell them apart from the result.
TEST(TaskFileCommands, SmartStatusIsGoodOnlyForC2) {
    auto healthy = BridgeWorld::Bridge(4);
    {
        BridgeWorld world(healthy);
        EXPECT_EQ(bridge::CheckSmartStatus(world.path()), 1);
        // Added after the first check, so that the same healthy drive gives 1 and then 0, and only
        // the command's failure explains the change.
        world.bridge().faults().add(FaultRule::On(0xDF).withByte(11, 0xB0).checkCondition());
        EXPECT_EQ(bridge::CheckSmartStatus(world.path()), 0) << "failed command";
    }
    auto failing = BridgeWorld::Bridge(4);
    failing.master->smartGood = false;  // answers 0x2C
    // The first world has ended with its block, so the two never exist together.
    BridgeWorld world(failing);
    EXPECT_EQ(bridge::CheckSmartStatus(world.path()), 0);
}

TEST(TaskFileCommands, InquiryAndPageC3CarryTheChipAndUsbIdentity) {
    auto spec = BridgeWorld::Bridge(13);
    spec.vid = 0x1F3C;
    spec.pid = 0x6A21;
    spec.serial = "0123456789";
    BridgeWorld world(spec);
    Bytes inquiry(40);
    ASSERT_EQ(bridge::ReadInquiryData(world.path(), inquiry.data(), 40), 1);
    // The last four of the 40 bytes requested carry the chip's text, which is why the test asks
    // for more than the standard 36.
    EXPECT_EQ(std::string(inquiry.begin() + 36, inquiry.end()), "q857");
    Bytes page(84);
    ASSERT_EQ(bridge::ReadInquiryVpdC3(world.path(), page.data(), 84), 1);
    // Both numbers are stored high byte first: 0x1F3C as 1F 3C in bytes 8-9, then the product
    // number in bytes 10-11. The serial text starts at byte 64.
    EXPECT_EQ((Bytes{page[8], page[9], page[10], page[11]}), (Bytes{0x1F, 0x3C, 0x6A, 0x21}));
    EXPECT_EQ(std::string(page.begin() + 64, page.begin() + 74), "0123456789");
}

TEST(TaskFileCommands, TheStatusWordAndBridgeMemoryRoundTrip) {
    BridgeWorld world(BridgeWorld::Bridge(29));
    // The fill matters: 0xAA & 0x60 is 0x20, so a buffer left unwritten could not pass the check
    // for 0x40.
    std::uint8_t status[2] = {0xAA, 0xAA};
    ASSERT_EQ(bridge::ReadBridgeStatusWord(world.path(), status), 1);
    EXPECT_EQ(status[0] & 0x60, 0x40) << "chip type 29 shows status bits 5-6 = 2";
    const std::uint8_t word[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(bridge::WriteBridgeMemory(world.path(), word, 0x7038, 4), 1);
    std::uint8_t read[4] = {};
    // The write goes by path and the read by record, which shows that both forms reach the same
    // address and keep the byte order.
    ASSERT_EQ(bridge::ReadBridgeMemoryOfRecord(RecordOf(world), read, 0x7038, 4), 1);
    EXPECT_EQ(Bytes(read, read + 4), Bytes(word, word + 4));
}

}  // namespace
