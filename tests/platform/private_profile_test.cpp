/*
 * Checks an INI reader and writer, first on text held in memory and then on files in a temporary
 * folder. Each test builds its own profile from text or a file, asks it for values or changes it,
 * and compares the values or the whole resulting text. The text comparisons matter as much as the
 * lookups, because an edit has to leave the lines around it as they were. The tests share nothing
 * but a constant sample, and those that touch the disk work in a randomly named folder, which they
 * remove at the end.
 */
#include "platform/private_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

using platform::PrivateProfile;

// Written the way the station's own files look: CRLF, mixed case, comments,
// quoted values, blanks around '='.
constexpr const char* kStationStyle =
    "; station settings\r\n"
    "[setting]\r\n"
    "VenderID = 1F3C\r\n"
    "ProductString=\"  QZ Bridge  \"\r\n"
    "EnPartition=1\r\n"
    "Unknown Key=kept\r\n"
    "\r\n"
    "[QZEEPROM]\r\n"
    "Type=2\r\n";

// Case is ignored for both names, but a key counts only within its own section: Type stands under
// [QZEEPROM], so asking [setting] for it finds nothing.
TEST(PrivateProfile, LooksUpSectionsAndKeysWithoutRegardToCase) {
    const auto ini = PrivateProfile::fromText(kStationStyle);
    EXPECT_EQ(ini.get("SETTING", "venderid"), "1F3C");
    EXPECT_EQ(ini.get("qzeeprom", "TYPE"), "2");
    EXPECT_FALSE(ini.get("setting", "Type"));
    EXPECT_FALSE(ini.get("nosuch", "VenderID"));
}

// Blanks outside the quotes go and those inside stay. One matching pair is taken off, so ""twice""
// keeps its inner pair, and a lone opening quote is part of the value. The line splits at its
// first '=', which makes k=a=b the value a=b.
TEST(PrivateProfile, TrimsBlanksAndOnePairOfQuotes) {
    struct Case {
        const char* line;
        const char* value;
    };
    const Case cases[] = {
        {"k=  plain  ", "plain"},
        {"k=\"  inner blanks  \"", "  inner blanks  "},
        {"k='single'", "single"},
        {"k=\"\"twice\"\"", "\"twice\""},
        {"k=\"unbalanced", "\"unbalanced"},
        {"k=", ""},
        {"k=a=b", "a=b"},
    };
    for (const auto& c : cases) {
        const auto ini = PrivateProfile::fromText(std::string("[s]\n") + c.line + "\n");
        EXPECT_EQ(ini.get("s", "k"), c.value) << c.line;
    }
}

TEST(PrivateProfile, CutsValuesToTheCallersBuffer) {
    const std::string longValue(3000, 'x');
    const auto ini = PrivateProfile::fromText("[s]\nk=" + longValue + "\n");
    // This shows the default cut as long as kDefaultMaxValue stays below the 3000 characters
    // stored.
    EXPECT_EQ(ini.get("s", "k")->size(), PrivateProfile::kDefaultMaxValue);
    EXPECT_EQ(ini.get("s", "k", 15)->size(), 15u);
    // The fallback is cut to the caller's limit just like a stored value: 8 characters become 4.
    EXPECT_EQ(ini.getString("s", "missing", "fallback", 4), "fall");
}

// Leading digits count and the rest is dropped, so 12abc reads as 12 and abc as 0. The default of
// 99 is for a missing key; a key that is present but empty gives 0.
TEST(PrivateProfile, ReadsIntegersAsTheSystemReaderDoes) {
    const auto ini = PrivateProfile::fromText("[s]\na=42\nb=-7\nc=12abc\nd=abc\ne=\n");
    EXPECT_EQ(ini.getInt("s", "a", 99), 42);
    EXPECT_EQ(ini.getInt("s", "b", 99), -7);
    EXPECT_EQ(ini.getInt("s", "c", 99), 12);
    EXPECT_EQ(ini.getInt("s", "d", 99), 0);
    EXPECT_EQ(ini.getInt("s", "e", 99), 0);
    EXPECT_EQ(ini.getInt("s", "missing", 99), 99);
}

