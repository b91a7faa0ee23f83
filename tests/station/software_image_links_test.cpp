// A software image with symbolic links, through the whole run: a link that
// loops, or that leads out of the image to a file or a folder of the host,
// stops the run in its preparation with a message before any port starts;
// links that stay inside and make no loop are copied as what they point to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/fixed_text.h"
#include "records/port_record.h"
#include "tests/station/run_station.h"

namespace {

namespace fs = std::filesystem;
using run_test::Bridges;
using run_test::RunStation;
using station::RunOutcome;

const std::string kLinkText = "The software image holds a symbolic link that ";

// The first sector of bridge 1's disk: a run that touched the port would
// have partitioned it.
std::vector<std::uint8_t> FirstSector(RunStation& world) {
    std::vector<std::uint8_t> sector(512);
    world.bridge(1).inspect(
        [&](sim::BridgeState& state) { state.master->disk()->read(0, sector); });
    return sector;
}

// What the message may say after kLinkText: the reason, one of the links
// and what follows the link.
std::vector<std::string> Said(const std::string& reason, const std::vector<fs::path>& links,
                              const std::string& after = "") {
    std::vector<std::string> said;
    for (const fs::path& link : links) {
        said.push_back(reason + link.string() + after);
    }
    return said;
}

struct LinkCase {
    std::string name;
    // Makes the links in the image folder; returns what the message may
    // say after kLinkText (a loop of two is closed by whichever link the
    // walk meets last).
    std::function<std::vector<std::string>(RunStation&, const fs::path& image)> links;
};
void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedImageLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(RefusedImageLinks, StopTheRunBeforeAnyPortStarts) {
    RunStation world(Bridges(1));
    const fs::path image = world.folder() / "image";
    const std::vector<std::string> tails = GetParam().links(world, image);
    const auto sector = FirstSector(world);

    EXPECT_EQ(world.Execute(), RunOutcome::Aborted);

    const auto messages = world.messages();
    ASSERT_EQ(messages.size(), 1u);
    std::vector<std::string> expected;
    for (const std::string& tail : tails) {
        expected.push_back(kLinkText + tail);
    }
    EXPECT_THAT(expected, testing::Contains(messages[0]));
    EXPECT_EQ(world.boxes().at(0).caption, "Error");
    EXPECT_EQ(world.host().posts(), 0);  // no worker started
    EXPECT_EQ(world.run().jobSettings(RunStation::PortOf(1)), nullptr);
    EXPECT_EQ(FirstSector(world), sector);
    EXPECT_FALSE(fs::exists(world.log().currentLogFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Links, RefusedImageLinks,
    testing::Values(
        LinkCase{"LoopBackToTheImage",
                 [](RunStation&, const fs::path& image) {
                     fs::create_directory_symlink("..", image / "drivers" / "again");
                     return Said("makes a loop: ", {image / "drivers" / "again"});
                 }},
        // Neither link points above itself, but each leads into the other's folder.
        LinkCase{"LoopThroughTwoFolders",
                 [](RunStation&, const fs::path& image) {
                     fs::create_directories(image / "other");
                     fs::create_directory_symlink("../other", image / "drivers" / "to_other");
                     fs::create_directory_symlink("../drivers", image / "other" / "to_drivers");
                     return Said("makes a loop: ",
                                 {image / "drivers" / "to_other", image / "other" / "to_drivers"});
                 }},
        LinkCase{"FileOutside",
                 [](RunStation& world, const fs::path& image) {
                     const fs::path outside = world.WriteFile("host_secret.txt", "secret");
                     fs::create_symlink(outside, image / "secret.txt");
                     return Said("leads outside the image folder: ", {image / "secret.txt"},
                                 " -> " + fs::canonical(outside).string());
                 }},
        LinkCase{"FolderOutside",
                 [](RunStation& world, const fs::path& image) {
                     world.WriteFile("host_folder/inside.txt", "host");
                     const fs::path outside = world.folder() / "host_folder";
                     fs::create_directory_symlink(outside, image / "drivers" / "host");
                     return Said("leads outside the image folder: ", {image / "drivers" / "host"},
                                 " -> " + fs::canonical(outside).string());
                 }}),
    [](const auto& info) { return info.param.name; });

TEST(ImageLinks, InsideTheImageWithoutALoopAreCopiedAsWhatTheyPointTo) {
    RunStation world(Bridges(1));
    const fs::path image = world.folder() / "image";
    fs::create_directory_symlink("drivers", image / "drivers_again");
    fs::create_symlink("setup.exe", image / "install.exe");

    EXPECT_EQ(world.Execute(), RunOutcome::Finished);

    EXPECT_EQ(world.messages(), std::vector<std::string>{});
    const auto& s = world.run().settings();
    EXPECT_EQ(s.expectedFolderCount, 2);
    EXPECT_EQ(s.expectedFileCount, 5);
    const auto& record = RunStation::Record(RunStation::PortOf(1));
    EXPECT_EQ(record.swCopyState, records::StepState::Pass);
    EXPECT_EQ(record.folderCompareState, records::StepState::Pass);
    EXPECT_EQ(record.result, 1);
}

}  // namespace
