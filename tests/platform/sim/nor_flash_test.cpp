/*
 * Exercises a simulated NOR flash chip through programming, erasing, timing, defects and address
 * wrap. Most tests write a known pattern and read it back through Read(). The erase tests start
 * from a chip full of zeros, because programming can only turn ones into zeros and an erase is
 * what brings 0xFF back. Time is passed in by the caller, so busy periods are checked without
 * waiting.
 */
#include "platform/sim/nor_flash.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/flash_makers.h"

namespace {

using sim::NorFlash;

// The length of the buffer sets how many bytes are read, so it must be sized before the call.
std::vector<std::uint8_t> Read(const NorFlash& flash, std::uint32_t address, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    flash.read(address, bytes);
    return bytes;
}

// A chip programmed to 0x00 everywhere, so that an erase shows as 0xFF.
NorFlash Programmed(std::uint32_t size, sim::FlashGeometry geometry = {}) {
    NorFlash flash(size, {0xC2, 0x20, 0x13}, geometry);
    flash.program(0, std::vector<std::uint8_t>(size, 0x00));
    return flash;
}

TEST(NorFlash, ProgrammingOnlyClearsBits) {
    NorFlash flash(64 * 1024, {0xC2, 0x20, 0x10});
    EXPECT_EQ(Read(flash, 0x100, 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));
    flash.program(0x100, std::vector<std::uint8_t>{0xF0, 0x3C});
    // Each byte ends as the AND of all writes to it: 0xF0 & 0x0F is 0x00, and 0x3C & 0xFF stays
    // 0x3C.
    flash.program(0x100, std::vector<std::uint8_t>{0x0F, 0xFF});
    EXPECT_EQ(Read(flash, 0x100, 2), (std::vector<std::uint8_t>{0x00, 0x3C}));
}

// One erase and the range it should clear. The address may lie anywhere inside the unit, and a
// chip erase ignores it. Geometry gives the sector size first, then the block size.
struct EraseCase {
    const char* name;
    std::uint32_t address;
    int mode;  // 1 sector, 2 block, 3 chip
    std::uint32_t erasedFrom;
    std::uint32_t erasedLength;
    sim::FlashGeometry geometry = {};
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const EraseCase& c, std::ostream* os) {
    *os << c.name;
}

class NorFlashErase : public ::testing::TestWithParam<EraseCase> {};

TEST_P(NorFlashErase, SetsExactlyTheUnitToFF) {
    const auto& c = GetParam();
    const std::uint32_t size = 256 * 1024;
    NorFlash flash = Programmed(size, c.geometry);
    if (c.mode == 1)
        flash.eraseSector(c.address, 0, 0);
    if (c.mode == 2)
        flash.eraseBlock(c.address, 0, 0);
    if (c.mode == 3)
        flash.eraseChip(0, 0);
    const auto bytes = Read(flash, 0, size);
    // Checks the whole chip, so an erase that spills over either edge of its unit fails as surely
    // as one that stops short.
    for (std::uint32_t i = 0; i < size; ++i) {
        const bool erased = i >= c.erasedFrom && i < c.erasedFrom + c.erasedLength;
        ASSERT_EQ(bytes[i], erased ? 0xFF : 0x00) << c.name << " at " << i;
    }
}

// The start is the address rounded down to the unit size: 0x12345 becomes 0x12000 for 4096 bytes
// and 0x10000 for 65536, while 0x1A345 becomes 0x18000 for 32768. The last two cases lie in the
// upper half of a 64K block, so a fixed 64K unit would start too low.
INSTANTIATE_TEST_SUITE_P(
    Units, NorFlashErase,
    ::testing::Values(EraseCase{"sector", 0x12345, 1, 0x12000, 4096},
                      EraseCase{"block", 0x12345, 2, 0x10000, 65536},
                      EraseCase{"chip", 0x12345, 3, 0, 256 * 1024},
                      EraseCase{"sector32K", 0x1A345, 1, 0x18000, 32768, {32768, 65536}},
                      EraseCase{"block32K", 0x1A345, 2, 0x18000, 32768, {4096, 32768}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NorFlash, AnEraseKeepsTheChipBusyForItsTime) {
    NorFlash flash(64 * 1024, {0xEF, 0x40, 0x10});
    // Started at 1000 for 45, the erase is still busy at 1044 and done at exactly 1045.
    flash.eraseSector(0, 1000, 45);
    EXPECT_TRUE(flash.busy(1000));
    EXPECT_EQ(flash.status(1044) & NorFlash::kStatusBusy, NorFlash::kStatusBusy);
    EXPECT_FALSE(flash.busy(1045));
    EXPECT_EQ(flash.status(1045) & NorFlash::kStatusBusy, 0);
}

TEST(NorFlash, EachMakerErasesByTheBlocksItsOpcodesName) {
    EXPECT_EQ(sim::GeometryOfMaker("SST").blockBytes, 32768u);
    EXPECT_EQ(sim::GeometryOfMaker("gigadevice").blockBytes, 32768u);
    EXPECT_EQ(sim::GeometryOfMaker("ATMEL-15").blockBytes, 32768u);
    EXPECT_EQ(sim::GeometryOfMaker("SANYO").sectorBytes, 32768u);
    EXPECT_EQ(sim::GeometryOfMaker("MXIC").blockBytes, 65536u);
    EXPECT_EQ(sim::GeometryOfMaker("MXIC").sectorBytes, 4096u);
    // An unknown maker falls back to the 64K block instead of failing.
    EXPECT_EQ(sim::GeometryOfMaker("no such part").blockBytes, 65536u);
}

TEST(NorFlash, StuckBitsStayOneAndABusyChipTakesNothing) {
    NorFlash flash(64 * 1024, {0xEF, 0x40, 0x10});
    // Bit 2 reads as one whatever is written, so 0x00 gives 0x04 and 0xF0 gives 0xF4.
    flash.setDefects({.stuckHighBits = 0x04});
    flash.program(0, std::vector<std::uint8_t>{0x00, 0xF0});
    EXPECT_EQ(Read(flash, 0, 2), (std::vector<std::uint8_t>{0x04, 0xF4}));
    flash.setDefects({.staysBusy = true});
    flash.program(0, std::vector<std::uint8_t>{0x00, 0x00});
    // The erase is given no duration, so only the defect can keep the chip busy. Had it been
    // carried out, both bytes would read 0xFF.
    flash.eraseChip(0, 0);
    EXPECT_EQ(Read(flash, 0, 2), (std::vector<std::uint8_t>{0x04, 0xF4}));
    EXPECT_TRUE(flash.busy(1'000'000));
}

TEST(NorFlash, AddressesWrapAtTheChipSize) {
    NorFlash flash(64 * 1024, {0xEF, 0x40, 0x10});
    // The chip ends at 0xFFFF, so the second byte goes to address 0. Reading 0x10000 must wrap in
    // the same way.
    flash.program(0xFFFF, std::vector<std::uint8_t>{0x11, 0x22});
    EXPECT_EQ(Read(flash, 0xFFFF, 1)[0], 0x11);
    EXPECT_EQ(Read(flash, 0, 1)[0], 0x22);
    EXPECT_EQ(Read(flash, 0x10000, 1)[0], 0x22);
}

}  // namespace