TEST(PrivateProfile, UpdatesInPlaceAndKeepsEverythingElse) {
    auto ini = PrivateProfile::fromText(kStationStyle);
    // The entry is rewritten where it stands, with the key spelled as the caller spells it, while
    // the section header keeps its own case. The blanks around '=' in the VenderID line show that
    // other lines are not reformatted.
    ini.set("Setting", "ENPARTITION", "0");
    EXPECT_EQ(ini.text(),
              "; station settings\r\n"
              "[setting]\r\n"
              "VenderID = 1F3C\r\n"
              "ProductString=\"  QZ Bridge  \"\r\n"
              "ENPARTITION=0\r\n"
              "Unknown Key=kept\r\n"
              "\r\n"
              "[QZEEPROM]\r\n"
              "Type=2\r\n");
}

TEST(PrivateProfile, AppendsNewKeysToTheirSectionAndNewSectionsAtTheEnd) {
    auto ini = PrivateProfile::fromText(kStationStyle);
    ini.set("setting", "MPAutorun", "1");
    ini.set("TestRecord", "Pass", "5");
    const auto keys = ini.keys("setting");
    // The sample has four keys in this section, and the appended one makes five.
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys.back(), "MPAutorun");
    EXPECT_EQ(ini.sections().back(), "TestRecord");
    EXPECT_EQ(ini.get("testrecord", "pass"), "5");
    // The blank line that separates sections stays after the appended key.
    EXPECT_NE(ini.text().find("Unknown Key=kept\r\nMPAutorun=1\r\n\r\n[QZEEPROM]"),
              std::string::npos);
}

TEST(PrivateProfile, RemovesOneKey) {
    auto ini = PrivateProfile::fromText(kStationStyle);
    ini.remove("SETTING", "unknown key");
    // Removing a key or a section that does not exist changes nothing, so three of the four keys
    // are left below.
    ini.remove("setting", "absent");
    ini.remove("absent", "absent");
    EXPECT_FALSE(ini.get("setting", "Unknown Key"));
    EXPECT_EQ(ini.keys("setting").size(), 3u);
}

TEST(PrivateProfile, SavesAndLoadsFilesAndTreatsAMissingFileAsEmpty) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("qz_profile_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "QZMassProd.ini";

    // A file that does not exist loads as a profile without sections, not as a failure, so a first
    // run needs no special case.
    const auto missing = PrivateProfile::load(file);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->sections().empty());

    // The input has bare LF line ends; the reloaded text has CRLF on all three lines, including
    // the two that were not edited.
    auto ini = PrivateProfile::fromText("[setting]\nLF only=1\n");
    ini.set("setting", "EnRWTest", "1");
    ASSERT_TRUE(ini.save(file));
    const auto reloaded = PrivateProfile::load(file);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->text(), "[setting]\r\nLF only=1\r\nEnRWTest=1\r\n");
    std::filesystem::remove_all(dir);
}

// A save replaces an existing file only once the whole new text is written,
// keeping the file's permissions and any link that leads to it; a file it
// cannot write stays as it was.
TEST(PrivateProfile, SavesOverAnExistingFileWholeOrNotAtAll) {
    namespace fs = std::filesystem;
    const auto dir =
        fs::temp_directory_path() / ("qz_profile_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const auto file = dir / "QZ6041x.log";
    const auto link = dir / "linked.ini";
    ASSERT_TRUE(PrivateProfile::fromText("[TestRecord]\nTotalTestCount=1\n").save(file));
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // that lost the old permissions would show.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(file, link);

    auto ini = *PrivateProfile::load(link);
    ini.set("TestRecord", "TotalTestCount", "2");
    ASSERT_TRUE(ini.save(link));
    // Renaming a new file onto the link's own path would turn the link into a plain file. The link
    // has to survive, and the new count has to be readable through the real path.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(PrivateProfile::load(file)->get("TestRecord", "TotalTestCount"), "2");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) {
        ++entries;
    }
    // The two entries are the file and the link; a temporary file left by the save would be a
    // third.
    EXPECT_EQ(entries, 2u);  // no copy left behind

    // A folder where the file should be, and a folder that is not there.
    fs::create_directories(dir / "taken.ini");
    EXPECT_FALSE(ini.save(dir / "taken.ini"));
    EXPECT_TRUE(fs::is_directory(dir / "taken.ini"));
    EXPECT_FALSE(ini.save(dir / "missing" / "x.ini"));
    // A save does not create the parent folder; it fails and leaves the disk as it was.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    fs::remove_all(dir);
}

}  // namespace
