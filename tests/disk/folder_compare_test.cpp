/*
 * Checks the count of a master folder and the comparison of a worker's copy with it, on simulated
 * volumes whose drive paths lead to host folders. Most tests build a small image, let CountAndCopy
 * store the expected counts in the settings and copy the image, then change one thing and expect 1
 * for a match or 0 for a difference. The counts have to be taken before Compare, which reads them
 * from the settings. Message boxes are part of the result, so tests also check which texts
 * appeared, or that none did. The stream comparison and the run on several ports work without the
 * fixture.
 */
#include "disk/folder_compare.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "disk/software_copy.h"
#include "tests/disk/volume_world.h"

namespace {

namespace fs = std::filesystem;
using disk_test::VolumeWorld;
using disk_test::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test gets a new world and image. The master is addressed by its host path and the copy by
// its drive path, so copyFolder() and E:\SW are two names for the same folder.
class FolderCompare : public ::testing::Test {
  protected:
    // Three sub-folders, one of them "RECYCLER", and ten files in the others,
    // a hidden one among them.
    void SetUp() override {
        // Three files lie at the top, two in "one" and five in "one/two", which makes the expected
        // 10 files in 2 folders. Each file holds its own path, so no two have the same content.
        for (const char* file :
             {"a.txt", "b.txt", ".hidden", "one/c.txt", "one/d.txt", "one/two/e.txt",
              "one/two/f.txt", "one/two/g.txt", "one/two/h.txt", "one/two/.i"}) {
            WriteFile(image() / file, std::string("content of ") + file);
        }
        WriteFile(image() / "RECYCLER" / "deleted.txt", "never counted");
        // With the flag set the comparison reads file contents too, not just names, sizes and
        // times.
        settings.bAdvenceCompare = 1;
    }

    fs::path image() { return world.scratch() / "image"; }
    std::string master() { return image().string(); }
    fs::path copyFolder() { return world.volumeFolder() / "SW"; }

    // The run's count of the master and the worker's copy.
    void CountAndCopy(const char* destination = "E:\\SW") {
        // Starts from zero so that a repeated call inside a loop does not build on the counts of
        // the round before.
        settings.expectedFolderCount = settings.expectedFileCount = 0;
        // The empty copy path makes this a pure count of the master, which works before any copy
        // exists. A failed ASSERT in this helper leaves only the helper, and the calling test goes
        // on.
        ASSERT_EQ(disk::CompareFolderTree(master().c_str(), "", 0, settings), 1);
        ASSERT_EQ(disk::CopySoftwareImage((master() + "\\*.*").c_str(), destination), 1);
    }
    int Compare(const char* copy = "E:\\SW") {
        return disk::CompareFolders(master().c_str(), copy, settings);
    }
    // The message boxes so far, each checked for its caption and owner.
    std::vector<std::string> Messages() {
        for (const auto& box : world.dialogs().boxes()) {
            EXPECT_EQ(box.caption, "Fail ");
            EXPECT_FALSE(box.hasOwner);
            EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
        }
        // Hands out the texts since the last call, which is why a test that loops can expect
        // exactly its own round's message.
        return world.newTexts();
    }

