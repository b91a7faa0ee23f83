// The firmware check on the simulated bridge: each family's read-back, the
// ranges it leaves out, the file sizes it takes, bridges programmed by the
// station's own updates, and files it must refuse without a crash.
#include "bridge/firmware_verification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/firmware_crc.h"
#include "bridge/newer_flash_update.h"
#include "bridge/parallel_config_update.h"
#include "bridge/spi_config_firmware_update.h"
#include "platform/sim/bridge_state.h"
#include "platform/sim/firmware_run_state.h"
#include "records/fixed_text.h"
#include "tests/bridge/bridge_world.h"
#include "tests/bridge/firmware_bytes.h"
#include "tests/support/sim_world.h"
#include "tests/support/temporary_folder.h"

namespace {

using bridge_test::Bytes;
using bridge_test::Cdb;
using bridge_test::FirmwareBytes;
using bridge_test::Joined;
using bridge_test::PutSignature;
using bridge_test::Slice;
using records::ChipType;

constexpr std::size_t k16K = 0x4000;
constexpr std::size_t k32K = 0x8000;
constexpr std::size_t k64K = 0x10000;
constexpr std::size_t kAreaBytes = 4096;  // chip type 9's configuration area
constexpr std::size_t kHeaderBytes = 144;
constexpr std::uint8_t kSubSpiRead = 0x10;
constexpr std::uint8_t kSubSpiStatus = 0x12;
constexpr std::uint8_t kSubParallelRead = 0x03;
constexpr std::uint8_t kSubParallelEnter = 0x05;

// One bridge of the chip type, and the firmware file in the test's folder.
class VerifyWorld {
  public:
    explicit VerifyWorld(ChipType chipType) : chipType_(chipType), sim_(World(chipType)) {
        path_ =
            sim_.world().interfacePathOf(bridge_test::BridgeWorld::kName, sim::InterfaceKind::Disk);
    }

    const char* path() const { return path_.c_str(); }
    sim::SimBridge& bridge() { return sim_.world().bridge(bridge_test::BridgeWorld::kName); }
    std::vector<sim::CommandRecord> log() { return bridge().commandLog(); }
    std::string missingFile() const { return (sim_.folder() / "missing.bin").string(); }

    // The SPI flash (or the parallel flash of chip types 26 and 31) holds
    // image from address 0, erased behind it; a bridge of chip types 21-25
    // runs it (its first bytes, as many as the family boots).
    void load(const Bytes& image) {
        bridge().inspect([&](sim::BridgeState& state) {
            if (const auto* family = sim::DownloadFamilyOf(chipType_)) {
                state.firmwareRun.mode = sim::RunMode::Image;
                state.firmwareRun.image = Slice(image, 0, family->imageBytes);
            } else if (state.flashChannel.parallel) {
                state.flashChannel.parallel->load(image);
            } else {
                state.flash.load(image);
            }
        });
        bridge().clearCommandLog();
    }
    void plant(const sim::FlashDefects& defects) {
        bridge().inspect([&](sim::BridgeState& state) { state.flash.setDefects(defects); });
    }

    std::string write(const Bytes& file) {
        return sim_.environment().write("fw.bin", std::string(file.begin(), file.end())).string();
    }
    int verify(const Bytes& file, bool cloneProduct = false) {
        return verifyFile(write(file), cloneProduct);
    }
    int verifyFile(const std::string& fileName, bool cloneProduct = false) {
        return bridge::VerifyFirmware(path(), fileName.c_str(), chipType_, cloneProduct);
    }

  private:
    static sim::WorldSpec World(ChipType chipType) {
        auto world = support::OneRootWorld("verify-test");
        world.bridges.push_back(bridge_test::BridgeWorld::Bridge(chipType));
        return world;
    }

