/*
 * Checks the copying of a software image folder onto a simulated volume, the building of its
 * destination path and the search for unusable symbolic links in the image. The fixture builds a
 * small image on the host, with dot files, nested folders, an empty folder, distinct times and one
 * read-only file. The tests pass station paths such as E:\SW to CopySoftwareImage and then look
 * for the result on the host below volumeFolder().
 */
#include "disk/software_copy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "disk/image_links.h"
#include "tests/disk/volume_world.h"

namespace {

namespace fs = std::filesystem;
using disk_test::VolumeWorld;
using disk_test::WriteFile;

// Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as an empty
// string, so callers compare with text that is not empty or check that the file exists first.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class SoftwareCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(image() / "setup.exe", "program");
        WriteFile(image() / ".hidden", "dot file");
        WriteFile(image() / "docs" / "readme.txt", "read me");
        WriteFile(image() / "docs" / "deep" / ".settings", "deep");
        WriteFile(image() / "RECYCLER" / "old.txt", "copied all the same");
        // The one folder that no file would bring along; a copy that makes folders only for the
        // files in them would lose it.
        fs::create_directories(image() / "empty");
        // Odd last-write times, a fraction of a second included.
        auto time = fs::last_write_time(image() / "setup.exe") - std::chrono::hours(24 * 400);
        for (const auto& entry : fs::recursive_directory_iterator(image())) {
            // Each entry gets a time 1.333 s after the one before, so a copy that swaps times or
            // cuts them to whole seconds is noticed. They start 400 days back, far from the time
            // at which the copy is made.
            time += std::chrono::milliseconds(1333);
            fs::last_write_time(entry.path(), time);
        }
        // The copy must carry this permission over, and a second copy must then replace the
        // read-only file that the first one left.
        fs::permissions(image() / "docs" / "readme.txt", fs::perms::owner_read);
    }
    // Runs before the world is destroyed, so the file is writable again by the time the scratch
    // folder goes.
    void TearDown() override {
        fs::permissions(image() / "docs" / "readme.txt", fs::perms::owner_all);
    }

    fs::path image() { return world.scratch() / "image"; }
    // The software image path as the run makes it: the folder and "\*.*".
    std::string source() { return image().string() + "\\*.*"; }

    VolumeWorld world;
};

TEST_F(SoftwareCopy, CopiesEveryEntryKeepingItsTime) {
    EXPECT_EQ(disk::CopySoftwareImage(source().c_str(), "E:\\SW"), 1);
    const fs::path copy = world.volumeFolder() / "SW";
    std::size_t entries = 0;
    // The walk goes over the image and not over the copy, so an entry that was not copied fails
    // the test.
    for (const auto& entry : fs::recursive_directory_iterator(image())) {
        const fs::path copied = copy / fs::relative(entry.path(), image());
        SCOPED_TRACE(copied.string());
        ++entries;
        ASSERT_TRUE(fs::exists(copied));
        EXPECT_EQ(fs::is_directory(copied), entry.is_directory());
        // For folders only existence and kind are checked; content and time are compared for
        // files.
        if (!entry.is_directory()) {
            EXPECT_EQ(Read(copied), Read(entry.path()));
            EXPECT_EQ(fs::last_write_time(copied), entry.last_write_time());
        }
    }
    // Five files and four folders: docs, docs/deep, RECYCLER and empty. The count also keeps the
    // loop from passing on an empty image.
    EXPECT_EQ(entries, 9u);
    EXPECT_EQ(fs::status(copy / "docs" / "readme.txt").permissions() & fs::perms::all,
              fs::perms::owner_read);
}

