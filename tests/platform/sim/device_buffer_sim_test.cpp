// The newest chips' device buffers on the simulated bridge: READ BUFFER
// descriptors and data, WRITE BUFFER loader, download pieces and activation,
// and the ROM state an erased flash boots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "platform/sim/world_loader.h"
#include "sim_world_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// StartWith writes this value into the world text as RestartMs and restartWith moves the clock by
// the same amount, so a restart has just ended when the helper looks again.
constexpr std::uint32_t kRestartMs = 1500;
// Half of kImage: an image is two banks, the first at flash address 0 and the second at 0x20000.
constexpr std::uint32_t kBank = 0x20000;
constexpr std::uint32_t kImage = 0x40000;

const Bytes kRestartCdb = {0xFF, 0x04, 0x26, 'Q', 'Z', 0, 0, 0, 0, 0, 0, 0};
const Bytes kFirmwareInfoCdb = {0xE0, 0xF4, 0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kActivateCdb = {0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0};

// Builds a ten-byte CDB with offset and length as big-endian 24-bit numbers in bytes 3 to 5 and 6
// to 8, so both must stay below 0x1000000. Offset 0x45000 becomes 04 50 00. Byte 9 stays zero.
Bytes BufferCdb(std::uint8_t opcode, std::uint8_t mode, std::uint8_t id, std::uint32_t offset,
                std::uint32_t length) {
    Bytes cdb(10, 0);
    cdb[0] = opcode;
    cdb[1] = mode;
    cdb[2] = id;
    base::PutBe24(cdb.data() + 3, offset);
    base::PutBe24(cdb.data() + 6, length);
    return cdb;
}
Bytes ReadBufferCdb(std::uint8_t mode, std::uint8_t id, std::uint32_t offset,
                    std::uint32_t length) {
    return BufferCdb(0x3C, mode, id, offset, length);
}
// Writes go to buffer ID 0 whatever the mode. The tests send the loader with mode 6 and download
// pieces with mode 14; activation has its own CDB with mode 0x0F and no data.
Bytes WriteBufferCdb(std::uint8_t mode, std::uint32_t offset, std::uint32_t length) {
    return BufferCdb(0x3B, mode, 0, offset, length);
}

// The i >> 9 term keeps neighbouring 512-byte blocks apart: i * 7 alone repeats after 256 bytes.
// With seed 1, byte 0 is 1 and byte 512 is (3584 + 1 + 1) & 0xFF = 2, so a piece stored one block
// off does not compare equal.
Bytes Pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed + (i >> 9)) & 0xFF);
    }
    return bytes;
}

// There is no bounds check: from + length must not pass the end of bytes, or the iterators run out
// of the vector.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t length) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + length)};
}

// A test starts a world with StartWith, drives bridge b1 through SCSI commands sent to path(), and
// compares the answers with what flash() and inspect() tell about the bridge itself. The usual
// course is loader, download pieces, then restartWith(kActivateCdb), after which the buffers show
// the new image.
class DeviceBufferTest : public sim_test::SimWorldTest {
  protected:
    // Empty because each test starts its own world through StartWith, with the chip keys it needs.
    void SetUp() override {}
    // The keys land at the end of the text and so belong to [bridge b1]; each key line has to end
    // in a newline. A test may call this again to go on with a fresh world, as the tables of cases
    // do.
    void StartWith(const std::string& keys) {
        const std::string text =
            "[root r1]\nKind=root_hub30\nPorts=4\n[bridge b1]\nAttach=r1:1\nSerial=SN-b1\n"
            "MasterType=ATA\nRestartMs=" +
            std::to_string(kRestartMs) + "\n" + keys;
        auto parsed = sim::ParseWorld(text, "buffers.ini");
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        Start(std::move(*parsed.spec));
    }
    // Looked up for each command instead of kept, so a command after a restart uses the path of
    // that moment.
    std::string path() { return diskPath("b1"); }