    ChipType chipType_;
    support::SimWorld sim_;
    std::string path_;
};

// bytes with every byte at the offsets changed.
Bytes Changed(Bytes bytes, std::initializer_list<std::size_t> offsets) {
    for (const std::size_t offset : offsets) {
        bytes[offset] ^= 0x5A;
    }
    return bytes;
}

// A chip type 9 file that carries its own configuration area: no signature
// at 0, one at 4096.
Bytes FileWithArea(std::size_t length) {
    Bytes file = FirmwareBytes(length, 21);
    PutSignature(file, kAreaBytes, "6281");
    return file;
}

// A usual chip type 9 file: signed at 0, and at 4096 as well.
Bytes Signed628File() {
    Bytes file = FirmwareBytes(40 * 1024, 9);
    PutSignature(file, 0, "6281");
    PutSignature(file, kAreaBytes, "6281");
    return file;
}

// A chip type 9 file without one: the station writes it at flash 4096,
// behind the device's own area.
Bytes BehindArea(const Bytes& file) {
    return Joined({FirmwareBytes(kAreaBytes, 99), file});
}

// Chip types 19 and 20: the CRC-16 of bytes 0-0xBFFB at 0xBFFE, high byte first.
constexpr std::size_t kCrcWord = 0xBFFE;
Bytes Sealed(Bytes file) {
    const std::uint16_t crc = bridge::Crc16Words(file.data(), 0xBFFC, 0);
    file[kCrcWord] = static_cast<std::uint8_t>(crc >> 8);
    file[kCrcWord + 1] = static_cast<std::uint8_t>(crc);
    return file;
}

// Chip types 21-24: two banks of 128 KB; an ordinary product's file holds
// one bank twice, a clone product's a second bank of its own with the mark.
constexpr std::size_t kBank = 0x20000;
constexpr std::size_t kCloneMarkAt = 0x430;
Bytes Image256K(bool clone) {
    const Bytes bank = FirmwareBytes(kBank, 22);
    Bytes second = clone ? FirmwareBytes(kBank, 23) : bank;
    if (clone) {
        std::fill_n(second.begin() + kCloneMarkAt, 16, 0);
        std::copy_n("CLONE", 5, second.begin() + kCloneMarkAt);
    }
    return Joined({bank, second});
}

// Chip type 25: the 0xC400-byte image, then the file's configuration area.
constexpr std::size_t kImage50K = 0xC400;
constexpr std::size_t kFile50K = 0xC600;

struct Case {
    const char* name;
    ChipType chipType;
    Bytes flash;
    Bytes file;
    int expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Case> Cases() {
    const Bytes firmware = FirmwareBytes(k64K, 3);
    const Bytes first32K = Slice(firmware, 0, k32K);
    const Bytes withArea = FileWithArea(40001);
    const Bytes plain = Signed628File();
    const Bytes small = FirmwareBytes(kHeaderBytes, 5);
    const Bytes smallest = FirmwareBytes(kHeaderBytes + 1, 5);
    const Bytes parallelFile = FirmwareBytes(60000, 8);
    const Bytes programmed = Changed(parallelFile, {0x4008, 0x4010, 0x4100, 0x4193});
    const Bytes sealed = Sealed(FirmwareBytes(0xD000, 19));
    const Bytes image = Image256K(false);
    const Bytes file50K = FirmwareBytes(kFile50K, 25);
    return {
        // Only the first 32 KiB count.
        {"Type4File48KFirst32KEqual", 4, firmware, Joined({first32K, FirmwareBytes(k16K, 9)}), 1},
        {"Type4File32KEqual", 4, firmware, first32K, 1},
        {"Type4File20K", 4, firmware, Slice(firmware, 0, 20 * 1024), 0},
        {"Type4DifferenceAtLast32KByte", 4, firmware, Changed(first32K, {0x7FFF}), 0},
        {"Type4DifferenceAt0", 4, firmware, Changed(first32K, {0}), 0},
        {"Type18Equal", 18, firmware, first32K, 1},
        {"Type4FileOfAnotherFamily", 4, firmware, plain, 0},
        // No read-back for these.
        {"Type8", 8, firmware, firmware, 0},
        {"Type17", 17, firmware, firmware, 0},
        {"Type0", 0, firmware, firmware, 0},
        {"Type10", 10, firmware, firmware, 0},
        {"Type14", 14, firmware, firmware, 0},
        {"Type27", 27, firmware, firmware, 0},
        {"Type30", 30, firmware, firmware, 0},
        // A file with its own area is at 0, its header written per device.
        {"Type9AreaFileDifferingOnlyInHeader", 9, Changed(withArea, {0, 127, 136, 143}), withArea,
         1},
        {"Type9AreaFileDifferenceAt144", 9, Changed(withArea, {144}), withArea, 0},
        {"Type9AreaFileDifferenceAtItsEnd", 9, Changed(withArea, {40000}), withArea, 0},
        // Any other file is behind the device's area, unchanged.
        {"Type9FileBehindTheArea", 9, BehindArea(plain), plain, 1},
        {"Type9FileBehindTheAreaDifferenceAt0", 9, BehindArea(Changed(plain, {0})), plain, 0},
        {"Type9FileBehindTheAreaReadAt0", 9, plain, plain, 0},
        // A file of no more than the header would compare nothing.
        {"Type9File144Bytes", 9, BehindArea(small), small, 0},
        {"Type9File145Bytes", 9, BehindArea(smallest), smallest, 1},
        // Through the DF commands from 0, the header written per device.
        {"Type12DifferingOnlyInHeader", 12, Changed(firmware, {0, 127, 136, 143}), firmware, 1},
        {"Type12DifferenceAt144", 12, Changed(firmware, {144}), firmware, 0},
        {"Type12DifferenceAtItsEnd", 12, Changed(firmware, {k64K - 1}), firmware, 0},
        {"Type11Equal", 11, firmware, firmware, 1},
        {"Type13Equal", 13, withArea, withArea, 1},
        {"Type13NotBehindAnArea", 13, BehindArea(plain), plain, 0},
        {"Type12File144Bytes", 12, small, small, 0},
        {"Type12File145Bytes", 12, smallest, smallest, 1},
        // 48 KB sealed with the CRC-16 word, the block from 0xC000 not compared.
        {"Type19Sealed", 19, sealed, sealed, 1},
        {"Type20Sealed", 20, sealed, sealed, 1},
        {"Type19WrongCrcWordThough0ToBFFDEqual", 19, Changed(sealed, {kCrcWord + 1}), sealed, 0},
        {"Type19FilesOwnWordNotLookedAt", 19, sealed, Changed(sealed, {kCrcWord}), 1},
        {"Type19DifferenceOutsideTheCrcAtBFFC", 19, Changed(sealed, {0xBFFC}), sealed, 0},
        {"Type19DifferenceUnderTheCrc", 19, Changed(sealed, {0x100}), sealed, 0},
        {"Type19ConfigBlockDiffers", 19, Changed(sealed, {0xC000, 0xC0FF}), sealed, 1},
        {"Type19FileShorterThan48K", 19, sealed, Slice(sealed, 0, 0xBFFF), 0},
        // Bank 1 alone without the clone choice; the bridge's stamps left out.
        {"Type22Equal", 22, image, image, 1},
        {"Type22Bank2Differs", 22, Changed(image, {kBank, kBank + 0x5000}), image, 1},
        {"Type22DiffersAt300And1FFFD", 22, Changed(image, {0x300, 0x1FFFD}), image, 1},
        {"Type22DiffersAtTheStampsEdges", 22, Changed(image, {0x200, 0x9FF, 0x1FFFC}), image, 1},
        {"Type22DifferenceAt1FF", 22, Changed(image, {0x1FF}), image, 0},
        {"Type22DifferenceAtA00", 22, Changed(image, {0xA00}), image, 0},
        {"Type22DifferenceAt1FFFB", 22, Changed(image, {0x1FFFB}), image, 0},
        {"Type21DifferenceAt0", 21, Changed(image, {0}), image, 0},
        {"Type24Equal", 24, image, image, 1},
        {"Type23FileShorterThan256K", 23, image, Slice(image, 0, 2 * kBank - 1), 0},
        // The 50 KB image; the file's configuration area behind it is not read.
        {"Type25Equal", 25, file50K, file50K, 1},
        {"Type25DiffersInItsHeader", 25, Changed(file50K, {0x200, 0x3FF}), file50K, 1},
        {"Type25FilesAreaDiffers", 25, file50K, Changed(file50K, {kImage50K, kFile50K - 1}), 1},
        {"Type25DifferenceAt1FF", 25, Changed(file50K, {0x1FF}), file50K, 0},
        {"Type25DifferenceAt400", 25, Changed(file50K, {0x400}), file50K, 0},
        {"Type25DifferenceAtImageEnd", 25, Changed(file50K, {kImage50K - 1}), file50K, 0},
        {"Type25FileShorterThanImageAndArea", 25, file50K, Slice(file50K, 0, kFile50K - 1), 0},
        // The parallel flash: the file's length, the configuration block out.
        {"Type26Equal", 26, parallelFile, parallelFile, 1},
        {"Type26DifferingOnlyInTheConfigBlock", 26, programmed, parallelFile, 1},
        {"Type31DifferingOnlyInTheConfigBlock", 31, programmed, parallelFile, 1},
        {"Type26DifferenceBeforeTheBlock", 26, Changed(parallelFile, {0x4007}), parallelFile, 0},
        {"Type26DifferenceAfterTheBlock", 26, Changed(parallelFile, {0x4194}), parallelFile, 0},
        {"Type26DifferenceAtTheFilesEnd", 26, Changed(parallelFile, {59999}), parallelFile, 0},
        {"Type26OneByte", 26, parallelFile, Slice(parallelFile, 0, 1), 1},
        {"Type26Whole64K", 26, firmware, firmware, 1},
        {"Type26LongerThanTheFlash", 26, firmware, Joined({firmware, Bytes{1}}), 0},
        {"Type31LongerThanTheFlash", 31, firmware, Joined({firmware, Bytes{1}}), 0},
    };
}

class VerifyFirmwareCaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(VerifyFirmwareCaseTest, ComparesWhatTheFamilyCompares) {
    const auto& c = GetParam();
    VerifyWorld world(c.chipType);
    world.load(c.flash);
    EXPECT_EQ(world.verify(c.file), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Families, VerifyFirmwareCaseTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the commands each family sends ----

std::uint32_t SpiAddress(const sim::CommandRecord& r) {
    return static_cast<std::uint32_t>(r.cdb[3] << 16 | r.cdb[4] << 8 | r.cdb[5]);
}

std::vector<sim::CommandRecord> OfSub(const std::vector<sim::CommandRecord>& log,
                                      std::uint8_t sub) {
    std::vector<sim::CommandRecord> found;
    for (const auto& r : log) {
        if (r.cdb[0] == 0xFF && r.cdb[1] == 0x04 && r.cdb[2] == sub) {
            found.push_back(r);
        }
    }
    return found;
}

TEST(VerifyFirmwareCommandTest, The32KFamilyReadsTwo16KPiecesFrom0) {
    VerifyWorld world(4);
    const Bytes firmware = FirmwareBytes(k32K, 2);
    world.load(firmware);
    ASSERT_EQ(world.verify(firmware), 1);
    const auto reads = OfSub(world.log(), kSubSpiRead);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(SpiAddress(reads[0]), 0u);
    EXPECT_EQ(SpiAddress(reads[1]), k16K);
    EXPECT_EQ(reads[0].transferLength, k16K);
    EXPECT_EQ(reads[1].transferLength, k16K);
}

// The wait before the 32 KB read gives up after 502 re-reads 10 ms apart
// and the read goes on.
TEST(VerifyFirmwareCommandTest, The32KFamilyWaitsOutABusyFlashThenReadsAnyway) {
    VerifyWorld world(4);
    const Bytes firmware = FirmwareBytes(k32K, 2);
    world.load(firmware);
    world.plant({.staysBusy = true});
    ASSERT_EQ(world.verify(firmware), 1);
    const auto log = world.log();
    EXPECT_EQ(OfSub(log, kSubSpiStatus).size(), 503u);
    EXPECT_EQ(OfSub(log, kSubSpiRead).size(), 2u);
    EXPECT_EQ(log.back().atMs - log.front().atMs, 502u * 10u);
}

// A chip type 9 file without its own area is read from 4096 in 8 KB pieces,
// the last one only what remains.
TEST(VerifyFirmwareCommandTest, Type9ReadsAFileWithoutAreaFrom4096InPieces) {
    VerifyWorld world(9);
    const Bytes file = FirmwareBytes(20000, 4);
    world.load(BehindArea(file));
    ASSERT_EQ(world.verify(file), 1);
    const auto reads = OfSub(world.log(), kSubSpiRead);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(SpiAddress(reads[0]), kAreaBytes);
    EXPECT_EQ(SpiAddress(reads[2]), kAreaBytes + 16384);
    EXPECT_EQ(reads[2].transferLength, 20000u - 16384u);
}

// DF flash block reads (DF 10 ... FA) from 0: their addresses and lengths.
std::vector<std::pair<std::uint32_t, std::uint32_t>> DfReads(
    const std::vector<sim::CommandRecord>& log) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
    for (const auto& r : log) {
        if (r.cdb[0] == 0xDF && r.cdb[1] == 0x10 && r.cdb[11] == 0xFA) {
            reads.emplace_back(r.cdb[8] << 16 | r.cdb[9] << 8 | r.cdb[10],
                               r.cdb[2] << 16 | r.cdb[3] << 8 | r.cdb[4]);
        }
    }
    return reads;
}

TEST(VerifyFirmwareCommandTest, TheDfFamiliesReadFrom0In8KPieces) {
    using Reads = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    VerifyWorld type12(12);
    const Bytes file = FirmwareBytes(20480, 4);
    type12.load(file);
    ASSERT_EQ(type12.verify(file), 1);
    EXPECT_EQ(DfReads(type12.log()), (Reads{{0, 8192}, {8192, 8192}, {16384, 4096}}));

    VerifyWorld type19(19);
    const Bytes sealed = Sealed(FirmwareBytes(0x10000, 4));
    type19.load(sealed);
    ASSERT_EQ(type19.verify(sealed), 1);
    Reads expected;
    for (std::uint32_t at = 0; at < 0xC000; at += 8192) {
        expected.emplace_back(at, 8192);
    }
    EXPECT_EQ(DfReads(type19.log()), expected);
}

TEST(VerifyFirmwareCommandTest, TheParallelFamilyEntersFlashModeAndReadsTheFilesLength) {
    VerifyWorld world(26);
    const Bytes file = FirmwareBytes(30000, 6);
    world.load(file);
    ASSERT_EQ(world.verify(file), 1);
    const auto log = world.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].cdb[2], kSubParallelEnter);
    EXPECT_EQ(log[1].cdb[2], kSubParallelRead);
    EXPECT_EQ(log[1].transferLength, 30000u);
}

// ---- the clone choice of the run ----

std::vector<sim::CommandRecord> ReadBuffers(const std::vector<sim::CommandRecord>& log) {
    std::vector<sim::CommandRecord> found;
    for (const auto& r : log) {
        if (r.cdb[0] == 0x3C && r.cdb[1] == 0x01) {
            found.push_back(r);
        }
    }
    return found;
}

// The run's choice alone decides whether bank 2 counts.
TEST(VerifyFirmwareCloneTest, TheRunsCloneChoiceDecidesWhetherBank2IsRead) {
    const Bytes file = Image256K(false);
    VerifyWorld world(22);
    world.load(Changed(file, {kBank + 0x5000}));
    EXPECT_EQ(world.verify(file, false), 1);
    EXPECT_EQ(world.verify(file, true), 0);
}

// Without the clone choice a clone product's bridge shows its marked bank in
// buffer 1, which is not the file's bank 1.
TEST(VerifyFirmwareCloneTest, ACloneBridgeCheckedWithoutTheCloneChoiceFails) {
    const Bytes file = Image256K(true);
    VerifyWorld world(22);
    world.load(file);
    EXPECT_EQ(world.verify(file, false), 0);
    EXPECT_EQ(world.verify(file, true), 1);
}

// A clone product's bridge shows its marked bank in buffer 1: the mark read
// from there puts buffer 0 into bank 1 and buffer 1 into bank 2.
TEST(VerifyFirmwareCloneTest, TheBridgesCloneMarkOrdersTheBanks) {
    const Bytes file = Image256K(true);
    VerifyWorld world(22);
    world.load(Changed(file, {0x300, kBank - 3, kBank + 0x300, 2 * kBank - 3}));
    ASSERT_EQ(world.verify(file, true), 1);
    const auto reads = ReadBuffers(world.log());
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(Cdb(reads[0]), (Bytes{0x3C, 0x01, 0x01, 0, 0, 0, 0x00, 0x10, 0x00, 0}));
    ASSERT_GT(reads.size(), 2u);
    EXPECT_EQ(reads[1].cdb[2], 0);  // buffer 0 first
    EXPECT_EQ(reads.back().cdb[2], 1);
}

TEST(VerifyFirmwareCloneTest, AnOrdinaryBridgeUnderTheCloneChoiceComparesBothBanks) {
    const Bytes file = Image256K(false);
    VerifyWorld world(23);
    world.load(file);
    ASSERT_EQ(world.verify(file, true), 1);
    const auto reads = ReadBuffers(world.log());
    ASSERT_GT(reads.size(), 2u);
    EXPECT_EQ(reads[1].cdb[2], 1);  // no mark: buffer 1 first
    world.load(Changed(file, {kBank + 0x1000}));
    EXPECT_EQ(world.verify(file, true), 0);
}

// ---- bridges the station's own updates programmed ----

bridge::EepromImage ConfigImage() {
    bridge::EepromImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(0x3C ^ i);
    }
    return image;
}

