// Windows 7 and 8 show the "Microsoft Windows" dialog after a format until
// someone closes it; other systems show none.
#include <gtest/gtest.h>

#include "platform/sim/sim_system_dialogs.h"
#include "sim_world_fixture.h"

namespace {

using platform::FormatEvent;

class SystemDialogTest : public sim_test::SimWorldTest {
  protected:
    // Replaces the world SetUp started with small.ini under another system. The name must be one
    // OsVersionNamed knows, as its result is used unchecked.
    void StartAs(const std::string& osName) {
        auto spec = sim_test::LoadOrFail(sim_test::WorldFile("small.ini"));
        spec.osName = osName;
        spec.osVersion = *sim::OsVersionNamed(osName);
        Start(std::move(spec));
    }
    // Formats through the system formatter; true when it reported success.
    bool format(const std::string& root, const std::string& fileSystem = "NTFS") {
        bool done = false;
        platform::current().systemFormatter().format(
            {root, fileSystem, "LABEL"}, [&](FormatEvent event, std::uint32_t argument) {
                // Only a Done event with argument 1 counts as success, and once seen it is kept
                // whatever events follow.
                done = done || (event == FormatEvent::Done && argument == 1);
                return true;
            });
        return done;
    }
    bool closeDialog(const std::string& title = sim::kFormatDialogTitle) {
        return platform::current().system().closeSystemDialog(title);
    }
};

struct SystemCase {
    const char* osName;
    bool showsDialog;
};

class EachSystem : public SystemDialogTest, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(EachSystem, AFormatLeavesTheDialogToCloseOnceOnWindowsSevenAndEightOnly) {
    StartAs(GetParam().osName);
    // Shows that a later true comes from the format and not from a dialog the world started with.
    EXPECT_FALSE(closeDialog()) << "none before a format";
    ASSERT_TRUE(format("E:\\"));
    EXPECT_EQ(closeDialog(), GetParam().showsDialog);
    EXPECT_FALSE(closeDialog()) << "closed already";
}

// The last argument names the cases osvista, os10 and so on, so a failure shows which system it
// was.
INSTANTIATE_TEST_SUITE_P(Systems, EachSystem,
                         ::testing::Values(SystemCase{"7", true}, SystemCase{"8", true},
                                           SystemCase{"vista", false}, SystemCase{"xp", false},
                                           SystemCase{"10", false}, SystemCase{"linux", false}),
                         [](const auto& info) { return std::string("os") + info.param.osName; });

TEST_F(SystemDialogTest, OnlyAFinishedFormatRaisesItAndOnlyItsTitleClosesIt) {
    StartAs("7");
    EXPECT_FALSE(format("C:\\")) << "the system volume is refused";
    EXPECT_FALSE(format("E:\\", "HPFS")) << "an unknown file system is refused";
    // The third way to fail: a request that is otherwise accepted, made to fail once. The formats
    // further down succeed because the plan is used up by then.
    world().formatterPlan().failNext(1);
    EXPECT_FALSE(format("E:\\"));
    EXPECT_TRUE(world().systemDialogs().open().empty());

    // The second format runs while the first dialog is still open, to show that dialogs add up and
    // do not replace each other.
    ASSERT_TRUE(format("E:\\"));
    ASSERT_TRUE(format("E:\\", "FAT32"));
    const auto open = world().systemDialogs().open();
    ASSERT_EQ(open.size(), 2u) << "one per format";
    EXPECT_EQ(open[0].windowClass, "#32770");
    EXPECT_EQ(open[0].title, "Microsoft Windows");
    // "Windows" is part of the real title and still closes nothing, so a partial match is not
    // enough.
    EXPECT_FALSE(closeDialog("Windows"));
    // Each call closes one dialog: two were open, so two calls succeed and the third finds none.
    EXPECT_TRUE(closeDialog());
    EXPECT_TRUE(closeDialog());
    EXPECT_FALSE(closeDialog());
}

}  // namespace
