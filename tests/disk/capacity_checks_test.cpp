/*
 * Runs two pass-or-fail checks over tables of edge cases. The tolerance check gets just two
 * numbers, while the free space check needs a simulated volume, whose free bytes are read first so
 * that the rows can be set around them. A global switch governs the second check, so its table
 * runs twice: switched on, then off.
 */
#include "disk/capacity_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "bridge/drive_identity.h"
#include "records/production_settings.h"
#include "tests/disk/volume_world.h"

namespace {

using disk_test::VolumeWorld;

TEST(CapacityInTolerance, IsRelativeToTheMeasuredSize) {
    struct Case {
        std::int32_t capacityMB;
        std::int32_t expectedGB;
        int pass;
    };
    // Here x is capacityMB * 1.05 / 1000, and d is x less expectedGB, cut toward zero. The divisor
    // is x: 55 / 500 would be 0.11 and fail, yet 529000 passes. In the last row d exceeds 32 bits.
    const Case cases[] = {
        {476940, 500, 1},  // x = 500.787, d = 0
        {529000, 500, 1},  // d = 55, 55 / 555.45 = 0.099
        {530000, 500, 0},  // d = 56, 56 / 556.5 = 0.1006
        {430000, 500, 0},  // d = -48, 48 / 451.5 = 0.106
        {476940, 450, 1},  // 50 / 500.787 = 0.0998
        {0, 80, 0},
        {0, 2000, 0},
        {-5, 80, 0},
        {0, 0, 0},
        {1907729, 2000, 1},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.capacityMB << " MB, " << c.expectedGB << " GB");
        EXPECT_EQ(disk::IsCapacityInTolerance(c.capacityMB, c.expectedGB), c.pass);
    }
}

TEST(FreeSpaceInRange, ComparesTheVolumesFreeBytesWithinTheRange) {
    VolumeWorld world;
    const std::string path = world.diskPath();
    const auto free = static_cast<std::int64_t>(bridge::GetDeviceFreeBytes(path.c_str()));
    ASSERT_GT(free, 0);
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t freeSpace;
        std::int64_t range;
        int pass;
    };
    // Both ends of the range count, and a negative range fails even on an exact match. For {kMax,
    // kMax} the upper end overflows 64 bits, yet the row must pass.
    const Case cases[] = {
        {free, 0, 1},       {free + 1, 0, 0},   {free - 1, 0, 0}, {free + 10, 10, 1},
        {free - 10, 10, 1}, {free - 11, 10, 0}, {free, -1, 0},    {kMin, kMax, 0},
        {kMax, kMax, 1},    {0, kMax, 1},       {kMin, 0, 0},     {-1, free, 0},
    };
    records::freeSpaceCheckOn = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.freeSpace << " +- " << c.range);
        EXPECT_EQ(disk::IsFreeSpaceInRange(path.c_str(), c.freeSpace, c.range), c.pass);
    }
    // Switched off, the check passes every row, the negative range included.
    records::freeSpaceCheckOn = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(disk::IsFreeSpaceInRange(path.c_str(), c.freeSpace, c.range), 1);
    }
}

}  // namespace