TEST_F(SoftwareCopy, ACopyAgainReplacesWhatIsThere) {
    ASSERT_EQ(disk::CopySoftwareImage(source().c_str(), "E:\\SW"), 1);
    // Makes only the source writable, so that the test can change it. The copy on the volume is
    // still read-only and must be replaced all the same.
    fs::permissions(image() / "docs" / "readme.txt", fs::perms::owner_all);
    WriteFile(image() / "docs" / "readme.txt", "second edition");
    // Shorter than the old content: writing over it without cutting the file first would leave
    // "v2ogram".
    WriteFile(image() / "setup.exe", "v2");
    EXPECT_EQ(disk::CopySoftwareImage(source().c_str(), "E:\\SW"), 1);
    EXPECT_EQ(Read(world.volumeFolder() / "SW" / "docs" / "readme.txt"), "second edition");
    EXPECT_EQ(Read(world.volumeFolder() / "SW" / "setup.exe"), "v2");
}

TEST_F(SoftwareCopy, MakesTheDestinationWithItsParents) {
    // Three levels are missing here, and the backslash at the end makes no difference.
    EXPECT_EQ(disk::CopySoftwareImage(source().c_str(), "E:\\a\\b\\c\\"), 1);
    EXPECT_EQ(Read(world.volumeFolder() / "a" / "b" / "c" / "setup.exe"), "program");
    EXPECT_EQ(disk::CopySoftwareImage(source().c_str(), "E:\\"), 1);  // the volume's root
    EXPECT_EQ(Read(world.volumeFolder() / "setup.exe"), "program");
}

TEST_F(SoftwareCopy, AFolderOrAFileWithoutTheWildcardIsCopiedUnderItsName) {
    // Without the wildcard the folder itself is copied, so docs appears below one; with it, the
    // folder's content lands directly in the destination.
    const std::string docs = (image() / "docs").string();
    EXPECT_EQ(disk::CopySoftwareImage(docs.c_str(), "E:\\one"), 1);
    EXPECT_EQ(Read(world.volumeFolder() / "one" / "docs" / "deep" / ".settings"), "deep");
    const std::string file = (image() / "setup.exe").string();
    EXPECT_EQ(disk::CopySoftwareImage(file.c_str(), "E:\\two"), 1);
    EXPECT_EQ(Read(world.volumeFolder() / "two" / "setup.exe"), "program");
}

TEST_F(SoftwareCopy, AMissingSourceFails) {
    const std::string missing = (world.scratch() / "none").string() + "\\*.*";
    EXPECT_EQ(disk::CopySoftwareImage(missing.c_str(), "E:\\SW"), 0);
    EXPECT_EQ(disk::CopySoftwareImage((world.scratch() / "none").c_str(), "E:\\SW"), 0);
}