    // Cuts the answer to the bytes really transferred, so a short descriptor fails the comparison
    // by its length instead of being padded out.
    Bytes descriptor(std::uint8_t id) {
        const auto sent = in(path(), ReadBufferCdb(3, id, 0, 4), 4);
        EXPECT_EQ(sent.scsiStatus, sim::kStatusGood);
        return Slice(sent.data, 0, sent.transferred);
    }
    // The status is not checked here. The tests look at byte 5 for the model letter, byte 6 for
    // the state and byte 7 for the ROM version.
    Bytes firmwareInfo() { return in(path(), kFirmwareInfoCdb, 16).data; }
    // The buffer's bytes in pieces of piece bytes, empty when a piece is refused.
    Bytes readBuffer(std::uint8_t id, std::uint32_t length, std::uint32_t piece = 4096) {
        Bytes all;
        // Each read asks for a full piece, so length must be a multiple of piece; otherwise the
        // last read would reach past it. 0xC400 is no multiple of 4096, which is why ChipType 25
        // is read with 1024.
        for (std::uint32_t at = 0; at < length; at += piece) {
            const auto sent = in(path(), ReadBufferCdb(1, id, at, piece), piece);
            // A short transfer counts as a refusal too. Callers compare with a non-empty
            // expectation, so the empty result makes them fail.
            if (sent.scsiStatus != sim::kStatusGood || sent.transferred != piece) {
                return {};
            }
            all.insert(all.end(), sent.data.begin(), sent.data.end());
        }
        return all;
    }
    std::uint8_t write(std::uint8_t mode, std::uint32_t offset, const Bytes& data) {
        return out(path(), WriteBufferCdb(mode, offset, static_cast<std::uint32_t>(data.size())),
                   data)
            .scsiStatus;
    }
    // Sends the download in pieces; true when every piece was taken.
    bool sendDownload(const Bytes& image, std::uint32_t piece = 4096) {
        // Slice takes a full piece each time, so the image size must be a multiple of piece:
        // 0x46000 bytes make 70 pieces of 4096. The first refused piece ends the download.
        for (std::uint32_t at = 0; at < image.size(); at += piece) {
            if (write(14, at, Slice(image, at, piece)) != sim::kStatusGood) {
                return false;
            }
        }
        return true;
    }
    // Erases through a command, as a host would. The firmware already running goes on until a
    // restart boots from the empty flash.
    void eraseWholeFlash() {
        ASSERT_EQ(out(path(), sim_test::FlashCdb(0x03, 0, 0, 0xFB), {}).scsiStatus,
                  sim::kStatusGood);
    }
    // Sends the CDB, which restarts the bridge, and lets the restart time pass.
    void restartWith(const Bytes& cdb) {
        // Read before the command, so the check at the end can tell exactly one restart from none
        // or several.
        const auto generation = bridge("b1").generation();
        ASSERT_EQ(out(path(), cdb, {}).scsiStatus, sim::kStatusGood);
        EXPECT_FALSE(bridge("b1").present());
        clock().advanceMs(kRestartMs);
        ASSERT_TRUE(bridge("b1").present());
        EXPECT_EQ(bridge("b1").generation(), generation + 1);
    }
    // Asks the bridge object instead of sending a command, which gives the buffer reads something
    // independent to be compared with.
    Bytes flash(std::uint32_t address, std::size_t length) {
        return bridge("b1").flash(address, length);
    }
};

// Expected READ BUFFER descriptors. Byte 0 is the offset boundary as a power of two, 0x0C for 4096
// and 0x0A for 1024, while 0xFF allows offset zero alone. Bytes 1 to 3 are the capacity, so 04 60
// 00 is 0x46000.
struct DescriptorCase {
    const char* keys;
    Bytes buffer0;
    Bytes buffer1;
};

// The rows with Firmware=0 start in the ROM state and show the loader's size; the last two run
// firmware and show the sizes for downloads and banks.
TEST_F(DeviceBufferTest, DescriptorsTellTheStateAndTheFamily) {
    const DescriptorCase cases[] = {
        {"ChipType=21\nFirmware=0\n", {0xFF, 0x01, 0x00, 0x00}, {0xFF, 0x01, 0x00, 0x00}},
        {"ChipType=24\nFirmware=0\n", {0xFF, 0x01, 0x00, 0x00}, {0xFF, 0x01, 0x00, 0x00}},
        {"ChipType=25\nFirmware=0\n", {0xFF, 0x00, 0xC4, 0x00}, {0xFF, 0x00, 0xC4, 0x00}},
        {"ChipType=22\n", {0x0C, 0x04, 0x60, 0x00}, {0x0C, 0x02, 0x00, 0x00}},
        {"ChipType=25\n", {0x0A, 0x00, 0xC4, 0x00}, {0x0A, 0x00, 0xC4, 0x00}},
    };
    for (const auto& c : cases) {
        StartWith(c.keys);
        EXPECT_EQ(descriptor(0), c.buffer0) << c.keys;
        EXPECT_EQ(descriptor(1), c.buffer1) << c.keys;
        // The chips here have buffers 0 and 1; ID 2 is refused in either state.
        EXPECT_EQ(in(path(), ReadBufferCdb(3, 2, 0, 4), 4).scsiStatus, sim::kStatusCheckCondition)
            << c.keys;
    }
}

