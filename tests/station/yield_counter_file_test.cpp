/*
 * Checks how the two yield counters are read from and written to the log file in the program
 * folder. The path functions take no folder and follow the installed platform, so each test builds
 * its StationWorld before calling them. A missing file or key counts as zero, while a file that
 * exists but makes no sense is refused, with one message and an untouched record. Saving changes
 * only the counters' own lines and replaces the file as a whole.
 */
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

    // The largest signed 32-bit value must survive the trip through text and back.
    settings.TotalTestCount = 2147483647;
    settings.NumberOfPass = 19;
    ASSERT_TRUE(station::SaveYieldCounters(settings));
    // TotalTestCount is replaced where it stood. NumberOfPass had no line, so it is added at the
    // end of its own section, before [Other], not at the end of the file.
    EXPECT_EQ(ReadFile(station::YieldCounterPath()),
              "[TestRecord]\r\nTotalTestCount=2147483647\r\nNote=kept\r\nNumberOfPass=19\r\n"
              "[Other]\r\nA=1\r\n");
    ProductionSettings reloaded;
    station::LoadYieldCounters(reloaded);
    EXPECT_EQ(reloaded.TotalTestCount, 2147483647);
    EXPECT_EQ(reloaded.NumberOfPass, 19);
}

TEST(YieldCounterFile, AMissingFileOrKeyCountsFromZero) {
    StationWorld world;
    ProductionSettings settings;
    // The preset 5 tells a stored zero from a field that the load left alone.
    settings.TotalTestCount = 5;
    ASSERT_TRUE(station::LoadYieldCounters(settings));
    EXPECT_EQ(settings.TotalTestCount, 0);

    // The section name matches in any case, and a 0x prefix is read as hexadecimal: 0x0A gives 10.
    world.write("log/QZ6041x.log", "[testrecord]\r\nNumberOfPass=0x0A\r\n");
    settings.TotalTestCount = 5;
    ASSERT_TRUE(station::LoadYieldCounters(settings));
    EXPECT_EQ(settings.TotalTestCount, 0);
    EXPECT_EQ(settings.NumberOfPass, 10);

    // Created, with the log folder, when it is written the first time.
    std::filesystem::remove_all(world.folder() / "log");
    ASSERT_TRUE(station::EnsureLogFolder());
    ASSERT_TRUE(station::SaveYieldCounters(settings));
    // The value read as 0x0A is written back in decimal, under the section name as the writer
    // spells it.
    EXPECT_EQ(ReadFile(station::YieldCounterPath()),
              "[TestRecord]\r\nTotalTestCount=0\r\nNumberOfPass=10\r\n");
    // Covers every step above: neither a missing file nor a missing key is worth a message box.
    EXPECT_TRUE(world.messages().empty());
}

// Counting from zero again would give out log numbers a second time.
TEST(YieldCounterFile, AFileThatCannotBeTrustedStopsWithAMessageAndChangesNothing) {
    // The cases are text, an empty value, a negative number and one above 2147483647. An empty
    // value is not a missing key, which would count as zero. One bad counter rejects both: in the
    // first case NumberOfPass=3 is well formed, yet the record keeps 40.
    const char* const corrupt[] = {
        "[TestRecord]\r\nTotalTestCount=lots\r\nNumberOfPass=3\r\n",
        "[TestRecord]\r\nTotalTestCount=12\r\nNumberOfPass=\r\n",
        "[TestRecord]\r\nTotalTestCount=-4\r\n",
        "[TestRecord]\r\nTotalTestCount=99999999999\r\n",
    };
    for (const char* text : corrupt) {
        // A new world for each text, so that messages() holds the box of this load only.
        StationWorld world;
        world.write("log/QZ6041x.log", text);
        ProductionSettings settings;
        settings.TotalTestCount = 41;
        settings.NumberOfPass = 40;
        EXPECT_FALSE(station::LoadYieldCounters(settings)) << text;
        EXPECT_EQ(settings.TotalTestCount, 41) << text;
        EXPECT_EQ(settings.NumberOfPass, 40) << text;
        EXPECT_EQ(
            world.messages(),
            std::vector<std::string>{station::YieldFileUnreadableText(station::YieldCounterPath())})
            << text;
        EXPECT_EQ(world.boxes()[0].caption, "Error");
        // The load must not repair or rewrite the file it refuses.
        EXPECT_EQ(ReadFile(station::YieldCounterPath()), text);
    }
}

TEST(YieldCounterFile, SomethingThatIsNoFileInItsPlaceCannotBeRead) {
    StationWorld world;
    // Creating a folder below the path makes the path itself a folder: it exists but cannot be
    // read as a file, so it must not pass for a missing file that counts from zero.
    std::filesystem::create_directories(station::YieldCounterPath() / "inside");
    ProductionSettings settings;
    settings.TotalTestCount = 41;
    EXPECT_FALSE(station::LoadYieldCounters(settings));
    EXPECT_EQ(settings.TotalTestCount, 41);
    EXPECT_EQ(world.messages().size(), 1u);
    EXPECT_NE(world.messages()[0].find("Unable to read the yield counters in " +
                                       station::YieldCounterPath().string()),
              std::string::npos);
}

TEST(YieldCounterFile, IsReplacedWholeKeepingItsPermissionsAndWhatALinkNames) {
    StationWorld world;
    namespace fs = std::filesystem;
    const fs::path real = world.write("counters/real.log", "[TestRecord]\r\nTotalTestCount=1\r\n");
    // The link is created inside the log folder, so that folder has to exist first.
    ASSERT_TRUE(station::EnsureLogFolder());
    fs::create_symlink(real, station::YieldCounterPath());
    // Set through the real file and checked on it again after the save, since a replacement file
    // would otherwise come with permissions of its own.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ProductionSettings settings;
    settings.TotalTestCount = 8;
    settings.NumberOfPass = 6;
    ASSERT_TRUE(station::SaveYieldCounters(settings));

    // The save must follow the link. Renaming a new file over the link itself would leave a plain
    // file here and the old count of 1 in real.log.
    EXPECT_TRUE(fs::is_symlink(station::YieldCounterPath()));
    EXPECT_EQ(ReadFile(real), "[TestRecord]\r\nTotalTestCount=8\r\nNumberOfPass=6\r\n");
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file stays behind in either folder.
    for (const fs::path& folder : {real.parent_path(), station::LogFolder()}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos)
                << entry.path();
        }
    }
}

TEST(YieldCounterFile, AFolderThatTakesNoFileIsReported) {
    StationWorld world;
    // A folder that is not empty cannot be replaced by a file, so the save has to fail.
    std::filesystem::create_directories(station::YieldCounterPath() / "inside");
    ProductionSettings settings;
    EXPECT_FALSE(station::SaveYieldCounters(settings));
    EXPECT_EQ(world.messages(), std::vector<std::string>{"Unable to write to " +
                                                         station::YieldCounterPath().string()});
    // The failed save removed nothing that stood in its way.
    EXPECT_TRUE(std::filesystem::is_directory(station::YieldCounterPath() / "inside"));
}

}  // namespace