    VolumeWorld world;
    records::ProductionSettings settings;
};

// The system folder lies one level down, so passing over by name has to work below the top as
// well. The image folder itself is not counted.
TEST_F(FolderCompare, CountsFoldersAndFilesButNotThePassedOverFolders) {
    fs::create_directories(image() / "one" / "System Volume Information");
    EXPECT_EQ(disk::CompareFolderTree(master().c_str(), "", 0, settings), 1);
    EXPECT_EQ(settings.expectedFolderCount, 2);
    EXPECT_EQ(settings.expectedFileCount, 10);
}

// Compare must also leave the expected counts as they were, because they describe the master and
// serve further copies.
TEST_F(FolderCompare, AFaithfulCopyMatches) {
    CountAndCopy();
    EXPECT_EQ(Compare(), 1);
    EXPECT_EQ(settings.expectedFolderCount, 2);
    EXPECT_EQ(settings.expectedFileCount, 10);
    EXPECT_THAT(Messages(), IsEmpty());
}

// The system folder exists on the volume but not in the master. If the walk of the copy counted
// it, there would be 3 folders against 2 and a correct copy would fail.
TEST_F(FolderCompare, AFreshVolumesRootWithItsSystemFolderMatches) {
    fs::create_directories(world.volumeFolder() / "System Volume Information");
    WriteFile(world.volumeFolder() / "System Volume Information" / "tracking.log", "x");
    CountAndCopy("E:\\");
    EXPECT_EQ(Compare("E:\\"), 1);
}

TEST_F(FolderCompare, EmptyFoldersMatch) {
    fs::remove_all(image());
    fs::create_directories(image());
    fs::create_directories(copyFolder());
    // No count has run here, so the expectation is set by hand: zero folders and zero files are a
    // valid match, not a failure.
    settings.expectedFolderCount = settings.expectedFileCount = 0;
    EXPECT_EQ(Compare(), 1);
}

// Counts are checked before single files: the deleted .i would otherwise bring up a message that
// it doesn't exist. The changes cover one item too many, one too few, and no copy at all.
TEST_F(FolderCompare, CountsThatDifferFailWithoutAMessage) {
    CountAndCopy();
    const std::function<void()> changes[] = {
        [&] { WriteFile(copyFolder() / "extra.txt", "extra"); },
        [&] { fs::create_directories(copyFolder() / "one" / "new"); },
        [&] { fs::remove(copyFolder() / "one" / "two" / ".i"); },
        [&] { fs::remove_all(copyFolder()); },
    };
    for (const auto& change : changes) {
        change();
        EXPECT_EQ(Compare(), 0);
        // The copy is removed before it is made again, since copying over it would leave extra.txt
        // or the new folder in place and spoil the next round.
        fs::remove_all(copyFolder());
        CountAndCopy();
    }
    // A master that doesn't exist fails the same silent way.
    EXPECT_EQ(disk::CompareFolders((world.scratch() / "none").c_str(), "E:\\SW", settings), 0);
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(FolderCompare, TheFirstFileDifferenceIsShownWithTheCopysPath) {
    const fs::path file = copyFolder() / "one" / "two" / "f.txt";
    const std::string shown = "E:\\SW\\one\\two\\f.txt";
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* text;
    };
    const Case cases[] = {
        {"missing, a stand-in keeps the count",
         [&] { fs::rename(file, file.parent_path() / "other.txt"); }, " doesn't exist!!!"},
        {"size",
         [&] {
             // Writing the file renews its time, so the old one is put back and the size is the
             // one difference left.
             const auto time = fs::last_write_time(file);
             WriteFile(file, "longer content of one/two/f.txt");
             fs::last_write_time(file, time);
         },
         " Size does't match!!"},
        {"time",
         [&] { fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2)); },
         " Time does't match!!"},
        {"content",
         [&] {
             // The new text has the same 24 characters as the old one and gets the old time back,
             // so only reading the bytes can tell the files apart.
             const auto time = fs::last_write_time(file);
             WriteFile(file, "CONTENT OF one/two/f.txt");
             fs::last_write_time(file, time);
         },
         " File Content does't match!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountAndCopy();
        c.change();
        EXPECT_EQ(Compare(), 0);
        EXPECT_THAT(Messages(), ElementsAre(shown + c.text));
        fs::remove_all(copyFolder());
    }
}

// The same changed copy passes with the flag off and fails with it on; its size and time still
// agree with the master's.
TEST_F(FolderCompare, ContentsAreComparedOnlyWithAdvanceCompare) {
    CountAndCopy();
    const fs::path file = copyFolder() / "a.txt";
    const auto time = fs::last_write_time(file);
    WriteFile(file, "CONTENT OF a.txt");
    fs::last_write_time(file, time);
    settings.bAdvenceCompare = 0;
    EXPECT_EQ(Compare(), 1);
    settings.bAdvenceCompare = 1;
    EXPECT_EQ(Compare(), 0);
    EXPECT_THAT(Messages(), ElementsAre("E:\\SW\\a.txt File Content does't match!!"));
}

// FAT stores write times in steps of two seconds, so a copy can carry an earlier time than its
// master without being wrong.
TEST_F(FolderCompare, TimesCompareInTwoSecondSteps) {
    const fs::path copy = copyFolder() / "a.txt";
    WriteFile(copy, "content of a.txt");
    const auto base =
        std::chrono::floor<std::chrono::seconds>(fs::last_write_time(image() / "a.txt"));
    // Moves to an even second, the start of a step. The count can be negative where the file
    // clock's epoch lies in the future; the remainder is then -1 and the time moves up a second,
    // which is even too.
    const auto even = base - std::chrono::seconds(base.time_since_epoch().count() % 2);
    struct Case {
        std::chrono::milliseconds master;
        std::chrono::milliseconds copy;
        int match;
    };
    // Each time is cut to its step before comparing, so it is not a tolerance: 0 and 1999 ms share
    // a step and match, while 1999 and 2000 ms are 1 ms apart but in different steps and do not.
    // The last case crosses into the step before.
    for (const Case& c : {Case{std::chrono::milliseconds(0), std::chrono::milliseconds(1999), 1},
                          Case{std::chrono::milliseconds(1999), std::chrono::milliseconds(0), 1},
                          Case{std::chrono::milliseconds(1999), std::chrono::milliseconds(2000), 0},
                          Case{std::chrono::milliseconds(0), std::chrono::milliseconds(-1), 0}}) {
        SCOPED_TRACE(c.copy.count());
        fs::last_write_time(image() / "a.txt", even + c.master);
        fs::last_write_time(copy, even + c.copy);
        EXPECT_EQ(disk::CompareFileEntry((image() / "a.txt").c_str(), "E:\\SW\\a.txt", true),
                  c.match);
    }
    EXPECT_THAT(Messages(), ElementsAre("E:\\SW\\a.txt Time does't match!!",
                                        "E:\\SW\\a.txt Time does't match!!"));
}