TEST_F(DeviceBufferTest, OtherChipTypesDoNotKnowTheBufferCommands) {
    StartWith("ChipType=19\n");
    EXPECT_EQ(in(path(), ReadBufferCdb(3, 0, 0, 4), 4).scsiStatus, sim::kStatusCheckCondition);
    EXPECT_EQ(out(path(), kActivateCdb, {}).scsiStatus, sim::kStatusCheckCondition);
    // A refused activation must not restart the bridge.
    EXPECT_TRUE(bridge("b1").present());
}

TEST_F(DeviceBufferTest, RunningBuffersShowTheBanksOfTheBootedImage) {
    StartWith("ChipType=21\nInquiryVendor=ACME\n");
    const Bytes image = flash(0, kImage);
    const Bytes bank1 = readBuffer(1, kBank);
    // An ASSERT, because readBuffer returns nothing on a refusal and the slices of bank1 below
    // would then run out of range.
    ASSERT_EQ(bank1, Slice(image, 0, kBank));
    EXPECT_EQ(readBuffer(0, kBank), Slice(image, kBank, kBank));
    // The vendor text of the world file is part of the booted image, ended by a zero byte.
    EXPECT_EQ(Slice(bank1, 0x610, 5), (Bytes{'A', 'C', 'M', 'E', 0}));
    EXPECT_EQ(Slice(bank1, 0x200, 4), (Bytes{0x5A, 0xC3, 0x69, 0xE1}));
    // What a piece must keep to: the boundary and the capacity.
    const std::pair<std::uint32_t, std::uint32_t> refused[] = {
        {0x800, 4096}, {0x1F000, 0x2000}, {kBank, 4096}};
    // 0x800 is no multiple of 4096, 0x1F000 + 0x2000 ends at 0x21000 behind the 0x20000 bytes of
    // buffer 1, and kBank starts right at its end.
    for (const auto& [offset, length] : refused) {
        EXPECT_EQ(in(path(), ReadBufferCdb(1, 1, offset, length), length).scsiStatus,
                  sim::kStatusCheckCondition)
            << offset;
    }
    // The last piece of buffer 0: 0x45000 + 0x1000 is just its capacity of 0x46000, far behind the
    // bank it shows.
    EXPECT_EQ(in(path(), ReadBufferCdb(1, 0, 0x45000, 4096), 4096).scsiStatus, sim::kStatusGood);
}

TEST_F(DeviceBufferTest, TheRomStateTakesTheWholeLoaderOnlyAndRunsItInPlace) {
    StartWith("ChipType=21\nFirmware=0\n");
    EXPECT_EQ(in(path(), ReadBufferCdb(1, 1, 0, 4096), 4096).scsiStatus,
              sim::kStatusCheckCondition);
    EXPECT_EQ(write(14, 0, Pattern(4096, 1)), sim::kStatusCheckCondition);
    EXPECT_EQ(write(6, 0, Pattern(0x8000, 2)), sim::kStatusCheckCondition);  // half of it
    // The full length, but not at offset zero.
    EXPECT_EQ(write(6, 0x10000, Pattern(0x10000, 2)), sim::kStatusCheckCondition);
    EXPECT_EQ(out(path(), kActivateCdb, {}).scsiStatus, sim::kStatusCheckCondition);
    // The refused commands left no trace: the state is still ROM and the start of the flash still
    // erased.
    EXPECT_EQ(descriptor(0), (Bytes{0xFF, 0x01, 0x00, 0x00}));
    EXPECT_EQ(flash(0, 0x10000), Bytes(0x10000, 0xFF));

    // Unlike an activation, the loader starts without a restart, so the generation must stay the
    // same.
    const auto generation = bridge("b1").generation();
    const Bytes loader = Pattern(0x10000, 3);
    ASSERT_EQ(write(6, 0, loader), sim::kStatusGood);
    EXPECT_TRUE(bridge("b1").present());
    EXPECT_EQ(bridge("b1").generation(), generation);
    EXPECT_EQ(descriptor(0), (Bytes{0x0C, 0x04, 0x60, 0x00}));
    EXPECT_EQ(firmwareInfo()[6], 0);
    EXPECT_EQ(write(6, 0, loader), sim::kStatusCheckCondition);  // no longer in the ROM state
    bridge("b1").inspect(
        [&](sim::BridgeState& state) { EXPECT_EQ(state.firmwareRun.loader, loader); });
}

