// The two configuration-aware SPI programmers: the 48 KB image of the
// combined path and chip type 9's image behind its 4 KB configuration area.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "bridge/spi_48k_firmware_update.h"
#include "bridge/spi_config_firmware_update.h"
#include "tests/bridge/spi_firmware_test_world.h"
#include "tests/support/sim_world.h"

namespace {

using bridge_test::Bytes;
using bridge_test::Filled;
using bridge_test::FirmwareBytes;
using bridge_test::Joined;
using bridge_test::PutSignature;
using bridge_test::Slice;
using bridge_test::SpiFirmwareWorld;
using namespace bridge_test::spi_flash;

// Runs both SPI programmers on an emulated flash and compares its content afterwards with an
// expected image joined from sections: new firmware, configuration, padding, erased bytes and old
// content. The logged erase and write addresses show which blocks and chunks were touched. Failure
// cases plant a faulty flash, an unsuitable file or a vanishing bridge, and check how far the
// update got. The configuration image built here has 128 bytes, byte i being 0xA0 ^ i, so no two
// are equal and a shifted copy shows up.
bridge::EepromImage ConfigImage() {
    bridge::EepromImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(0xA0 ^ i);
    }
    return image;
}

Bytes AsBytes(const bridge::EepromImage& image) {
    return Bytes(image.begin(), image.end());
}

// Recognises the command that starts auto-address-increment programming, so that a test can tell
// this way of writing from the ordinary chunk writes.
bool IsAaiOpen(const sim::CommandRecord& r) {
    return r.cdb[2] == 0x20 && r.cdb[5] == 0xAD;
}

// ---- the 48 KB image ----

struct Spi48KCase {
    const char* name;
    // 0 in either flag means that the section is taken from the device and written back, not that
    // it is left out.
    int configUpdate;
    int firmwareUpdate;
};

