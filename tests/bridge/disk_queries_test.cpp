// From a bridge disk to its drive letter (by storage device number, the
// alphabetically first volume, never the system drive) and to its size by
// the geometry.
#include "bridge/disk_queries.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_device_io.h"
#include "tests/bridge/bridge_world.h"

namespace {

using bridge_test::BridgeWorld;

// Each character of letters names one volume on the master disk, in the order given, so a test can
// list them out of alphabetical order.
sim::BridgeSpec WithVolumes(const char* letters) {
    auto spec = BridgeWorld::Bridge(13);
    spec.master->volumes = letters;
    return spec;
}

TEST(GetDiskLetter, FindsTheAlphabeticallyFirstVolumeOfTheDisk) {
    // G is listed before E, so a lookup that stopped at the first volume listed would return G
    // instead of E.
    BridgeWorld world(WithVolumes("GE"));
    char letter = 0;
    ASSERT_EQ(bridge::GetDiskLetter(world.path(), &letter), 1);
    EXPECT_EQ(letter, 'E');
}

TEST(GetDiskLetter, NeverFindsTheSystemDrive) {
    BridgeWorld world(WithVolumes("C"));  // the system runs from this bridge's disk
    // The start value x is no letter of this disk, so finding it again proves that a failed lookup
    // leaves the caller's variable alone.
    char letter = 'x';
    EXPECT_EQ(bridge::GetDiskLetter(world.path(), &letter), 0);
    EXPECT_EQ(letter, 'x');
}

TEST(GetDiskLetter, FindsNothingWhenTheDiskCannotBeAsked) {
    BridgeWorld world(WithVolumes("E"));
    char letter = 'x';
    EXPECT_EQ(bridge::GetDiskLetter("\\\\?\\no#such#disk", &letter), 0);
    world.bridge().vanish();  // the disk's own query fails
    EXPECT_EQ(bridge::GetDiskLetter(world.path(), &letter), 0);
    EXPECT_EQ(letter, 'x');
}

TEST(GetDiskSizeMB, TruncatesTheGeometrySizeToWholeMebibytes) {
    struct Case {
        std::uint64_t sectors;
        std::uint32_t heads;
        std::uint32_t perTrack;
        int mb;
    };
    // The size is cylinders x heads x sectors per track x 512, divided by 1,048,576 and rounded
    // down. With 255 heads and 63 sectors, 60,801 x 16,065 = 976,768,065 sectors, and 2048 sectors
    // make one mebibyte, giving 476,937. The last disk is one sector short of a mebibyte, hence 0.
    const Case cases[] = {
        {976773168, 1, 1, 476940},     // 500,107,862,016 bytes
        {976773168, 255, 63, 476937},  // whole cylinders only: 60,801 of 16,065 sectors
        {2047, 1, 1, 0},
    };
    for (const Case& c : cases) {
        auto spec = BridgeWorld::Bridge(13);
        spec.master->sectors = c.sectors;
        spec.master->geometryHeads = c.heads;
        spec.master->geometrySectorsPerTrack = c.perTrack;
        BridgeWorld world(spec);
        EXPECT_EQ(bridge::GetDiskSizeMB(world.path()), c.mb) << c.sectors;
    }
}

TEST(GetDiskSizeMB, Is0WithoutADiskOrAGeometry) {
    BridgeWorld world(BridgeWorld::Bridge(13));
    EXPECT_EQ(bridge::GetDiskSizeMB("\\\\?\\no#such#disk"), 0);
    // The disk is still there and can be opened by its path; only the geometry request fails, and
    // that must also end as 0.
    world.platform().simDeviceIo().diskFaults().add(sim::DiskFault::On(sim::DiskService::Geometry));
    EXPECT_EQ(bridge::GetDiskSizeMB(world.path()), 0);
}

TEST(GeometryBytes, RefusesAProductBeyond64Bits) {
    platform::DiskGeometry geometry;
    // The other three factors multiply to 8,225,280, so the product overflows unless the
    // multiplication is checked.
    geometry.cylinders = INT64_MAX;
    geometry.tracksPerCylinder = 255;
    geometry.sectorsPerTrack = 63;
    geometry.bytesPerSector = 512;
    EXPECT_FALSE(bridge::GeometryBytes(geometry).has_value());
    geometry.cylinders = -1;
    EXPECT_FALSE(bridge::GeometryBytes(geometry).has_value());
}

}  // namespace
