/*
 * Drives settings load at start, settings save at exit and the window caption through real files
 * in the temporary program folder of a StationWorld. A test writes an ini or yield file, calls the
 * station function, then checks the returned flags, the record, the global atomics and the text
 * left on disk. Changed() supplies values unlike the defaults, so a setting that was not reset or
 * not written shows up in those checks.
 */
#include "station/station_lifecycle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/build_version.h"
#include "records/fixed_text.h"
#include "tests/station/station_world.h"

namespace {

namespace fs = std::filesystem;
using records::ProductionSettings;
using station::SettingsLoad;
using station_test::ReadFile;
using station_test::StationWorld;

constexpr const char* kOtherSettings = "[setting]\r\nMPResetWait=45\r\n";

class StationLifecycleTest : public ::testing::Test {
  protected:
    fs::path InFolder(const char* name) const { return world.folder() / name; }
    // An unreadable file gives the same empty text as an empty one, so tests that need the
    // difference ask fs::exists or assert the save first.
    std::string Text(const char* name) const { return ReadFile(InFolder(name)).value_or(""); }
    // A record whose every setting differs from the defaults.
    static ProductionSettings Changed() {
        ProductionSettings s;
        s.MPResetWait = 99;
        s.EEPROMRetry = 9;
        s.RWDataSize = 8;
        s.WRLoop = 2;
        s.PerfShift = 3.0f;
        records::CopyText(s.StringA, "Other");
        records::CopyText(s.VenderID, "0000");
        s.EnFormat = 1;
        s.FmtSecPerClus = 4096;
        s.TotalTestCount = 12;
        s.NumberOfPass = 11;
        return s;
    }