TEST(SoftwareDestination, StaysOnTheVolume) {
    // The folder is appended as it stands: an empty one gives the volume's root, a backslash at
    // the end is kept, and three dots are an ordinary name.
    for (const char* folder : {"", "SW", "SW\\Sub", "SW\\Sub\\", "a.b", "...", "My Image"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(disk::SoftwareDestination('E', folder), std::string("E:\\") + folder);
    }
    // A .. part is refused even where it would stay on the volume, as in SW\.., and so are a
    // leading separator of either kind, a drive at any depth and an empty part between two
    // separators.
    for (const char* folder : {"..", "..\\x", "SW\\..", "a\\..\\..\\b", "\\SW", "/SW", "C:\\SW",
                               "C:SW", "SW\\C:\\x", "SW\\\\x", "SW\\/etc", "SW/../x"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(disk::SoftwareDestination('E', folder), std::nullopt);
    }
    // With "E:\" in front this makes 303 characters, too long for a path.
    EXPECT_EQ(disk::SoftwareDestination('E', std::string(300, 'a').c_str()), std::nullopt);
}

TEST_F(SoftwareCopy, ADestinationOffTheVolumeIsRefusedAndNothingIsMade) {
    // The folder where E:\..\escape would end up if the .. were followed.
    const fs::path beside = world.volumeFolder().parent_path();
    const std::string outside = (world.scratch() / "outside").string();
    for (const std::string& destination :
         {std::string("E:\\..\\escape"), std::string("E:\\SW\\..\\..\\escape"),
          std::string("E:\\\\escape"), "E:\\/" + outside, outside, std::string("Q:\\SW")}) {
        SCOPED_TRACE(destination);
        EXPECT_EQ(disk::CopySoftwareImage(source().c_str(), destination.c_str()), 0);
    }
    // The result 0 alone would not show whether a folder had been made before the refusal.
    EXPECT_FALSE(fs::exists(beside / "escape"));
    EXPECT_FALSE(fs::exists(outside));
}

TEST_F(SoftwareCopy, APathTooLongEndsTheCopy) {
    // "E:\" + 240 characters + "\" + "docs\readme.txt" passes 255.
    const std::string destination = "E:\\" + std::string(240, 'd');
    // That path has 3 + 240 + 1 + 15 = 259 characters. The destination alone has 243 and fits, so
    // it is an entry below it that ends the copy.
    EXPECT_EQ(disk::CopySoftwareImage(source().c_str(), destination.c_str()), 0);
}

TEST_F(SoftwareCopy, ALinkedFolderLoopEndsWhereThePathsGrowTooLong) {
    // The link leads back to the image, so each round adds "\docs\again", 11 characters, until the
    // limit on the path length stops the copy with a failure.
    fs::create_directory_symlink(image(), image() / "docs" / "again");
    EXPECT_EQ(disk::CopySoftwareImage(source().c_str(), "E:\\SW"), 0);
}

// ---- The image's links, checked before a run ----

// Each link case on a fresh image: what the check says (after "The software
// image holds a symbolic link that "), or "" when the image can be used.
TEST_F(SoftwareCopy, ImageLinksThatLoopLeaveOrLeadNowhereAreNamed) {
    struct Case {
        const char* what;
        const char* link;    // below the image
        // A relative target counts from the folder that holds the link: "../.." in docs/deep
        // starts at docs/deep and ends at the image itself.
        std::string target;  // as the link holds it
        bool folder;
        std::string says;
    };
    const std::string outside = (world.scratch() / "outside.txt").string();
    // The target exists, so the link to it is at fault for where it leads and not for leading
    // nowhere.
    WriteFile(outside, "host");
    const Case cases[] = {
        {"itself", "self", "self", false, "makes a loop: "},
        {"the image", "docs/deep/up", "../..", true, "makes a loop: "},
        {"its own folder", "docs/here", ".", true, "makes a loop: "},
        {"out by dots", "docs/out", "../../outside.txt", false, "leads outside the image folder: "},
        {"a missing file", "gone.txt", "nothing.txt", false, "leads nowhere: "},
        {"a sibling folder", "docs/deep/side", "../../empty", true, ""},
        {"a file inside", "docs/setup.exe", "../setup.exe", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path link = image() / c.link;
        // Some systems keep links to folders and links to files apart, so the kind has to fit the
        // target.
        c.folder ? fs::create_directory_symlink(c.target, link)
                 : fs::create_symlink(c.target, link);
        const auto fault = disk::SoftwareImageLinkFault(image().string());
        if (c.says.empty()) {
            EXPECT_EQ(fault, std::nullopt);
        } else {
            ASSERT_TRUE(fault);
            EXPECT_THAT(*fault,
                        ::testing::StartsWith("The software image holds a symbolic link that " +
                                              c.says + link.string()));
        }
        // Each case needs the image without the earlier link, whose fault could otherwise be the
        // one named.
        fs::remove(link);
    }
    // An image without links has no fault, and neither has a folder that does not exist: that
    // failure is left to the copy itself.
    EXPECT_EQ(disk::SoftwareImageLinkFault(image().string()), std::nullopt);
    EXPECT_EQ(disk::SoftwareImageLinkFault((world.scratch() / "none").string()), std::nullopt);
}

}  // namespace