TEST(VerifyFirmwareProgrammedTest, Type9AfterItsCombinedUpdatePassesForBothFileKinds) {
    for (const Bytes& file : {Signed628File(), FileWithArea(36 * 1024)}) {
        VerifyWorld world(9);
        world.load(FirmwareBytes(k64K, 77));
        ASSERT_EQ(bridge::UpdateFirmwareSpiWithConfig(world.path(), 1, 1, ConfigImage(), file), 1);
        EXPECT_EQ(world.verify(file), 1) << file.size();
        EXPECT_EQ(world.verify(Changed(file, {file.size() - 1})), 0) << file.size();
    }
}

// Chip types 11-13 get their configuration and revision over the file's
// header; 19 and 20 their seal and block behind the firmware.
TEST(VerifyFirmwareProgrammedTest, TheNewerChipsAfterTheirCombinedUpdatePass) {
    const Bytes file = FirmwareBytes(0xD000, 31);
    const bridge::EepromImage image = ConfigImage();
    bridge::ConfigBlock256 block{};
    block.fill(0x6B);
    for (const ChipType chipType :
         {ChipType{11}, ChipType{12}, ChipType{13}, ChipType{19}, ChipType{20}}) {
        VerifyWorld world(chipType);
        world.load(FirmwareBytes(k64K, 77));
        const int updated =
            chipType == 19 ? bridge::UpdateConfigAndFirmwareC000(world.path(), 1, 1, block, file)
            : chipType == 20
                ? bridge::UpdateConfigAndFirmwareC000Ext(world.path(), 1, 1, block, file)
                : bridge::UpdateConfigAndFirmware(world.path(), 1, 1, image, "R1.5", file);
        ASSERT_EQ(updated, 1) << int(chipType);
        EXPECT_EQ(world.verify(file), 1) << int(chipType);
        EXPECT_EQ(world.verify(Changed(file, {0x1000})), 0) << int(chipType);
    }
}