TEST_F(FolderCompare, SizesCompareInAll64Bits) {
    // 5 GiB against 1 GiB: the same low 32 bits. Sparse, so nothing is written.
    const fs::path master = world.scratch() / "big.img";
    const fs::path copy = copyFolder() / "big.img";
    WriteFile(master, "");
    WriteFile(copy, "");
    fs::resize_file(master, std::uint64_t{5} << 30);
    fs::resize_file(copy, std::uint64_t{1} << 30);
    // Equal times leave the size as the only thing that can be reported.
    fs::last_write_time(copy, fs::last_write_time(master));
    EXPECT_EQ(disk::CompareFileEntry(master.c_str(), "E:\\SW\\big.img", true), 0);
    EXPECT_THAT(Messages(), ElementsAre("E:\\SW\\big.img Size does't match!!"));
    // Called directly, with no size check ahead of it, the content comparison must refuse the pair
    // by itself.
    EXPECT_EQ(disk::CompareFileContent(master.c_str(), "E:\\SW\\big.img"), 0);
}

TEST_F(FolderCompare, AFolderInPlaceOfAFileIsNoFile) {
    fs::create_directories(copyFolder() / "one");
    WriteFile(copyFolder() / "one" / "x", "");
    // A folder as the master: its lookup fails, and the text is the bare path.
    EXPECT_EQ(disk::CompareFileEntry((image() / "one").c_str(), "E:\\SW\\one\\x\\", false), 0);
    // A folder as the copy does not exist as a file.
    EXPECT_EQ(disk::CompareFileEntry((image() / "a.txt").c_str(), "E:\\SW\\one", false), 0);
    // The first text has lost the trailing separator of its argument and names no reason, unlike
    // the second.
    EXPECT_THAT(Messages(), ElementsAre("E:\\SW\\one\\x", "E:\\SW\\one doesn't exist!!!"));
}

// The size is what the caller expects to read, apart from what the streams hold. Both must deliver
// all of it: "ab" against "ab" with size 3 is a mismatch though the bytes agree. Size 0 matches
// without reading, and the 2^40 case must end at the first short read instead of running through
// the promised size.
TEST(StreamContent, AReadThatBringsTooLittleIsAMismatch) {
    struct Case {
        std::string master;
        std::string copy;
        std::uint64_t size;
        bool match;
    };
    const Case cases[] = {
        {"abc", "abc", 3, true},
        {"abc", "abd", 3, false},
        {"abc", "ab", 3, false},
        {"ab", "abc", 3, false},
        {"ab", "ab", 3, false},
        {"", "", 5, false},
        {"", "", 0, true},
        {std::string(40, 'x'), std::string(40, 'x'), 1ull << 40, false},
        // Fewer bytes from the master than from the copy, though the zeroed
        // block would make up the difference.
        {"ab", std::string("ab\0", 3), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.master + " / " + c.copy);
        std::istringstream master(c.master);
        std::istringstream copy(c.copy);
        EXPECT_EQ(disk::CompareStreamContent(master, copy, c.size), c.match);
    }
}

TEST_F(FolderCompare, APathTooLongEndsTheWalkWithAMessage) {
    // One name of 120 characters is fine on the host, but the two with their separators and x.txt
    // make 247 characters before the image's own path is added.
    const std::string name(120, 'n');
    WriteFile(image() / name / name / "x.txt", "deep");
    EXPECT_EQ(disk::CompareFolderTree(master().c_str(), "", 0, settings), 0);
    const auto texts = Messages();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts[0], ::testing::EndsWith(" Path too long!!"));
}

