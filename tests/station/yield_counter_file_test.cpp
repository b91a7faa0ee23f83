#include "station/yield_counter_file.h"

#include <gtest/gtest.h>

#include "station/station_paths.h"
#include "tests/station/station_world.h"

namespace {

using records::ProductionSettings;
using station_test::ReadFile;
using station_test::StationWorld;

TEST(YieldCounterFile, RoundTripsBothCountersAndKeepsTheRestOfTheFile) {
    StationWorld world;
    world.write("log/QZ6041x.log",
                "[TestRecord]\r\nTotalTestCount=7\r\nNote=kept\r\n[Other]\r\nA=1\r\n");
    ProductionSettings settings;
    station::LoadYieldCounters(settings);
    EXPECT_EQ(settings.TotalTestCount, 7);
    EXPECT_EQ(settings.NumberOfPass, 0);  // missing key

    settings.TotalTestCount = 2147483647;
    settings.NumberOfPass = 19;
    ASSERT_TRUE(station::SaveYieldCounters(settings));
    EXPECT_EQ(ReadFile(station::YieldCounterPath()),
              "[TestRecord]\r\nTotalTestCount=2147483647\r\nNote=kept\r\nNumberOfPass=19\r\n"
              "[Other]\r\nA=1\r\n");
    ProductionSettings reloaded;
    station::LoadYieldCounters(reloaded);
    EXPECT_EQ(reloaded.TotalTestCount, 2147483647);
    EXPECT_EQ(reloaded.NumberOfPass, 19);
}

TEST(YieldCounterFile, AMissingOrMalformedFileCountsFromZero) {
    StationWorld world;
    ProductionSettings settings;
    settings.TotalTestCount = 5;
    station::LoadYieldCounters(settings);
    EXPECT_EQ(settings.TotalTestCount, 0);

    world.write("log/QZ6041x.log", "[testrecord]\r\ntotaltestcount=lots\r\nNumberOfPass=0x0A\r\n");
    station::LoadYieldCounters(settings);
    EXPECT_EQ(settings.TotalTestCount, 0);
    EXPECT_EQ(settings.NumberOfPass, 10);

    // Created, with the log folder, when it is written the first time.
    std::filesystem::remove_all(world.folder() / "log");
    ASSERT_TRUE(station::EnsureLogFolder());
    ASSERT_TRUE(station::SaveYieldCounters(settings));
    EXPECT_EQ(ReadFile(station::YieldCounterPath()),
              "[TestRecord]\r\nTotalTestCount=0\r\nNumberOfPass=10\r\n");
    EXPECT_TRUE(world.messages().empty());
}

}  // namespace