records::ParallelFlashIdentity Identity(const char* serial) {
    records::ParallelFlashIdentity identity;
    records::CopyText(identity.vendorId, "1f3c");
    records::CopyText(identity.productId, "6a21");
    records::CopyText(identity.manufacturer, "WDC WD5000AAKS");
    records::CopyText(identity.product, "Disk");
    records::CopyText(identity.serial, serial);
    identity.MapToHDName = 1;
    return identity;
}

// Each bridge gets its own IDs, strings and INQUIRY identities: the check
// passes on every one, and still sees a firmware byte outside the block.
TEST(VerifyFirmwareProgrammedTest, AParallelBridgeWithItsOwnConfigBlockPasses) {
    for (const ChipType chipType : {ChipType{26}, ChipType{31}}) {
        VerifyWorld world(chipType);
        const Bytes file = FirmwareBytes(k64K, 12);
        auto identity = Identity("S0001");
        ASSERT_EQ(bridge::ProgramParallelFlashConfig(world.path(), 1, 1, identity, 0, 0, file), 1);
        EXPECT_EQ(world.verify(file), 1) << int(chipType);
        EXPECT_EQ(world.verify(Changed(file, {0x4007})), 0) << int(chipType);
        EXPECT_EQ(world.verify(Changed(file, {0x4194})), 0) << int(chipType);
    }
}

