// The emulated bridge answers the task-file, INQUIRY and SAT commands from
// its state, fails on purpose when a fault says so, and logs every request.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/sim/identify_data.h"
#include "sim_world_fixture.h"

namespace {

using platform::DataDirection;
using platform::kErrorNone;
using sim::FaultRule;
using sim_test::FlashCdb;
using sim_test::IdentifyCdb;
using sim_test::ReadMemoryCdb;
using Bytes = std::vector<std::uint8_t>;

// Adds nothing to the base fixture: the tests use the bridges disk, odd, uas and flash from the
// world that it starts.
class SimBridgeTest : public sim_test::SimWorldTest {};

TEST_F(SimBridgeTest, AnUnknownCdbEndsInCheckConditionWithTheCallOk) {
    // Two results are kept apart: whether the call reached the device, and the SCSI status the
    // device gave. A refused CDB leaves the call good and shows in status 0x02, CHECK CONDITION,
    // with no data moved.
    const auto sent = in(diskPath("disk"), {0xC7, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    EXPECT_TRUE(sent.call.ok);
    EXPECT_EQ(sent.call.error, kErrorNone);
    EXPECT_EQ(sent.scsiStatus, 0x02);
    EXPECT_EQ(sent.transferred, 0u);
}

TEST_F(SimBridgeTest, ThePresenceRegisterFollowsTheDrives) {
    // The register differs with the drives behind the bridge: disk has an ATA master alone, odd an
    // ATAPI master and uas two ATA drives, which give 0x04, 0x05 and 0x44.
    EXPECT_EQ(in(diskPath("disk"), ReadMemoryCdb(0x720F, 1), 1).data[0], 0x04);
    EXPECT_EQ(in(diskPath("odd"), ReadMemoryCdb(0x720F, 1), 1).data[0], 0x05);
    EXPECT_EQ(in(diskPath("uas"), ReadMemoryCdb(0x720F, 1), 1).data[0], 0x44);
}

TEST_F(SimBridgeTest, BridgeMemoryAndStatusWordKeepWhatIsWritten) {
    const auto path = diskPath("disk");
    // Byte 1 is 0x00 for data out and 0x10 for data in, byte 4 holds the length, bytes 6 and 7 the
    // address with the high byte first (0x50 0x80 is 0x5080), and byte 11 picks the operation,
    // here a memory write.
    const Bytes write = {0xDF, 0x00, 0, 0, 4, 0, 0x50, 0x80, 0, 0, 0, 0xFE};
    EXPECT_EQ(out(path, write, {1, 2, 3, 4}).transferred, 4u);
    EXPECT_EQ(in(path, ReadMemoryCdb(0x5080, 4), 4).data, (Bytes{1, 2, 3, 4}));
    bridge("disk").setStatusWord(0x0060);
    const auto status = in(path, {0xDF, 0x10, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0xFF}, 2);
    // The status word comes low byte first: 0x0060 is read as 60 00.
    EXPECT_EQ(status.data, (Bytes{0x60, 0x00}));
}

TEST_F(SimBridgeTest, TheEepromOfAnEepromChipStartsAtOffsetZero) {
    const auto path = diskPath("disk");
    Bytes image(128);
    // Multiplying by 3 gives 128 different byte values, so an image stored at a shifted offset
    // could not compare equal.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 3);
    EXPECT_EQ(out(path, {0xDF, 0x00, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0xFB}, image).scsiStatus, 0);
    EXPECT_EQ(in(path, {0xDF, 0x10, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0xFA}, 128).data, image);
    const auto eeprom = bridge("disk").eeprom();
    // Compares the first 128 bytes alone; the EEPROM must be at least that long, since std::equal
    // gets no end for it.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), eeprom.begin()));
}

TEST_F(SimBridgeTest, AFlashChipProgramsByAndAndErasesAsTheFlagsSay) {
    const auto path = diskPath("flash");
    EXPECT_EQ(out(path, FlashCdb(0x00, 0x2000, 2, 0xFB), {0xF0, 0x0F}).scsiStatus, 0);
    // Programming without an erase can clear bits but not set them: F0 & 3C is 30, and 0F & FF
    // stays 0F.
    EXPECT_EQ(out(path, FlashCdb(0x00, 0x2000, 2, 0xFB), {0x3C, 0xFF}).scsiStatus, 0);
    EXPECT_EQ(in(path, FlashCdb(0x10, 0x2000, 2, 0xFA), 2).data, (Bytes{0x30, 0x0F}));

    const auto before = clock().elapsedMs();
    // Flag 0x01 erases the sector before it programs. The erase also wipes the bytes at 0x2000, so
    // both addresses lie in one sector, and AA is written after the erase or it would be lost.
    EXPECT_EQ(out(path, FlashCdb(0x01, 0x2800, 1, 0xFB), {0xAA}).scsiStatus, 0);  // sector erase
    EXPECT_EQ(bridge("flash").flash(0x2000, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(bridge("flash").flash(0x2800, 1), (Bytes{0xAA}));
    // The erase time is added to the clock without being recorded as a sleep, so tests that count
    // the station's own waits are not disturbed by it.
    EXPECT_EQ(clock().elapsedMs() - before, 40u) << "the bridge waits out its sector erase";
    EXPECT_EQ(clock().sleepCount(), 0u) << "and that is no sleep of the station";

    EXPECT_EQ(out(path, FlashCdb(0x03, 0, 0, 0xFB), {}).scsiStatus, 0);  // chip erase, no data
    EXPECT_EQ(bridge("flash").flash(0x2800, 1), (Bytes{0xFF}));
}

TEST_F(SimBridgeTest, OneFlashBlockCommandMovesAtMost8192Bytes) {
    const auto path = diskPath("flash");
    // Kept to compare after the refusal: the length must be checked before the erase starts, or a
    // refused command would still destroy the contents.
    const Bytes before = bridge("flash").flash(0, 8193);
    const Bytes longer(8193, 0x00);
    const auto refused = out(path, FlashCdb(0x02, 0, 8193, 0xFB), longer);
    EXPECT_TRUE(refused.call.ok);
    EXPECT_EQ(refused.scsiStatus, 0x02);
    EXPECT_EQ(bridge("flash").flash(0, 8193), before) << "neither erased nor programmed";
    EXPECT_EQ(in(path, FlashCdb(0x10, 0, 8193, 0xFA), 8193).scsiStatus, 0x02);
    // A CDB asking for more than its transfer carries is refused as well.
    EXPECT_EQ(out(path, FlashCdb(0x00, 0, 8193, 0xFB), Bytes(8192, 0x00)).scsiStatus, 0x02);
    // 8192 is the largest length accepted. Programming zeros gives zeros whatever was there
    // before, so the result needs no erase.
    EXPECT_EQ(out(path, FlashCdb(0x00, 0, 8192, 0xFB), Bytes(8192, 0x00)).scsiStatus, 0x00);
    EXPECT_EQ(bridge("flash").flash(0, 8192), Bytes(8192, 0x00));
    EXPECT_EQ(in(path, FlashCdb(0x10, 0, 8192, 0xFA), 8192).scsiStatus, 0x00);
}

TEST_F(SimBridgeTest, IdentifyGoesToTheAddressedDriveWithTheRightCommand) {
    // 0xA0 addresses the master and 0xB0 the slave. 0xEC is IDENTIFY DEVICE for ATA drives, 0xA1
    // IDENTIFY PACKET DEVICE for ATAPI drives; each kind of drive aborts the other's command,
    // which the host sees as CHECK CONDITION.
    const auto identify = in(diskPath("disk"), IdentifyCdb(0xA0, 0xEC), 512);
    ASSERT_EQ(identify.scsiStatus, 0);
    sim::IdentifyData data{};
    std::copy(identify.data.begin(), identify.data.end(), data.begin());
    // The model field is wider than this name, so the text must come back without its padding.
    EXPECT_EQ(sim::IdentifyText(data, sim::identify_word::kModel, 20), "QZ Test Disk");
    EXPECT_EQ(sim::IdentifyLba48Sectors(data), 2048u);

    EXPECT_EQ(in(diskPath("disk"), IdentifyCdb(0xB0, 0xEC), 512).scsiStatus, 0x02) << "no slave";
    EXPECT_EQ(in(diskPath("disk"), IdentifyCdb(0xA0, 0xA1), 512).scsiStatus, 0x02)
        << "ATA aborts A1";
    EXPECT_EQ(in(diskPath("odd"), IdentifyCdb(0xA0, 0xEC), 512).scsiStatus, 0x02)
        << "ATAPI aborts EC";
    EXPECT_EQ(in(diskPath("odd"), IdentifyCdb(0xA0, 0xA1), 512).scsiStatus, 0x00);
}

TEST_F(SimBridgeTest, InquiryCarriesTheChipCodeAndPageC3TheUsbIdentity) {
    // Byte 4 is the allocation length. 40 bytes reach past the standard 36 to take in the chip
    // code at bytes 36 to 39; the vendor at bytes 8 to 15 is filled up with spaces.
    const auto standard = in(diskPath("disk"), {0x12, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0}, 40);
    EXPECT_EQ(standard.transferred, 40u);
    EXPECT_EQ(standard.data[0], 0x00);
    EXPECT_EQ(std::string(standard.data.begin() + 8, standard.data.begin() + 16), "QZ      ");
    EXPECT_EQ(std::string(standard.data.begin() + 36, standard.data.begin() + 40), "q416");
    // The odd bridge is reached through its CD-ROM interface here, and its peripheral device type
    // is 5, a CD/DVD device, where the disk gives 0.
    const auto odd = world().interfacePathOf("odd", sim::InterfaceKind::Cdrom);
    EXPECT_EQ(in(odd, {0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0}, 36).data[0], 0x05);

    // Bit 0 of byte 1 asks for the vital product data page named in byte 2.
    const auto page = in(diskPath("disk"), {0x12, 0x01, 0xC3, 0, 84, 0, 0, 0, 0, 0, 0, 0}, 84);
    EXPECT_EQ(page.scsiStatus, 0);
    EXPECT_EQ(page.data[1], 0xC3);
    // Vendor id 1F3C and product id 6A21, each with the high byte first, unlike the low-byte-first
    // order of USB descriptors.
    EXPECT_EQ((Bytes{page.data[8], page.data[9], page.data[10], page.data[11]}),
              (Bytes{0x1F, 0x3C, 0x6A, 0x21}));
    // Read as a C string, so the serial must end in a zero byte inside the page.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&page.data[64])), "SN0001");
    EXPECT_EQ(in(diskPath("disk"), {0x12, 0x01, 0xC9, 0, 84, 0, 0, 0, 0, 0, 0, 0}, 84).scsiStatus,
              0x02);
}

TEST_F(SimBridgeTest, SatPassThroughReachesBothDrivesAndSmartTellsTheirHealth) {
    const auto path = diskPath("uas");
    // The 12-byte form has the sector count in byte 4, the device in byte 8 and the command in
    // byte 9. One sector gives the 512 bytes expected.
    const Bytes sat12 = {0xA1, 0x08, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA0, 0xEC, 0x00, 0x00};
    EXPECT_EQ(in(path, sat12, 512).transferred, 512u);
    // The 16-byte form moves these fields: the count is in byte 6, the device in byte 13 and the
    // command in byte 14. Device 0xB0 picks the slave, and its 8192 sectors prove that the slave
    // answered.
    const Bytes sat16 = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xB0, 0xEC, 0};
    const auto slave = in(path, sat16, 512);
    ASSERT_EQ(slave.scsiStatus, 0);
    sim::IdentifyData data{};
    std::copy(slave.data.begin(), slave.data.end(), data.begin());
    EXPECT_EQ(sim::IdentifyLba48Sectors(data), 8192u);

    const auto smart = [&](std::uint8_t device) {
        // SMART RETURN STATUS: feature 0xDA and command 0xB0, with the signature 4F C2 in the
        // cylinder registers. A healthy drive leaves the signature as it is; a failing one turns
        // C2 into 2C, so the first byte returned decides.
        return in(path, {0xDF, 0x10, 0, 0, 1, 0xDA, 0, 0, 0x4F, 0xC2, device, 0xB0}, 2);
    };
    EXPECT_EQ(smart(0xA0).data[0], 0xC2);
    EXPECT_EQ(smart(0xB0).data[0], 0x2C) << "SlaveSmart=0";
}

// One kind of fault together with what the host must see when it strikes: the outcome of the call,
// the SCSI status, the bytes moved and the buffer's contents.
struct FaultCase {
    const char* name;
    FaultRule rule;
    bool callOk;
    platform::ErrorCode error;
    std::uint8_t status;
    std::uint32_t transferred;
    // Compared with the whole four-byte buffer, so bytes that were not transferred are listed as
    // zeros.
    Bytes firstBytes;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the parameter through WithParamInterface because the world fixture already brings the
// gtest base class; TestWithParam would bring a second one.
class FaultKinds : public sim_test::SimWorldTest,
                   public ::testing::WithParamInterface<FaultCase> {};

// Bridge memory 0x5000.. holds 11 22 33 44; the second read of it is struck.
TEST_P(FaultKinds, StrikeTheNthMatchingCommandOnly) {
    const auto& c = GetParam();
    const auto path = diskPath("disk");
    bridge("disk").setMemory(0x5000, Bytes{0x11, 0x22, 0x33, 0x44});
    // The parameter is const, so a copy of the rule is narrowed to memory reads (byte 11 is 0xFD)
    // and to the second match.
    bridge("disk").faults().add(FaultRule(c.rule).withByte(11, 0xFD).nth(2));
    EXPECT_EQ(in(path, ReadMemoryCdb(0x5000, 4), 4).data, (Bytes{0x11, 0x22, 0x33, 0x44}));
    // Has the same opcode but another byte 11. If it were counted as a match, the fault would
    // strike here and the next read would pass.
    EXPECT_EQ(in(path, {0xDF, 0x10, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0xFF}, 2).scsiStatus, 0)
        << "no match";
    const auto struck = in(path, ReadMemoryCdb(0x5000, 4), 4);
    EXPECT_EQ(struck.call.ok, c.callOk);
    EXPECT_EQ(struck.call.error, c.error);
    EXPECT_EQ(struck.scsiStatus, c.status);
    EXPECT_EQ(struck.transferred, c.transferred);
    EXPECT_EQ(struck.data, c.firstBytes);
    // The third read is whole again: the rule struck once, and even the corrupting fault changed
    // the reply and not the bridge's memory.
    EXPECT_EQ(in(path, ReadMemoryCdb(0x5000, 4), 4).data, (Bytes{0x11, 0x22, 0x33, 0x44}));
}

// The corrupt case flips bits with XOR at offsets 1 and 3: 22 ^ 0F is 2D and 44 ^ 0F is 4B. A
// short transfer of 1 keeps the first byte and leaves zeros after it. The errorLeft case sets an
// error code although the call succeeds with full data, so a caller must judge by the call's
// result and not by the code alone.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultKinds,
    ::testing::Values(
        FaultCase{
            "checkCondition", FaultRule::On(0xDF).checkCondition(), true, 0, 0x02, 0, {0, 0, 0, 0}},
        FaultCase{
            "callFails", FaultRule::On(0xDF).callFails(1117), false, 1117, 0, 0, {0, 0, 0, 0}},
        FaultCase{"errorLeft",
                  FaultRule::On(0xDF).errorLeft(23),
                  true,
                  23,
                  0,
                  4,
                  {0x11, 0x22, 0x33, 0x44}},
        FaultCase{
            "shortTransfer", FaultRule::On(0xDF).shortTransfer(1), true, 0, 0, 1, {0x11, 0, 0, 0}},
        FaultCase{"corrupt",
                  FaultRule::On(0xDF).corrupt({1, 3}, 0x0F),
                  true,
                  0,
                  0,
                  4,
                  {0x11, 0x2D, 0x33, 0x4B}},
        FaultCase{"slow", FaultRule::On(0xDF).slow(7000), true, 0, 0, 4, {0x11, 0x22, 0x33, 0x44}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimBridgeTest, ASlowCommandLetsClockTimePass) {
    // Without nth() the rule strikes the first matching command, so a single INQUIRY is enough.
    bridge("disk").faults().add(FaultRule::On(0x12).slow(7000));
    const auto before = clock().elapsedMs();
    in(diskPath("disk"), {0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0}, 36);
    EXPECT_EQ(clock().elapsedMs() - before, 7000u);
}

TEST_F(SimBridgeTest, AVanishFaultDropsTheDeviceInsteadOfAnswering) {
    // Matches on the opcode and byte 2 together. The call itself fails here, unlike a refused CDB,
    // because no device is left to give a status.
    bridge("disk").faults().add(FaultRule::On(0xFF).withByte(2, 0x26).vanish());
    const auto sent = in(diskPath("disk"), {0xFF, 0x04, 0x26, 'Q', 'Z', 0, 0, 0, 0, 0, 0, 0}, 0);
    EXPECT_FALSE(sent.call.ok);
    EXPECT_FALSE(bridge("disk").present());
}

TEST_F(SimBridgeTest, TheLogKeepsEveryRequestAsItArrived) {
    const auto path = diskPath("disk");
    out(path, {0xDF, 0x00, 0, 0, 2, 0, 0x70, 0x00, 0, 0, 0, 0xFE}, {0xAB, 0xCD});
    const auto log = bridge("disk").commandLog();
    // A single entry also shows that starting the world and looking up the path log nothing. The
    // assertion guards the accesses to log[0] below.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].cdbBytes(), (Bytes{0xDF, 0x00, 0, 0, 2, 0, 0x70, 0x00, 0, 0, 0, 0xFE}));
    EXPECT_EQ(log[0].direction, DataDirection::Out);
    EXPECT_EQ(log[0].transferLength, 2u);
    EXPECT_EQ(log[0].dataOut, (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(log[0].path, path);
    EXPECT_TRUE(log[0].callOk);
}

TEST_F(SimBridgeTest, EachAtaDiskHasASparseImageFileOfItsCapacity) {
    const auto file = world().diskFolder() / "disk-master.img";
    ASSERT_TRUE(std::filesystem::exists(file));
    // The size is the file's logical length, 1 MiB, however few blocks a sparse file takes on the
    // disk.
    EXPECT_EQ(std::filesystem::file_size(file), 2048u * 512);
    bridge("disk").inspect([](sim::BridgeState& state) {
        // The offset is in bytes, so this is the start of the second sector.
        ASSERT_TRUE(state.master->disk()->write(512, Bytes{'Q', 'Z'}));
    });
    std::ifstream image(file, std::ios::binary);
    // Starts one byte early: the leading zero shows that the write began at 512 exactly. The image
    // is read through a second handle while the world is alive, so the write must already have
    // reached the file.
    image.seekg(511);
    Bytes three(3);
    image.read(reinterpret_cast<char*>(three.data()), 3);
    EXPECT_EQ(three, (Bytes{0, 'Q', 'Z'}));
    EXPECT_FALSE(std::filesystem::exists(world().diskFolder() / "odd-master.img"))
        << "no medium for ATAPI";
}

class DemoBenchTest : public sim_test::SimWorldTest {
  protected:
    // Replaces the base fixture's world with the twenty-bridge demo bench.
    void SetUp() override {
        Start(sim_test::LoadOrFail(sim_test::SourceDir() / "resources/sim/demo-20.ini"));
    }
};

// Twenty workers on twenty bridges at once, as a production run does.
TEST_F(DemoBenchTest, TwentyWorkersDriveTwentyBridgesAtOnce) {
    ASSERT_EQ(world().bridgeCount(), 20u);
    constexpr int kCommands = 50;
    std::vector<std::thread> workers;
    // Each worker writes its own element, which needs no lock. That holds for int but would not
    // for std::vector<bool>, whose elements share bytes.
    std::vector<int> good(20, 0);
    for (std::size_t i = 0; i < 20; ++i) {
        // The index is captured by value because the loop changes it while the threads run. The
        // rest is captured by reference and outlives the threads, as they are joined below.
        workers.emplace_back([&, i] {
            const auto& name = world().bridgeAt(i).name();
            // A bridge without a disk interface is reached through its CD-ROM interface, so the
            // loop works for both kinds.
            const auto kind = world().bridgeAt(i).spec().diskInterface ? sim::InterfaceKind::Disk
                                                                       : sim::InterfaceKind::Cdrom;
            const auto path = world().interfacePathOf(name, kind);
            for (int n = 0; n < kCommands; ++n) {
                const auto sent = in(path, ReadMemoryCdb(0x720F, 1), 1);
                good[i] += sent.call.ok && sent.scsiStatus == 0 ? 1 : 0;
            }
        });
    }
    // The counts may be read only after the joins, which order the workers' writes before the
    // checks.
    for (auto& worker : workers) worker.join();
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(good[i], kCommands) << world().bridgeAt(i).name();
        // Exactly 50 per bridge: no request was lost, counted twice or sent to a neighbour.
        EXPECT_EQ(world().bridgeAt(i).commandCount(), std::size_t{kCommands});
    }
}

}  // namespace