// The link leads back to the image, so each round adds "/one/loop" to the path and the walk would
// have no end of its own. The length limit is what stops it.
TEST_F(FolderCompare, ALinkedFolderLoopEnds) {
    fs::create_directory_symlink(image(), image() / "one" / "loop");
    EXPECT_EQ(disk::CompareFolderTree(master().c_str(), "", 0, settings), 0);
    const auto texts = Messages();
    // Must stay ahead of back(), which is undefined on an empty vector.
    ASSERT_FALSE(texts.empty());  // a walk that stopped early showed nothing
    EXPECT_THAT(texts.back(), ::testing::EndsWith(" Path too long!!"));
}

TEST_F(FolderCompare, LinksOnEitherSideCompareAsWhatTheyLeadTo) {
    fs::create_symlink(image() / "a.txt", image() / "one" / "a-link.txt");
    fs::create_directory_symlink(image() / "one" / "two", image() / "two-link");
    CountAndCopy();
    // The linked folder counts as a third folder and its five files count again; with a-link.txt
    // that makes 10 + 5 + 1 = 16.
    EXPECT_EQ(settings.expectedFolderCount, 3);
    EXPECT_EQ(settings.expectedFileCount, 16);
    // The copy's b.txt a link to the same bytes outside the copied folder.
    fs::rename(copyFolder() / "b.txt", world.volumeFolder() / "b.txt");
    // Renaming kept the file's write time, so the link's target still agrees with the master in
    // size, time and content.
    fs::create_symlink(world.volumeFolder() / "b.txt", copyFolder() / "b.txt");
    EXPECT_EQ(Compare(), 1);
    // A file reached through a linked master folder is compared too.
    const fs::path file = copyFolder() / "two-link" / "e.txt";
    const auto time = fs::last_write_time(file);
    WriteFile(file, "CONTENT OF one/two/e.txt");
    fs::last_write_time(file, time);
    EXPECT_EQ(Compare(), 0);
    EXPECT_THAT(Messages(), ElementsAre("E:\\SW\\two-link\\e.txt File Content does't match!!"));
}

// The odd file is put on both sides after copying, with equal content and time, so nothing but the
// lookup of its path can fail.
TEST_F(FolderCompare, ANameWithASeparatorOrDriveMarkResolvesAsItsPathText) {
    // On the host such a name is one part; in the copy's path text it is a
    // separator or a drive, so that copy is not found.
    for (const std::string name : {"odd\\name", "odd:name"}) {
        SCOPED_TRACE(name);
        CountAndCopy();
        for (const fs::path& folder : {image(), copyFolder()}) {
            WriteFile(folder / name, "odd");
            fs::last_write_time(folder / name, fs::last_write_time(image() / "a.txt"));
        }
        // The count was taken before the file was added. Without this step the comparison would
        // stop at the counts, 11 against 10, and show no message.
        ++settings.expectedFileCount;
        EXPECT_EQ(Compare(), 0);
        EXPECT_THAT(Messages(), ElementsAre("E:\\SW\\" + name + " doesn't exist!!!"));
        fs::remove(image() / name);
        fs::remove_all(copyFolder());
    }
}

TEST(FolderCompareOnSeveralPorts, EveryPortComparesItsOwnCopy) {
    VolumeWorld world(VolumeWorld::kDefaultSectors, "EFG");
    const fs::path image = world.scratch() / "image";
    for (int i = 0; i < 20; ++i) {
        // Spreads the files over d0, d1 and d2, with a size and a fill letter of its own for each,
        // so mixed-up files would show.
        WriteFile(image / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i)),
                  std::string(1000 + i, static_cast<char>('a' + i)));
    }
    const std::string source = image.string() + "\\*.*";
    records::ProductionSettings counted;
    counted.bAdvenceCompare = 1;
    ASSERT_EQ(disk::CompareFolderTree(image.c_str(), "", 0, counted), 1);
    // The threads write different elements of a vector of int, which needs no lock. The starting
    // -1 shows up if a port never stored a result.
    std::vector<int> matched(3, -1);
    std::vector<std::thread> ports;
    for (std::size_t i = 0; i < matched.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. Everything else is shared by reference and has to outlive the joins below.
        ports.emplace_back([&, i] {
            const std::string copy = std::string{static_cast<char>('E' + i), ':', '\\'} + "SW";
            records::ProductionSettings settings = counted;  // each worker has its own copy
            // A failed copy counts as 0 without comparing, so just a complete copy that also
            // matches gives 1.
            matched[i] = disk::CopySoftwareImage(source.c_str(), copy.c_str()) == 1
                             ? disk::CompareFolders(image.c_str(), copy.c_str(), settings)
                             : 0;
        });
    }
    // The results may be read only after all threads are done.
    for (auto& port : ports) {
        port.join();
    }
    EXPECT_THAT(matched, ::testing::Each(1));
    EXPECT_THAT(world.newTexts(), IsEmpty());
}

}  // namespace