// ---- files it refuses ----

struct FamilyFiles {
    ChipType chipType;
    Bytes flash;
    Bytes wrongSize;  // a file the family's sizes refuse, equal to the flash where it has it
};

std::vector<FamilyFiles> RefusingFamilies() {
    const Bytes firmware = FirmwareBytes(k64K + 1, 3);
    return {
        {4, firmware, Slice(firmware, 0, k32K - 1)},
        {9, BehindArea(firmware), Slice(firmware, 0, kHeaderBytes)},
        {12, firmware, Slice(firmware, 0, kHeaderBytes)},
        {19, firmware, Slice(firmware, 0, 0xC000 - 1)},
        {22, Image256K(false), Slice(Image256K(false), 0, 2 * kBank - 1)},
        {25, Joined({firmware, firmware}), Slice(firmware, 0, kFile50K - 1)},
        {26, firmware, firmware},
    };
}

// A file that is missing, empty, truncated or too long is refused before
// the bridge is asked anything.
TEST(VerifyFirmwareFileTest, AMissingEmptyOrWronglySizedFileFailsWithoutACommand) {
    for (const auto& family : RefusingFamilies()) {
        VerifyWorld world(family.chipType);
        world.load(family.flash);
        EXPECT_EQ(world.verifyFile(world.missingFile()), 0) << int(family.chipType);
        EXPECT_EQ(world.verify({}), 0) << int(family.chipType);
        EXPECT_EQ(world.verify(family.wrongSize), 0) << int(family.chipType);
        EXPECT_EQ(bridge::VerifyFirmware(world.path(), nullptr, family.chipType, false), 0);
        EXPECT_TRUE(world.log().empty()) << int(family.chipType);
    }
}