void PrintTo(const Spi48KCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateFirmwareSpi48KTest : public ::testing::TestWithParam<Spi48KCase> {};

// Firmware 0-0x7FFF, configuration from 0x8000, 0x00 to 0xBFFF; the 64 KB
// block of the MXIC part leaves 0xFF behind, the old firmware after it.
TEST_P(UpdateFirmwareSpi48KTest, WritesTheImageFromFileOrDeviceAndNothingPast64K) {
    const auto& c = GetParam();
    SpiFirmwareWorld world;
    // Shorter than the 32 KB firmware area on purpose, so that the remaining 12 KB must come out
    // as zeros.
    const Bytes file = FirmwareBytes(20 * 1024);
    ASSERT_EQ(bridge::UpdateFirmwareSpi48K(world.path(), c.configUpdate, c.firmwareUpdate,
                                           ConfigImage(), 0, file),
              1);
    const Bytes firmware = c.firmwareUpdate ? Joined({file, Filled(k32K - file.size(), 0)})
                                            : Slice(world.old(), 0, k32K);
    // A new configuration brings 128 bytes, whereas one kept from the device is 512 bytes read at
    // 0x8000. Zeros fill the rest of the 16 KB: 16256 bytes in the first case, 15872 in the
    // second.
    const Bytes config = c.configUpdate ? AsBytes(ConfigImage()) : Slice(world.old(), k32K, 512);
    const Bytes expected = Joined({firmware, config, Filled(k16K - config.size(), 0),
                                   Filled(k16K, 0xFF), world.oldFrom(k64K)});
    EXPECT_TRUE(world.flash() == expected);
    // Both addresses lie in the same 64 KB block of this part, so both erases must come before the
    // first write; a later one would wipe the firmware already programmed.
    EXPECT_EQ(world.addressesOf(kSubBlockErase), (Addresses{0, k32K}));
    // 48 KB go out as three chunks of 16 KB, two of firmware and one of configuration.
    EXPECT_EQ(world.addressesOf(kSubWrite), (Addresses{0, k16K, k32K}));
}

INSTANTIATE_TEST_SUITE_P(Updates, UpdateFirmwareSpi48KTest,
                         ::testing::Values(Spi48KCase{"Both", 1, 1}, Spi48KCase{"ConfigOnly", 1, 0},
                                           Spi48KCase{"FirmwareOnly", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 1 after the configuration image selects this mode; the other tests of this programmer pass
// 0. The file fills the firmware area exactly, so no padding follows it.
TEST(UpdateFirmwareSpi48KOtherTest, SstModeProgramsByAutoAddressIncrementAndChecks) {
    SpiFirmwareWorld world("SST");
    const Bytes file = FirmwareBytes(k32K);
    ASSERT_EQ(bridge::UpdateFirmwareSpi48K(world.path(), 1, 1, ConfigImage(), 1, file), 1);
    const auto log = world.world().log();
    EXPECT_TRUE(world.addressesOf(kSubWrite).empty());
    EXPECT_GT(std::count_if(log.begin(), log.end(), IsAaiOpen), 0);
    const Bytes expected = Joined({file, AsBytes(ConfigImage()), Filled(k16K - 128, 0),
                                   Filled(k16K, 0xFF), world.oldFrom(k64K)});
    EXPECT_TRUE(world.flash() == expected);
}

// Tests both edges: an empty file and one byte more than 32 KB. The length has to be judged before
// the device is touched, since even a read would show in the log.
TEST(UpdateFirmwareSpi48KOtherTest, AFirmwareOutsideItsAreaTouchesNothing) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{k32K + 1}}) {
        SpiFirmwareWorld world;
        EXPECT_EQ(bridge::UpdateFirmwareSpi48K(world.path(), 1, 1, ConfigImage(), 0,
                                               FirmwareBytes(length)),
                  0)
            << length;
        EXPECT_TRUE(world.world().log().empty()) << length;
        EXPECT_TRUE(world.flash() == world.old()) << length;
    }
}

// With bit 0 disturbed, the data read back differs from what was sent. The check runs after each
// chunk, so the writes at 16 KB and 32 KB must not happen.
TEST(UpdateFirmwareSpi48KOtherTest, EachChunkCheckCatchesAFlashThatProgramsWrongBits) {
    SpiFirmwareWorld world;
    world.plant({.stuckHighBits = 0x01});
    EXPECT_EQ(
        bridge::UpdateFirmwareSpi48K(world.path(), 1, 1, ConfigImage(), 0, FirmwareBytes(k32K)), 0);
    EXPECT_EQ(world.addressesOf(kSubWrite), (Addresses{0}));  // the first chunk ends it
}

// Nothing may be programmed until the erased area has been found blank, so a failed check ends the
// update with no write sent and the old content in place.
TEST(UpdateFirmwareSpi48KOtherTest, AFlashThatStaysBusyFailsTheBlankCheck) {
    SpiFirmwareWorld world;
    world.plant({.staysBusy = true});
    EXPECT_EQ(
        bridge::UpdateFirmwareSpi48K(world.path(), 1, 1, ConfigImage(), 0, FirmwareBytes(k32K)), 0);
    EXPECT_TRUE(world.addressesOf(kSubWrite).empty());
    EXPECT_TRUE(world.flash() == world.old());
}

// ---- chip type 9: the configuration area and the firmware behind it ----

TEST(ImageHasConfigAreaTest, OnlyABlockAt4096WithoutOneAt0) {
    struct Case {
        const char* name;
        std::size_t length;
        std::vector<std::pair<std::size_t, const char*>> blocks;
        int expected;
    };
    // A file counts as carrying its own area when the block for 628 sits at 4096 and there is none
    // at 0. The 4100-byte file ends four bytes into the place of the block, so the search must
    // stop at the end of the image.
    const Case cases[] = {
        {"at 4096", 8192, {{4096, "628"}}, 1},
        {"at 0 and 4096", 8192, {{0, "628"}, {4096, "628"}}, 0},
        {"at 0 only", 8192, {{0, "628"}}, 0},
        {"none", 8192, {}, 0},
        {"another chip's at 4096", 8192, {{4096, "632"}}, 0},
        {"cut inside the block", 4100, {}, 0},
    };
    for (const auto& c : cases) {
        Bytes image = FirmwareBytes(c.length);
        for (const auto& [offset, chip] : c.blocks) {
            PutSignature(image, offset, chip);
        }
        EXPECT_EQ(bridge::ImageHasConfigArea(image), c.expected) << c.name;
    }
}

// The 4 KB area and the 28 KB file make exactly 32 KB: one erased block and two chunks. Of the
// area, the first 128 bytes are the new image, and the other 3968 must be read from the device
// before the erase and written back.
TEST(UpdateFirmwareSpiWithConfigTest, AFileWithoutAreaGoesBehindTheDevicesArea) {
    SpiFirmwareWorld world("SST", 9);
    const Bytes file = FirmwareBytes(28 * 1024);
    ASSERT_EQ(bridge::UpdateFirmwareSpiWithConfig(world.path(), 1, 1, ConfigImage(), file), 1);
    EXPECT_EQ(world.addressesOf(kSubBlockErase), (Addresses{0}));
    EXPECT_EQ(world.addressesOf(kSubWrite), (Addresses{0, k16K}));
    const Bytes expected = Joined(
        {AsBytes(ConfigImage()), Slice(world.old(), 128, 4096 - 128), file, world.oldFrom(k32K)});
    EXPECT_TRUE(world.flash() == expected);
}

// The file starts at 0 here because it already includes the area, and the image replaces its first
// 128 bytes. 36 KB need three 16 KB chunks, padded with 12 KB of zeros, and two erased blocks,
// whose last 16 KB stay 0xFF.
TEST(UpdateFirmwareSpiWithConfigTest, AFileWithItsOwnAreaIsWrittenFrom0WithTheImageOverIt) {
    SpiFirmwareWorld world("SST", 9);
    Bytes file = FirmwareBytes(36 * 1024);
    PutSignature(file, 4096, "628");
    const Bytes shared = file;
    ASSERT_EQ(bridge::UpdateFirmwareSpiWithConfig(world.path(), 1, 1, ConfigImage(), shared), 1);
    EXPECT_TRUE(shared == file);  // the run's image stays as loaded
    EXPECT_EQ(world.addressesOf(kSubBlockErase), (Addresses{0, k32K}));
    EXPECT_EQ(world.addressesOf(kSubWrite), (Addresses{0, k16K, k32K}));
    const Bytes expected =
        Joined({AsBytes(ConfigImage()), Slice(file, 128, file.size() - 128),
                Filled(48 * 1024 - file.size(), 0), Filled(k16K, 0xFF), world.oldFrom(k64K)});
    EXPECT_TRUE(world.flash() == expected);
}

// Two ports update at once from one shared image that carries its own area:
// each flash gets its own configuration image, and the shared one stays.
TEST(UpdateFirmwareSpiWithConfigTest, PortsUpdatingAtOnceEachGetTheirOwnConfiguration) {
    auto spec = support::OneRootWorld("two-ports");
    for (const char* name : {"p1", "p2"}) {
        auto bridge = bridge_test::BridgeWorld::Bridge(9);
        bridge.name = name;
        // Takes the port number from the name: "p1" gives 1 and "p2" gives 2.
        bridge.place = {"root", static_cast<std::uint8_t>(name[1] - '0')};
        bridge.flash = sim::FlashOfMaker("SST");
        spec.bridges.push_back(bridge);
    }
    support::SimWorld sim(spec);
    Bytes file = FirmwareBytes(20 * 1024);
    PutSignature(file, 4096, "628");
    const Bytes shared = file;
    bridge::EepromImage images[2] = {ConfigImage(), ConfigImage()};
    // The images must differ, or a port that received the other one's configuration would go
    // unnoticed.
    images[1].fill(0x5A);
    // Each thread writes its own slot, and the slots are read after the joins, so no lock is
    // needed.
    int results[2] = {};
    std::latch start(2);
    std::vector<std::thread> ports;
    for (int port = 0; port < 2; ++port) {
        ports.emplace_back([&, port] {
            const std::string path =
                sim.world().interfacePathOf(port == 0 ? "p1" : "p2", sim::InterfaceKind::Disk);
            // The path is looked up before this point, so that both threads leave the latch
            // straight into the update and overlap as much as possible.
            start.arrive_and_wait();
            results[port] =
                bridge::UpdateFirmwareSpiWithConfig(path.c_str(), 1, 1, images[port], shared);
        });
    }
    // Joining comes before the checks: it makes the results readable, and a thread still joinable
    // when the vector is destroyed would end the program.
    for (auto& port : ports) {
        port.join();
    }
    EXPECT_TRUE(shared == file);
    for (int port = 0; port < 2; ++port) {
        ASSERT_EQ(results[port], 1) << port;
        const Bytes flash = sim.world().bridge(port == 0 ? "p1" : "p2").flash(0, file.size());
        EXPECT_TRUE(flash == Joined({AsBytes(images[port]), Slice(file, 128, file.size() - 128)}))
            << port;
    }
}

// The empty file is accepted because the firmware flag is 0. The first 32 KB are rewritten from
// the device's own content with the new 128 bytes on top.
TEST(UpdateFirmwareSpiWithConfigTest, WithoutFirmwareTheDevicesFirmwareIsWrittenBack) {
    SpiFirmwareWorld world("SST", 9);
    ASSERT_EQ(bridge::UpdateFirmwareSpiWithConfig(world.path(), 1, 0, ConfigImage(), {}), 1);
    const Bytes expected =
        Joined({AsBytes(ConfigImage()), Slice(world.old(), 128, k32K - 128), world.oldFrom(k32K)});
    EXPECT_TRUE(world.flash() == expected);
}

// The limit depends on the file. With its own area it starts at 0 and may fill 64 KB; without one
// it starts at 4096, which leaves 61440 bytes, so 61441 is refused. Unlike the 48 KB programmer's
// test, this one asks for no erase and an unchanged flash, not for an empty log.
TEST(UpdateFirmwareSpiWithConfigTest, AFirmwareOutsideItsAreaTouchesNothing) {
    Bytes ownArea = FirmwareBytes(k64K + 1);
    PutSignature(ownArea, 4096, "628");
    for (const Bytes& file : {Bytes{}, FirmwareBytes(k64K - 4096 + 1), ownArea}) {
        SpiFirmwareWorld world("SST", 9);
        EXPECT_EQ(bridge::UpdateFirmwareSpiWithConfig(world.path(), 1, 1, ConfigImage(), file), 0)
            << file.size();
        EXPECT_TRUE(world.addressesOf(kSubBlockErase).empty()) << file.size();
        EXPECT_TRUE(world.flash() == world.old()) << file.size();
    }
}

// 40 KB behind the 4 KB area reach into the second 32 KB block, so the bridge is lost with work
// outstanding. What the first 64 KB hold is left open; the content beyond them must be as before.
TEST(UpdateFirmwareSpiWithConfigTest, ABridgeThatVanishesMidUpdateFailsAndKeepsTheRest) {
    SpiFirmwareWorld world("SST", 9);
    world.world().bridge().vanishAfter(20);
    EXPECT_EQ(bridge::UpdateFirmwareSpiWithConfig(world.path(), 1, 1, ConfigImage(),
                                                  FirmwareBytes(40 * 1024)),
              0);
    const Bytes flash = world.flash();
    EXPECT_TRUE(Bytes(flash.begin() + k64K, flash.end()) == world.oldFrom(k64K));
}

}  // namespace