TEST_F(DeviceBufferTest, ActivationRestartsIntoTheDownloadWithItsStandbyBlock) {
    StartWith("ChipType=21\nFirmware=0\n");
    ASSERT_EQ(write(6, 0, Pattern(0x10000, 3)), sim::kStatusGood);
    eraseWholeFlash();
    Bytes download(0x46000, 0);
    const Bytes image = Pattern(kImage, 9);
    std::copy(image.begin(), image.end(), download.begin());
    // A standby block with its CRC-16 words: standby off, one minute (600).
    const Bytes standby = {0x49, 0x55, 0x50, 0x30, 0, 0, 0, 0x0C, 0x72, 0xCC, 0xD9, 0xDE,
                           0,    0,    0,    0,    0, 0, 0, 0,    0,    0,    0x02, 0x58};
    std::copy(standby.begin(), standby.end(), download.begin() + 0x45000);
    // Values the block does not hold, so a standby flag of false and a timer of 600 can have come
    // from the block alone.
    bridge("b1").inspect([](sim::BridgeState& state) { state.powerCondition = {true, 1234}; });
    ASSERT_TRUE(sendDownload(download));
    EXPECT_EQ(readBuffer(0, 0x46000), download);  // buffer 0 shows the download

    restartWith(kActivateCdb);
    // Once activated, the buffers stop showing the download and show the banks again: the first in
    // buffer 1, the second in buffer 0.
    EXPECT_EQ(readBuffer(1, kBank), Slice(image, 0, kBank));
    EXPECT_EQ(readBuffer(0, kBank), Slice(image, kBank, kBank));
    EXPECT_EQ(firmwareInfo()[6], 0);
    bridge("b1").inspect([&](sim::BridgeState& state) {
        EXPECT_EQ(state.firmwareRun.activations, 1u);
        EXPECT_EQ(state.firmwareRun.mode, sim::RunMode::Image);
        EXPECT_FALSE(state.powerCondition.standby);
        EXPECT_EQ(state.powerCondition.standbyTimer, 600u);
    });
}

TEST_F(DeviceBufferTest, AStandbyBlockWithABadCrcLeavesThePowerCondition) {
    StartWith("ChipType=21\n");
    Bytes download = Pattern(0x46000, 4);
    // Differs from the valid block of the test above in byte 11 alone, 0xDF instead of 0xDE.
    const Bytes standby = {0x49, 0x55, 0x50, 0x30, 0, 0, 0, 0x0C, 0x72, 0xCC, 0xD9, 0xDF,
                           0,    0,    0,    0,    0, 0, 0, 0,    0,    0,    0x02, 0x58};
    std::copy(standby.begin(), standby.end(), download.begin() + 0x45000);
    bridge("b1").inspect([](sim::BridgeState& state) { state.powerCondition = {true, 1234}; });
    ASSERT_TRUE(sendDownload(download));
    restartWith(kActivateCdb);
    bridge("b1").inspect([&](sim::BridgeState& state) {
        EXPECT_TRUE(state.powerCondition.standby);
        EXPECT_EQ(state.powerCondition.standbyTimer, 1234u);
    });
    // The bad block costs the power condition and nothing else: the image is activated all the
    // same.
    EXPECT_EQ(readBuffer(1, kBank), Slice(download, 0, kBank));
}

TEST_F(DeviceBufferTest, ACloneMarkedImageShowsItsSecondBankInBufferOne) {
    StartWith("ChipType=23\n");
    Bytes image = Pattern(kImage, 5);
    // Clears the pattern around the marker first, so zeros follow its seven characters.
    std::fill_n(image.begin() + kBank + 0x430, 16, 0);
    std::copy_n("xCLONEx", 7, image.begin() + kBank + 0x430);
    ASSERT_TRUE(sendDownload(image));
    restartWith(kActivateCdb);
    // The reverse of an unmarked image, where buffer 1 shows the first bank.
    EXPECT_EQ(readBuffer(1, kBank), Slice(image, kBank, kBank));
    EXPECT_EQ(readBuffer(0, kBank), Slice(image, 0, kBank));
}