// A folder in place of the file.
TEST(VerifyFirmwareFileTest, AFolderIsNoFile) {
    VerifyWorld world(26);
    world.load(FirmwareBytes(k64K, 3));
    const std::filesystem::path folder = std::filesystem::path(world.missingFile()).parent_path();
    EXPECT_EQ(world.verifyFile(folder.string()), 0);
}

// The device read of the chip type's family fails: the SPI or parallel read
// of the flash channel, or the DF flash block read (its second piece).
sim::FaultRule ReadFault(ChipType chipType) {
    if (chipType == 12 || chipType == 19) {
        return sim::FaultRule::On(0xDF).withByte(11, 0xFA).nth(2).checkCondition();
    }
    if (chipType == 22 || chipType == 25) {  // READ BUFFER data, its second piece
        return sim::FaultRule::On(0x3C).withByte(1, 0x01).nth(2).checkCondition();
    }
    return sim::FaultRule::On(0xFF)
        .withByte(2, chipType == 26 ? kSubParallelRead : kSubSpiRead)
        .checkCondition();
}

// A bridge that fails the read fails the check, whatever the file.
TEST(VerifyFirmwareFileTest, AFailedReadFails) {
    for (const ChipType chipType :
         {ChipType{4}, ChipType{9}, ChipType{12}, ChipType{19}, ChipType{26}}) {
        VerifyWorld world(chipType);
        const Bytes firmware = Sealed(FirmwareBytes(k64K, 3));
        world.load(firmware);
        world.bridge().faults().add(ReadFault(chipType));
        EXPECT_EQ(world.verify(firmware), 0) << int(chipType);
    }
}

// ---- the file size ----

TEST(GetOpenFileSizeTest, TellsTheSizeAndLeavesThePositionWhereItWas) {
    support::TemporaryFolder folder("qz-verify-size-");
    const auto file = folder.write("fw.bin", std::string(5000, 'x'));
    std::ifstream stream(file, std::ios::binary);
    char head[10];
    ASSERT_TRUE(stream.read(head, sizeof head));
    EXPECT_EQ(bridge::GetOpenFileSize(stream), 5000);
    EXPECT_EQ(stream.tellg(), 10);
    std::ifstream empty(folder.write("empty.bin", ""), std::ios::binary);
    EXPECT_EQ(bridge::GetOpenFileSize(empty), 0);
    EXPECT_EQ(empty.tellg(), 0);
}

}  // namespace
