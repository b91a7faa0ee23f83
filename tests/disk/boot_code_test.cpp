// The legacy boot sector keeps the layout the station relies on around boot
// code of its own: the three messages at their offsets, the offset bytes the
// code reads them by, the fixed disk signature, an empty table and 55 AA.
#include "disk/boot_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using disk::BootSector;

bool AllZero(const BootSector& sector, std::size_t from, std::size_t to) {
    return std::all_of(sector.begin() + from, sector.begin() + to, [](auto b) { return b == 0; });
}

std::string TextAt(const BootSector& sector, std::size_t offset) {
    return reinterpret_cast<const char*>(sector.data() + offset);
}

TEST(LegacyBootSector, KeepsTheLayoutAroundItsOwnCode) {
    const BootSector sector = disk::LegacyBootSector();

    EXPECT_EQ(TextAt(sector, 0x12C), "Invalid partition table");
    EXPECT_EQ(TextAt(sector, 0x144), "Error loading operating system");
    EXPECT_EQ(TextAt(sector, 0x163), "Missing operating system");
    EXPECT_TRUE(AllZero(sector, 0x17C, 0x1B5));
    EXPECT_EQ(sector[0x1B5], 0x2C);
    EXPECT_EQ(sector[0x1B6], 0x44);
    EXPECT_EQ(sector[0x1B7], 0x63);
    EXPECT_EQ(sector[0x1B8], 0x49);
    EXPECT_EQ(sector[0x1B9], 0x2E);
    EXPECT_EQ(sector[0x1BA], 0x73);
    EXPECT_EQ(sector[0x1BB], 0xB1);
    EXPECT_TRUE(AllZero(sector, 0x1BC, 0x1FE));  // two zero bytes and the empty table
    EXPECT_EQ(sector[0x1FE], 0x55);
    EXPECT_EQ(sector[0x1FF], 0xAA);
}

}  // namespace