TEST_F(DeviceBufferTest, AWholeChipEraseAndARestartBringTheRomStateBack) {
    StartWith("ChipType=22\nRomVersion=0\n");
    EXPECT_EQ(firmwareInfo()[6], 0);
    eraseWholeFlash();
    EXPECT_EQ(descriptor(0), (Bytes{0x0C, 0x04, 0x60, 0x00}));  // still running until restarted
    restartWith(kRestartCdb);
    EXPECT_EQ(descriptor(0), (Bytes{0xFF, 0x01, 0x00, 0x00}));
    const Bytes info = firmwareInfo();
    EXPECT_EQ(info[5], 'b');
    EXPECT_EQ(info[6], 1);
    EXPECT_EQ(info[7], 0);
    // Asks for 40 bytes because the four compared here lie behind the 36 bytes of standard INQUIRY
    // data.
    EXPECT_EQ(Slice(in(path(), {0x12, 0, 0, 0, 40, 0}, 40).data, 36, 4),
              (Bytes{'q', '9', '2', '2'}));
}

TEST_F(DeviceBufferTest, TheLoaderIdentityBytesFollowTheWorld) {
    struct Case {
        const char* keys;
        std::uint8_t model;
        std::uint8_t rom;
    };
    // Without ModelLetter the letter follows the chip type, and without RomVersion the version is
    // 1; the last two rows override these.
    const Case cases[] = {
        {"ChipType=21\nFirmware=0\n", 'a', 1},
        {"ChipType=23\nFirmware=0\n", 'c', 1},
        {"ChipType=24\nFirmware=0\n", 'e', 1},
        {"ChipType=21\nFirmware=0\nRomVersion=0\nModelLetter=b\n", 'b', 0},
        {"ChipType=21\nFirmware=0\nRomVersion=2\n", 'a', 2},
    };
    for (const auto& c : cases) {
        StartWith(c.keys);
        const Bytes info = firmwareInfo();
        EXPECT_EQ(info[5], c.model) << c.keys;
        EXPECT_EQ(info[6], 1) << c.keys;
        EXPECT_EQ(info[7], c.rom) << c.keys;
    }
    // 0x40000 is the 262144 that the message prints in decimal.
    const auto small = sim::ParseWorld(
        "[root r1]\n[bridge b1]\nAttach=r1:1\nChipType=22\nFlashSize=0x40000\n", "w.ini");
    ASSERT_FALSE(small.ok());
    EXPECT_NE(small.error.find("FlashSize: 262144 cannot hold"), std::string::npos) << small.error;
    const auto bad = sim::ParseWorld(
        "[root r1]\n[bridge b1]\nAttach=r1:1\nChipType=21\nModelLetter=ab\n", "w.ini");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error.find("ModelLetter"), std::string::npos) << bad.error;
}

TEST_F(DeviceBufferTest, ChipType25TakesItsLoaderAndImageInOneKilobytePieces) {
    StartWith("ChipType=25\nFirmware=0\n");
    // On this chip type byte 6 runs the other way round: 0 in the ROM state and 1 once the image
    // runs, where ChipType 21 and 22 show 1 and then 0.
    EXPECT_EQ(firmwareInfo()[6], 0);
    ASSERT_EQ(write(6, 0, Pattern(0xC400, 6)), sim::kStatusGood);
    EXPECT_EQ(descriptor(0), (Bytes{0x0A, 0x00, 0xC4, 0x00}));
    EXPECT_EQ(write(14, 0x200, Pattern(1024, 1)), sim::kStatusCheckCondition);   // misaligned
    EXPECT_EQ(write(14, 0xC000, Pattern(2048, 1)), sim::kStatusCheckCondition);  // past 0xC400
    const Bytes image = Pattern(0xC400, 7);
    // 0xC400 bytes make 49 pieces of 1024.
    ASSERT_TRUE(sendDownload(image, 1024));
    restartWith(kActivateCdb);
    EXPECT_EQ(firmwareInfo()[6], 1);
    // There are no two banks here: both buffers show the same whole image.
    EXPECT_EQ(readBuffer(1, 0xC400, 1024), image);
    EXPECT_EQ(readBuffer(0, 0xC400, 1024), image);
    // Activation wrote the image and left the flash behind it erased.
    EXPECT_EQ(flash(0xC400, 0x1000), Bytes(0x1000, 0xFF));
}

}  // namespace
