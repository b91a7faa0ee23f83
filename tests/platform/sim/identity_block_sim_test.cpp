// The identity block C3 30 on the simulated bridge: taken while the
// firmware runs, and shown in the USB descriptors and VPD page C3 from the
// next restart on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_order.h"
#include "platform/platform.h"
#include "platform/sim/world_loader.h"
#include "sim_world_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::HubHandle;

// Restart time written into the world and then stepped over on the simulated clock, so both sides
// must use the same value.
constexpr std::uint32_t kRestartMs = 1000;
const Bytes kActivateCdb = {0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kRestartCdb = {0xFF, 0x04, 0x26, 'Q', 'Z', 0, 0, 0, 0, 0, 0, 0};
const Bytes kPageC3Cdb = {0x12, 0x01, 0xC3, 0, 84, 0};

// Bytes 4-5 carry the vendor ID and bytes 6-7 the product ID, high byte first. Byte 9 is 0x48, the
// 72-byte length of the block that follows.
Bytes IdentityCdb(std::uint16_t vid, std::uint16_t pid) {
    Bytes cdb = {0xC3, 0x30, 0, 0, 0, 0, 0, 0, 0x00, 0x48, 0, 0};
    base::PutBe16(cdb.data() + 4, vid);
    base::PutBe16(cdb.data() + 6, pid);
    return cdb;
}

// The block as the station builds it: stamp "312345", r, serial blank-filled.
Bytes Block(const std::string& serial, std::uint8_t random = 0x41) {
    // The stamp appears twice, after each P or B mark, and byte 19 must be byte 11 plus one. Bytes
    // 20 to 51 stay zero and the last 20 hold the serial, so a serial longer than 20 characters
    // would be copied past the end of the block.
    Bytes block(72, 0);
    const std::string stamp = "312345";
    block[0] = 'B';
    block[4] = 'P';
    std::copy(stamp.begin(), stamp.end(), block.begin() + 5);
    block[11] = random;
    block[12] = 'P';
    std::copy(stamp.begin(), stamp.end(), block.begin() + 13);
    // The cast wraps, so a random byte of 255 gives 0 here.
    block[19] = static_cast<std::uint8_t>(random + 1);
    std::fill(block.begin() + 52, block.end(), ' ');
    std::copy(serial.begin(), serial.end(), block.begin() + 52);
    return block;
}

class IdentityBlockTest : public sim_test::SimWorldTest {
  protected:
    void SetUp() override { StartWith("ChipType=21\n"); }
    // The given keys land in the bridge's section because they are appended last. A test may call
    // this again to replace the world that SetUp started.
    void StartWith(const std::string& keys) {
        const std::string text =
            "[root r1]\nKind=root_hub20\nPorts=2\n[bridge b1]\nAttach=r1:1\nSerial=SN-OLD\n"
            "Vid=1F3C\nPid=6A21\nMasterType=ATA\nRestartMs=" +
            std::to_string(kRestartMs) + "\n" + keys;
        auto parsed = sim::ParseWorld(text, "identity.ini");
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        Start(std::move(*parsed.spec));
    }
    std::string path() { return diskPath("b1"); }
    std::uint8_t sendBlock(const Bytes& block, std::uint16_t vid = 0x1234,
                           std::uint16_t pid = 0x5678) {
        return out(path(), IdentityCdb(vid, pid), block).scsiStatus;
    }
    // Sends the command, then moves the simulated clock by exactly the restart time. The bridge
    // must be back by then, or later reads of the path would have no device to answer them.
    void restartWith(const Bytes& cdb) {
        ASSERT_EQ(out(path(), cdb, {}).scsiStatus, sim::kStatusGood);
        clock().advanceMs(kRestartMs);
        ASSERT_TRUE(bridge("b1").present());
    }
    Bytes pageC3() { return in(path(), kPageC3Cdb, 84).data; }

    // The device descriptor and serial string the root hub's port 1 reports.
    std::pair<Bytes, std::string> usbDevice() {
        // Looks from the hub's side, independently of the bridge's own commands. String index 3 is
        // asked for in language 0x0409, and the hub handle is closed before the result is
        // returned.
        auto& hubs = platform::current().usbHubs();
        const HubHandle root = hubs.openHub(world().hubs()[0].interfacePath.c_str(), nullptr);
        platform::UsbConnectionInfo info;
        EXPECT_TRUE(hubs.connection(root, 1, info).ok);
        std::string serial;
        (void)hubs.stringDescriptor(root, 1, 3, 0x0409, 255, serial);
        hubs.closeHub(root);
        return {Bytes(info.deviceDescriptor.begin(), info.deviceDescriptor.end()), serial};
    }
};

TEST_F(IdentityBlockTest, TheIdentityShowsFromTheRestartAfterActivation) {
    ASSERT_EQ(sendBlock(Block("AB12")), sim::kStatusGood);
    // Kept, not yet shown.
    EXPECT_EQ(base::GetBe16(pageC3().data() + 8), 0x1F3C);
    // Both views are checked before the restart, since a block that took effect at once would pass
    // all the later checks too.
    EXPECT_EQ(bridge("b1").usbIdentity().serial, "SN-OLD");

    restartWith(kActivateCdb);
    const Bytes page = pageC3();
    EXPECT_EQ(base::GetBe16(page.data() + 8), 0x1234);
    EXPECT_EQ(base::GetBe16(page.data() + 10), 0x5678);
    // The blanks that fill the serial in the block are gone from the page, and a zero follows the
    // last character.
    EXPECT_EQ(Bytes(page.begin() + 64, page.begin() + 69), (Bytes{'A', 'B', '1', '2', 0}));
    const auto [descriptor, serial] = usbDevice();
    EXPECT_EQ(descriptor[8], 0x34);  // idVendor, little-endian
    EXPECT_EQ(descriptor[9], 0x12);
    EXPECT_EQ(descriptor[10], 0x78);
    EXPECT_EQ(descriptor[11], 0x56);
    // The descriptor is 10 bytes: a length byte, a type byte and four two-byte characters. The
    // explicit length keeps the embedded zeros, and the literal is split so that a digit after \0
    // is not read as part of an octal escape.
    EXPECT_EQ(serial, std::string("\x0A\x03"
                                  "A\0B\0"
                                  "1\0"
                                  "2\0",
                                  10));
}

TEST_F(IdentityBlockTest, AnyRestartShowsTheLastBlockTaken) {
    ASSERT_EQ(sendBlock(Block("FIRST")), sim::kStatusGood);
    // Covers two limits at once: a serial that fills all 20 bytes with no blanks, and a random
    // byte of 255 whose successor wraps to 0.
    ASSERT_EQ(sendBlock(Block("SECOND-SERIAL-20CHAR", 255), 0xABCD, 0x0001), sim::kStatusGood);
    restartWith(kRestartCdb);
    const auto identity = bridge("b1").usbIdentity();
    EXPECT_EQ(identity.vid, 0xABCD);
    EXPECT_EQ(identity.pid, 0x0001);
    EXPECT_EQ(identity.serial, "SECOND-SERIAL-20CHAR");
    // A second restart keeps it.
    restartWith(kRestartCdb);
    EXPECT_EQ(bridge("b1").usbIdentity().serial, "SECOND-SERIAL-20CHAR");
}

TEST_F(IdentityBlockTest, MalformedCommandsAreRefusedAndChangeNothing) {
    // Each case breaks one thing: a digit in the second stamp, the successor byte, the zero area,
    // the block's length, or the length in the command.
    Bytes badStamp = Block("X");
    badStamp[15] = '9';
    Bytes badRandom = Block("X");
    badRandom[19] = 0x7F;
    Bytes badZeros = Block("X");
    badZeros[30] = 1;
    Bytes shortBlock = Block("X");
    shortBlock.resize(64);
    Bytes badCdb = IdentityCdb(1, 2);
    badCdb[9] = 0x40;
    const std::pair<Bytes, Bytes> cases[] = {
        {IdentityCdb(1, 2), badStamp}, {IdentityCdb(1, 2), badRandom},
        {IdentityCdb(1, 2), badZeros}, {IdentityCdb(1, 2), shortBlock},
        {badCdb, Block("X")},
    };
    for (const auto& [cdb, block] : cases) {
        EXPECT_EQ(out(path(), cdb, block).scsiStatus, sim::kStatusCheckCondition);
    }
    // A block that was wrongly kept would show only after a restart, so the refusals alone would
    // not prove that nothing changed.
    restartWith(kRestartCdb);
    EXPECT_EQ(bridge("b1").usbIdentity().vid, 0x1F3C);
    EXPECT_EQ(bridge("b1").usbIdentity().serial, "SN-OLD");
}

TEST_F(IdentityBlockTest, OnlyRunningNewestChipsTakeIt) {
    // The first world differs from the one in SetUp only by Firmware=0, so that key alone causes
    // its refusal. The second one is refused for its chip type.
    for (const char* keys : {"ChipType=21\nFirmware=0\n", "ChipType=19\n"}) {
        StartWith(keys);
        EXPECT_EQ(sendBlock(Block("AB12")), sim::kStatusCheckCondition) << keys;
    }
    // A type above 21 is accepted as well, so the check is not for one exact chip type.
    StartWith("ChipType=25\n");
    EXPECT_EQ(sendBlock(Block("AB12")), sim::kStatusGood);
}

}  // namespace