    // googletest builds a new fixture for each test, so each starts with its own program folder
    // and reset globals.
    StationWorld world;
};

TEST_F(StationLifecycleTest, AMissingFileAtStartGivesTheKeyTableDefaults) {
    // Only the ini file is missing: 12 and 11 can reach the record from this file alone, which
    // shows that the yield counters are still loaded.
    world.write("log/QZ6041x.log", "[TestRecord]\r\nTotalTestCount=12\r\nNumberOfPass=11\r\n");
    // Both globals start opposite to the defaults expected below (0 and 1), so the checks pass
    // only if the load stores them.
    records::MPSafeRemove = 1;
    records::EnQZR921StandbyTime = 0;
    ProductionSettings settings;  // all zero, as the window clears it
    const fs::path ini = InFolder("QZMassProd.ini");

    EXPECT_EQ(station::LoadStartupSettings(ini, settings), SettingsLoad::Missing);
    // Comparing the whole list also proves that loading the yield file added no second message.
    EXPECT_EQ(world.messages(),
              std::vector<std::string>{"Please make sure the file " + ini.string() + " exist!\n"});
    EXPECT_EQ(settings.MPResetWait, 30);
    EXPECT_EQ(settings.EEPROMRetry, 1);
    EXPECT_EQ(settings.RWDataSize, 2);
    EXPECT_EQ(settings.WRLoop, 7);
    EXPECT_EQ(settings.PerfShift, 1.0f);
    EXPECT_EQ(records::FieldText(settings.StringA), "Quazent");
    EXPECT_EQ(records::FieldText(settings.ProductModel), "QZ");
    EXPECT_EQ(settings.TableType, 3);
    EXPECT_EQ(records::MPSafeRemove.load(), 0);
    EXPECT_EQ(records::EnQZR921StandbyTime.load(), 1);
    EXPECT_EQ(settings.TotalTestCount, 12) << "the yield counters are the yield file's";
    EXPECT_EQ(settings.NumberOfPass, 11);
    EXPECT_FALSE(fs::exists(ini)) << "a missing file is not created at start";
}

TEST_F(StationLifecycleTest, DefaultsAreWhatAFileWithoutKeysGives) {
    // Both records start from the same changed values, so a setting that only one of the two
    // routes resets makes the saved files differ.
    ProductionSettings fromFile = Changed();
    ASSERT_EQ(station::LoadIniSettings(world.write("empty.ini", "[setting]\r\n"), fromFile),
              SettingsLoad::Loaded);
    ProductionSettings defaults = Changed();
    station::LoadDefaultSettings(defaults);

    // The loader puts a bare pattern file name into the program folder; the
    // defaults look for no file at all.
    EXPECT_EQ(records::FieldText(defaults.WriteFileName), "");
    records::CopyText(fromFile.WriteFileName, "");
    ASSERT_TRUE(station::SaveIniSettings(InFolder("a.ini"), fromFile));
    ASSERT_TRUE(station::SaveIniSettings(InFolder("b.ini"), defaults));
    EXPECT_EQ(Text("a.ini"), Text("b.ini"));
    EXPECT_EQ(defaults.clusterOptionShown, fromFile.clusterOptionShown);
    // Changed() gave 4096 and 12. The first is a setting and falls back to 0; the second is a
    // yield counter, which LoadDefaultSettings leaves alone.
    EXPECT_EQ(defaults.FmtSecPerClus, 0);
    EXPECT_EQ(defaults.TotalTestCount, 12);
}

TEST_F(StationLifecycleTest, ExitWritesAWritableCurrentFileOnly) {
    // The file has to exist first, because exit does not create a missing one. It starts with
    // MPResetWait=45, so finding 99 later proves a rewrite.
    world.write("QZMassProd.ini", kOtherSettings);
    ProductionSettings settings = Changed();
    const auto saved = station::SaveAtExit(InFolder("QZMassProd.ini"), settings);
    EXPECT_TRUE(saved.settingsWritten);
    EXPECT_FALSE(saved.copyWritten) << "the current file is the program folder's own";
    EXPECT_TRUE(saved.yieldWritten);
    EXPECT_NE(Text("QZMassProd.ini").find("MPResetWait=99"), std::string::npos);
    EXPECT_NE(Text("log/QZ6041x.log").find("TotalTestCount=12"), std::string::npos);
    EXPECT_NE(Text("log/QZ6041x.log").find("NumberOfPass=11"), std::string::npos);

    // A bare name is the program folder's file, as the writer takes it.
    world.write("line3.ini", kOtherSettings);
    // If the working folder were the program folder, resolving the bare name against either would
    // reach the same file and the next checks would prove nothing.
    ASSERT_NE(fs::current_path(), world.folder());
    const auto bare = station::SaveAtExit("line3.ini", settings);
    EXPECT_TRUE(bare.settingsWritten);
    // The current file is not QZMassProd.ini this time, so the settings go there as well.
    EXPECT_TRUE(bare.copyWritten);
    EXPECT_NE(Text("line3.ini").find("MPResetWait=99"), std::string::npos);
}

TEST_F(StationLifecycleTest, AReadOnlyCurrentFileStaysButTheProgramFolderCopyIsWritten) {
    const fs::path other = world.write("line3.ini", kOtherSettings);
    // permissions() replaces the whole mode by default, so this leaves the read bits and takes
    // every write bit away.
    fs::permissions(other, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto saved = station::SaveAtExit(other, Changed());
    // The three results are independent: a refused settings file stops neither the copy nor the
    // yield counters.
    EXPECT_FALSE(saved.settingsWritten);
    EXPECT_TRUE(saved.copyWritten);
    EXPECT_TRUE(saved.yieldWritten);
    EXPECT_EQ(Text("line3.ini"), kOtherSettings);
    EXPECT_NE(Text("QZMassProd.ini").find("MPResetWait=99"), std::string::npos);
}

TEST_F(StationLifecycleTest, AMissingCurrentFileIsNotCreated) {
    // The current file has the program folder's own name, so there is no copy to make either, and
    // only the yield counters are saved.
    const auto saved = station::SaveAtExit(InFolder("QZMassProd.ini"), Changed());
    EXPECT_FALSE(saved.settingsWritten);
    EXPECT_FALSE(saved.copyWritten);
    EXPECT_TRUE(saved.yieldWritten);
    EXPECT_FALSE(fs::exists(InFolder("QZMassProd.ini")));

    // Another name (the test is case-sensitive) still gets the copy.
    const auto other = station::SaveAtExit(InFolder("qzmassprod.ini"), Changed());
    EXPECT_FALSE(other.settingsWritten);
    EXPECT_TRUE(other.copyWritten);
    // Needs a file system that tells case apart, since the copy now exists as QZMassProd.ini.
    EXPECT_FALSE(fs::exists(InFolder("qzmassprod.ini")));
    EXPECT_NE(Text("QZMassProd.ini").find("MPResetWait=99"), std::string::npos);
}

TEST_F(StationLifecycleTest, CaptionShowsTheFourNumbersOfTheFileVersion) {
    // The build's own version reads whole: it has the four numbers.
    EXPECT_EQ(station::VersionCaption(),
              "Quazent 6041x M.P. Tool v" + std::string(platform::BuildVersion()));
    const std::pair<const char*, const char*> cases[] = {
        {"10.2.30.65535", "v10.2.30.65535"},
        {"1.2.3", "v0.0.0.0"},
        {"1.2.3.65536", "v0.0.0.0"},
        {"1.2.3.4x", "v0.0.0.0"},
        {"1.2.3.4.5", "v0.0.0.0"},
        {"1..3.4", "v0.0.0.0"},
        {"", "v0.0.0.0"},
        {"-1.2.3.4", "v0.0.0.0"},
    };
    for (const auto& [version, shown] : cases) {
        world.platform().simSystem().setFileVersion(version);
        EXPECT_EQ(station::VersionCaption(), std::string("Quazent 6041x M.P. Tool ") + shown)
            << version;
    }
}

}  // namespace
