// The task-file flash routines on a bridge that keeps its configuration in
// flash: the erase plan of a chunked write as the CDBs show it, the chunked
// read, and programming with read-back and three tries.
#include <gtest/gtest.h>

#include "bridge/df_flash.h"
#include "tests/bridge/df_flash_test_world.h"

namespace {

using bridge_test::Bytes;
using bridge_test::Chunks;
using bridge_test::DfBlock;
using bridge_test::DfFlashRead;
using bridge_test::DfFlashWorld;
using bridge_test::DfWorldOptions;
using bridge_test::FirmwareBytes;
using bridge_test::Slice;
using bridge_test::Then;
using Blocks = std::vector<DfBlock>;

// Checks how flash is erased, written, read and verified through a bridge, mainly by the blocks
// the bridge receives, given as address, length and flags. WriteFlashDf splits an image into
// chunks and flags those that erase; ReadFlashDf fetches pieces; ProgramFlashVerified writes,
// reads back and tries again with another erase mode when the data differs. The simulated part's
// maker and the firmware's flash type byte steer the plan. Read and write faults play the
// failures, and the flash contents are compared where the outcome matters.
constexpr std::uint32_t k64K = 65536;

TEST(EraseSizesOfTest, TheTableByFlashTypeAndNoMakersRowForTheRest) {
    struct Case {
        records::FlashType type;
        std::uint32_t block;
        std::uint32_t sector;
    };
    // 32 KB blocks with 4 KB sectors are the fallback. Types without a row share it, and so does
    // 200, a value beyond the table.
    const Case cases[] = {
        {0, 32768, 4096},
        {2, 32768, 4096},
        {records::kFlashTypePmc, 32768, 4096},
        {records::kFlashTypeSst, 32768, 4096},
        {records::kFlashTypeStMxic, 65536, 32768},
        {records::kFlashTypeAtmel, 65536, 32768},
        {records::kFlashTypeMxicKh, 65536, 4096},
        {records::kFlashTypeAmic, 65536, 4096},
        {records::kFlashTypeEon, 65536, 32768},
        {records::kFlashTypeGigaDevice, 65536, 4096},
        {records::kFlashTypeVpowerWins, 32768, 4096},  // no row of its own
        {records::kFlashTypeUnknown, 32768, 4096},
        {200, 32768, 4096},
    };
    for (const auto& c : cases) {
        const auto sizes = bridge::EraseSizesOf(c.type);
        EXPECT_EQ(sizes.block, c.block) << int{c.type};
        EXPECT_EQ(sizes.sector, c.sector) << int{c.type};
    }
}

// ---- the erase plan of WriteFlashDf, as the bridge receives it ----

struct WriteCase {
    const char* name;
    records::FlashType flashType;
    // As the plans below show, 1 and 4 erase by sector, 2 by block, 3 and 7 the whole chip with
    // the first chunk, and 0 and 8 nothing. The mode is sent as the flag of a chunk that opens an
    // erase unit; the chunks between carry 0.
    std::uint8_t mode;
    std::uint32_t start;
    std::uint32_t length;
    Blocks expected;
    // A part whose erase units are those the plan assumes, so that the
    // written range holds the image afterwards where the plan erases.
    const char* maker = "WINBOND";
    bool erases = true;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteFlashDfPlanTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFlashDfPlanTest, ChunksAndFlagsAsPlanned) {
    const auto& c = GetParam();
    DfFlashWorld world(DfWorldOptions().withMaker(c.maker));
    const Bytes image = FirmwareBytes(c.length, 3);
    ASSERT_EQ(
        bridge::WriteFlashDf(world.path(), c.start, image.data(), c.length, c.mode, c.flashType),
        1);
    EXPECT_EQ(world.writes(), c.expected);
    // Programming flash can only clear bits, so without an erase the old contents would show
    // through and the range is not compared.
    if (c.erases) {
        EXPECT_TRUE(Slice(world.flash(), c.start, c.length) == image);
    }
}

// 40 KB on 32 KB blocks: 4 KB that erases, three chunks of 8 KB up to 28672, then 4 KB to stop at
// 32768, where the last 8 KB opens the second block and erases again.
const Blocks kSst40K =
    Then(Then({{0, 4096, 2}}, Chunks(4096, 8192, 0, 3)), {{28672, 4096, 0}, {32768, 8192, 2}});

// A chunk at address 0 is 4 KB, others are up to 8 KB and end at the next erase unit. From
// 0x10000, 20000 bytes go out as 8192, 8192 and 3616. For MXIC/KH the first chunk also gets 0x80,
// so mode 2 becomes 0x82. The case names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Plans, WriteFlashDfPlanTest,
    ::testing::Values(
        WriteCase{"Sector4KTwelveK", records::kFlashTypeWinbond, 1, 0, 12288,
                  Chunks(0, 4096, 1, 3)},
        WriteCase{"Block64KMxicMarksTheFirst", records::kFlashTypeMxicKh, 2, 0, k64K,
                  Then(Then({{0, 4096, 0x82}}, Chunks(4096, 8192, 0, 7)), {{61440, 4096, 0}}),
                  "MXIC"},
        WriteCase{"Block64KWinbond", records::kFlashTypeWinbond, 2, 0, k64K,
                  Then(Then({{0, 4096, 2}}, Chunks(4096, 8192, 0, 7)), {{61440, 4096, 0}})},
        WriteCase{"Block32KSst", records::kFlashTypeSst, 2, 0, 40960, kSst40K, "SST"},
        WriteCase{"VpowerWinsAsNoMaker", records::kFlashTypeVpowerWins, 2, 0, 40960, kSst40K,
                  "SST"},
        WriteCase{"UnknownAsNoMaker", records::kFlashTypeUnknown, 2, 0, 40960, kSst40K, "SST"},
        WriteCase{"ChipEraseOnlyFirst", records::kFlashTypeWinbond, 3, 0, 20480,
                  Then({{0, 4096, 3}}, Chunks(4096, 8192, 0, 2))},
        WriteCase{"ChipMode7Mxic",
                  records::kFlashTypeMxicKh,
                  7,
                  0,
                  12288,
                  {{0, 4096, 0x87}, {4096, 8192, 0}},
                  "MXIC"},
        WriteCase{"Sector32KStMode4", records::kFlashTypeStMxic, 4, 0, 40960,
                  Then(Then({{0, 4096, 4}}, Chunks(4096, 8192, 0, 3)),
                       {{28672, 4096, 0}, {32768, 8192, 4}}),
                  "SANYO"},
        WriteCase{"Mode0ErasesNothing",
                  records::kFlashTypeWinbond,
                  0,
                  0,
                  12288,
                  {{0, 4096, 0}, {4096, 8192, 0}},
                  "WINBOND",
                  false},
        WriteCase{"Mode8ErasesNothing",
                  records::kFlashTypeWinbond,
                  8,
                  0,
                  12288,
                  {{0, 4096, 0}, {4096, 8192, 0}},
                  "WINBOND",
                  false},
        WriteCase{"StartPastZero",
                  records::kFlashTypeWinbond,
                  2,
                  0x10000,
                  20000,
                  {{0x10000, 8192, 2}, {0x12000, 8192, 0}, {0x14000, 3616, 0}}},
        WriteCase{"StartInsideASector",
                  records::kFlashTypeWinbond,
                  1,
                  0x1000,
                  8192,
                  {{0x1000, 4096, 1}, {0x2000, 4096, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteFlashDfTest, LengthZeroAndAFailedChunkGiveZero) {
    DfFlashWorld world;
    const Bytes image = FirmwareBytes(20000);
    EXPECT_EQ(bridge::WriteFlashDf(world.path(), 0, image.data(), 0, 2, 8), 0);
    EXPECT_TRUE(world.writes().empty());
    world.addFault(bridge_test::DfFlashWrite().nth(2).checkCondition());
    EXPECT_EQ(bridge::WriteFlashDf(world.path(), 0, image.data(), 20000, 2, 8), 0);
    EXPECT_EQ(world.writes().size(), 2u) << "nothing after the failed chunk";
}

// ---- ReadFlashDf ----

TEST(ReadFlashDfTest, ReadsInPiecesOf8192) {
    DfFlashWorld world;
    Bytes out(20000, 0xEE);
    ASSERT_EQ(bridge::ReadFlashDf(world.path(), 0x1234, out.data(), 20000), 1);
    EXPECT_TRUE(out == Slice(world.old(), 0x1234, 20000));
    // Unlike a write, a read is not fitted to flash boundaries: from 0x1234 it goes on at 0x3234
    // and 0x5234, with 3616 bytes left for the last piece.
    EXPECT_EQ(world.reads(),
              (Blocks{{0x1234, 8192, 0x10}, {0x3234, 8192, 0x10}, {0x5234, 3616, 0x10}}));
}

TEST(ReadFlashDfTest, AFailedPieceEndsTheReadWithZerosFromIt) {
    DfFlashWorld world;
    world.addFault(DfFlashRead().nth(2).checkCondition());
    Bytes out(20000, 0xEE);
    EXPECT_EQ(bridge::ReadFlashDf(world.path(), 0, out.data(), 20000), 0);
    EXPECT_EQ(world.reads().size(), 2u);
    EXPECT_TRUE(Slice(out, 0, 8192) == Slice(world.old(), 0, 8192));
    // The buffer held 0xEE, so the zeros were written by the call. They cover the failed piece and
    // also the third one, which was never requested.
    EXPECT_TRUE(Slice(out, 8192, 20000 - 8192) == Bytes(20000 - 8192, 0));
    EXPECT_EQ(bridge::ReadFlashDf(world.path(), 0, out.data(), 0), 0);
}

// ---- ProgramFlashVerified ----

std::vector<std::uint8_t> FlagsAtZero(DfFlashWorld& world) {
    std::vector<std::uint8_t> flags;
    // A try writes address 0 once, so its flag there names the erase mode used, and the list reads
    // as the sequence of tries. An MXIC part adds one entry in front for its separate first write.
    for (const auto& block : world.writes()) {
        if (block.address == 0) {
            flags.push_back(block.flags);
        }
    }
    return flags;
}

TEST(ProgramFlashVerifiedTest, AnMxicPartTakesAFirstBlockWriteThenTheMarkedBlockPlan) {
    DfFlashWorld world;  // MXIC: the firmware names flash type 7
    const Bytes image = FirmwareBytes(k64K, 5);
    ASSERT_EQ(bridge::ProgramFlashVerified(world.path(), image.data(), k64K, 0), 1);
    const Blocks expected =
        Then(Then({{0, 4096, 2}, {0, 4096, 0x82}}, Chunks(4096, 8192, 0, 7)), {{61440, 4096, 0}});
    EXPECT_EQ(world.writes(), expected);
    EXPECT_EQ(world.world().clock().sleepCount(500), 1u);
    const Bytes flash = world.flash();
    EXPECT_TRUE(Slice(flash, 0, k64K) == image);
    // The block erase must stay within the first 64 KB; everything behind it keeps its old
    // contents.
    EXPECT_TRUE(Slice(flash, k64K, bridge_test::kDfFlashBytes - k64K) ==
                Slice(world.old(), k64K, bridge_test::kDfFlashBytes - k64K));
}

TEST(ProgramFlashVerifiedTest, ThreeDifferingReadBacksGiveZeroAfterTheSectorTry) {
    DfFlashWorld world;
    // The reads are altered, not the writes, so the flash takes the image and still each
    // comparison fails, which drives the routine through all its tries.
    world.addFault(DfFlashRead().always().corrupt({5}));
    const Bytes image = FirmwareBytes(12288);
    EXPECT_EQ(bridge::ProgramFlashVerified(world.path(), image.data(), 12288, 0), 0);
    // The first write, then block, whole chip, sector erase.
    EXPECT_EQ(FlagsAtZero(world), (std::vector<std::uint8_t>{2, 0x82, 0x83, 0x81}));
    const auto writes = world.writes();
    // Erasing by sector makes three 4 KB chunks of 12288 bytes, each with its own erase flag. Only
    // the first carries the 0x80 mark.
    const Blocks lastTry(writes.end() - 3, writes.end());
    EXPECT_EQ(lastTry, (Blocks{{0, 4096, 0x81}, {4096, 4096, 1}, {8192, 4096, 1}}));
}

TEST(ProgramFlashVerifiedTest, OneDifferingReadBackIsMendedByTheWholeChipTry) {
    DfFlashWorld world;
    // The fault hits the first read alone. The second try therefore compares equal, and no 0x81
    // for a sector try follows.
    world.addFault(DfFlashRead().nth(1).corrupt({100}));
    const Bytes image = FirmwareBytes(12288);
    EXPECT_EQ(bridge::ProgramFlashVerified(world.path(), image.data(), 12288, 0), 1);
    EXPECT_EQ(FlagsAtZero(world), (std::vector<std::uint8_t>{2, 0x82, 0x83}));
    EXPECT_TRUE(Slice(world.flash(), 0, 12288) == image);
}

TEST(ProgramFlashVerifiedTest, AnAmicPartErasesTheWholeChipTwiceThenBySector) {
    DfFlashWorld world(DfWorldOptions().withMaker("AMIC"));
    world.addFault(DfFlashRead().always().corrupt({5}));
    const Bytes image = FirmwareBytes(12288);
    EXPECT_EQ(bridge::ProgramFlashVerified(world.path(), image.data(), 12288, 0), 0);
    // An AMIC part gets no separate first write and no 0x80 mark, and whole-chip erase takes the
    // place of the block try.
    EXPECT_EQ(FlagsAtZero(world), (std::vector<std::uint8_t>{3, 3, 1}));
}

TEST(ProgramFlashVerifiedTest, AFlashTypeByteBeyondTheTableErasesAsNoMaker) {
    for (const std::uint8_t info : {0x0C, 0xF0, 0xFD, 0xFE, 0xFF}) {
        DfFlashWorld world(DfWorldOptions().withMaker("SST").withFlashInfo(info));  // 32 KB blocks
        const Bytes image = FirmwareBytes(40960);
        ASSERT_EQ(bridge::ProgramFlashVerified(world.path(), image.data(), 40960, 0), 1) << info;
        // The same plan as for an unknown type in WriteFlashDf, without the extra first write of
        // an MXIC part. The simulated part has matching 32 KB blocks, so the image verifies at the
        // first try.
        EXPECT_EQ(world.writes(), kSst40K) << int{info};
        EXPECT_TRUE(Slice(world.flash(), 0, 40960) == image) << int{info};
    }
}

TEST(ProgramFlashVerifiedTest, AFirmwareNamingNoFlashIsProbedOnlyWhenAsked) {
    DfFlashWorld probed(DfWorldOptions().withFlashInfo(0));
    const Bytes image = FirmwareBytes(12288);
    ASSERT_EQ(bridge::ProgramFlashVerified(probed.path(), image.data(), 12288, 1), 1);
    EXPECT_EQ(FlagsAtZero(probed), (std::vector<std::uint8_t>{2, 0x82}))
        << "the JEDEC ID names MXIC/KH";

    DfFlashWorld unprobed(DfWorldOptions().withFlashInfo(0));
    // With the last argument 0 the type stays unnamed and the plain plan is used: 12288 bytes fit
    // in one 32 KB block, so a single erase at address 0 is enough.
    ASSERT_EQ(bridge::ProgramFlashVerified(unprobed.path(), image.data(), 12288, 0), 1);
    EXPECT_EQ(unprobed.writes(), (Blocks{{0, 4096, 2}, {4096, 8192, 0}}));
}

TEST(ProgramFlashVerifiedTest, NothingToProgramSendsNothing) {
    DfFlashWorld world;
    const Bytes image = FirmwareBytes(16);
    EXPECT_EQ(bridge::ProgramFlashVerified(world.path(), image.data(), 0, 1), 0);
    // The whole log is empty, not just the writes: even with probing asked for, a length of 0 ends
    // the call before anything is sent.
    EXPECT_TRUE(world.world().log().empty());
}

TEST(IsBlankBufferTest, EveryByteErasedOrZero) {
    struct Case {
        Bytes bytes;
        int expected;
    };
    // 0xFF and 0x00 may be mixed in a blank buffer, and an empty one counts as blank too. One
    // other byte, such as 0xFE, is enough to give 0.
    const Case cases[] = {
        {{}, 1},           {{0xFF, 0xFF}, 1}, {{0x00, 0x00, 0x00}, 1}, {{0x00, 0xFF, 0x00}, 1},
        {{0xFF, 0xFE}, 0}, {{0x01}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bridge::IsBlankBuffer(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())),
                  c.expected);
    }
}

}  // namespace
