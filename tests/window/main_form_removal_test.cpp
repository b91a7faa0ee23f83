// Safe removal from the main window: the Safe Remove button over bridges
// that leave, that stay, or are gone already, the caption colours, the
// station busy while the removal runs, the refresh afterwards, and the
// removal at the end of a run.
#include <gtest/gtest.h>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <condition_variable>
#include <mutex>

#include "records/production_settings.h"
#include "records/run_locks.h"
#include "station/safe_removal.h"
#include "tests/window/window_station.h"

namespace window_test {
namespace {

using run_test::BridgeName;
using run_test::Bridges;

// The tests compare this text word for word, both with the recorded messages and with the text of
// the warning box.
constexpr const char* kNotAllRemoved = "Unable to remove all device!";

// An empty string is the uncoloured caption. The tests compare the whole style sheet, so any
// further styling of this button would break them.
std::string CaptionStyle(WindowStation& station) {
    return station.Control<QPushButton>("SafeRmBtn").styleSheet().toStdString();
}

// Bridges are numbered from 1, so count is also the highest number looked at, and a count of 0
// gives true.
bool AllGone(WindowStation& station, int count) {
    for (int n = 1; n <= count; ++n) {
        if (station.world().bridge(BridgeName(n)).present()) {
            return false;
        }
    }
    return true;
}

// Two of the twenty bridges leave reluctantly: bridge 4 refuses three requests and bridge 9 goes
// by eject only. The whole removal still costs a single retry wait, which is bridge 4's, as the
// other nineteen add none.
TEST(MainFormRemovalTest, EveryBridgeLeavesTheCaptionTurnsGreenAndThePictureIsTakenAfresh) {
    WindowStation station(Bridges(20, {{4, "RemoveVetoes=3\n"}, {9, "RemovedByEjectOnly=1\n"}}));
    ASSERT_TRUE(station.Start());
    station.Tick();
    ASSERT_EQ(CaptionStyle(station), "");
    const int refreshes = station.form().refreshCount();
    // Drops the sleeps recorded so far, so that the count below holds those of the removal alone.
    station.clock().clearSleeps();

    station.Click("SafeRmBtn");

    EXPECT_TRUE(AllGone(station, 20));
    EXPECT_EQ(station.clock().sleepCount(station::kRemovalRetryMs), 1u);
    EXPECT_EQ(station.form().refreshCount(), refreshes + 1);
    EXPECT_EQ(station.form().recognisedCount(), 0);
    EXPECT_EQ(CaptionStyle(station), "color: green;");
    EXPECT_FALSE(station.form().busy());
    EXPECT_EQ(station.Messages(), std::vector<std::string>{});
    // The list is read only after a tick. Its twenty rows stay, one for each port, but the
    // identity in column 2, such as "1F3C / 6A21 / SN-B01" for a bridge that is present, is now
    // empty.
    station.Tick();
    auto& list = station.Control<QTreeWidget>("ListView1");
    ASSERT_EQ(list.topLevelItemCount(), 20);
    EXPECT_EQ(list.topLevelItem(0)->text(2), "");
}

struct StayCase {
    const char* name;
    std::string keys;  // bridge 2's world keys
    bool unplugFirst;  // bridge 2 gone before the removal starts
    // Also stands for bridge 2 still being present at the end: one recognised port is then left
    // and the caption is not green.
    bool warned;
    // Retry waits of the whole removal; bridges 1 and 3 leave at the first attempt and add none.
    std::size_t waits;
};

// GoogleTest finds this overload by the type of its argument and prints the case's name in place
// of its raw bytes.
void PrintTo(const StayCase& c, std::ostream* out) {
    *out << c.name;
}

class MainFormRemovalStayTest : public ::testing::TestWithParam<StayCase> {};

// A bridge held for good stays and is warned about; one that went before its
// removal costs five waits and leaves no warning, as the refresh finds it gone.
TEST_P(MainFormRemovalStayTest, WarnsOnlyWhenADeviceRemains) {
    const StayCase& c = GetParam();
    WindowStation station(Bridges(3, {{2, c.keys}}));
    ASSERT_TRUE(station.Start());
    // No time passes between the unplug and the click, so the rescan that follows a removal after
    // 200 ms has not run and the window still counts bridge 2 among its ports.
    if (c.unplugFirst) {
        station.world().unplug(BridgeName(2));
    }
    station.clock().clearSleeps();

    station.Click("SafeRmBtn");

    EXPECT_EQ(station.clock().sleepCount(station::kRemovalRetryMs), c.waits);
    EXPECT_FALSE(station.world().bridge(BridgeName(1)).present());
    EXPECT_FALSE(station.world().bridge(BridgeName(3)).present());
    EXPECT_EQ(station.world().bridge(BridgeName(2)).present(), c.warned);
    EXPECT_EQ(station.form().recognisedCount(), c.warned ? 1 : 0);
    // With a bridge left over the caption goes back to uncoloured; neither the red of a running
    // removal nor the green of a complete one stays.
    EXPECT_EQ(CaptionStyle(station), c.warned ? "" : "color: green;");
    if (c.warned) {
        ASSERT_EQ(station.Messages(), std::vector<std::string>{kNotAllRemoved});
    } else {
        EXPECT_EQ(station.Messages(), std::vector<std::string>{});
    }
    EXPECT_FALSE(station.form().busy());
}

// Both cases use up the same five waits, so the number of waits cannot tell them apart; only the
// refresh afterwards decides about the warning.
INSTANTIATE_TEST_SUITE_P(Bridges, MainFormRemovalStayTest,
                         ::testing::Values(StayCase{"VetoesEveryTime", "RemoveVetoes=always\n",
                                                    false, true, 5},
                                           StayCase{"GoneBeforeItsRemoval", "", true, false, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainFormRemovalTest, TheWarningIsAnUnownedWarningBox) {
    WindowStation station(Bridges(1, {{1, "RemoveVetoes=always\n"}}));
    ASSERT_TRUE(station.Start());
    std::vector<platform::MessageRequest> boxes;
    // Takes the place of the usual answering of boxes, so that the whole request can be checked
    // and not its text alone.
    station.form().dialogs().setBoxPresenter([&](const platform::MessageRequest& request) {
        boxes.push_back(request);
        return platform::MessageAnswer::Ok;
    });
    station.Click("SafeRmBtn");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kNotAllRemoved);
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Warning);
    EXPECT_FALSE(boxes[0].hasOwner);
}

// A station without bridges has nothing to remove, so the click ends before the caption is touched
// and before any refresh.
TEST(MainFormRemovalTest, NoRecognisedPortDoesNothingNotEvenTheColour) {
    WindowStation station(run_test::Roots());
    ASSERT_TRUE(station.Start());
    const std::string before = CaptionStyle(station);
    const int refreshes = station.form().refreshCount();
    station.Click("SafeRmBtn");
    EXPECT_EQ(CaptionStyle(station), before);
    EXPECT_EQ(station.form().refreshCount(), refreshes);
    EXPECT_EQ(station.Messages(), std::vector<std::string>{});
}

// Holds the removal thread of the one bridge in its first wait until the
// window, handling events in the middle of the removal, has tried what the
// operator might: the window's own timer looks whether the thread is held.
struct MidRemovalProbe {
    // Create the probe after Start: it holds the first sleep that reaches the clock, whichever
    // code asks for it. The sleep hook runs on the thread that sleeps, the timer's slot on the
    // window's thread, and the two meet through lock, held and looked.
    explicit MidRemovalProbe(WindowStation& station) : station(station) {
        station.clock().onSleep([this](std::uint32_t) { HoldWhileTheWindowLooks(); });
        QObject::connect(&timer, &QTimer::timeout, [this] { LookWhenHeld(); });
        timer.start(1);
    }
    void HoldWhileTheWindowLooks() {
        std::unique_lock<std::mutex> hold(lock);
        // The exchange marks the thread as held and tells whether one was held before, so the
        // first sleep alone waits and later ones return at once.
        if (std::exchange(held, true)) {
            return;
        }
        // Waiting gives up the lock, which lets LookWhenHeld see held. The predicate covers
        // spurious wake-ups and a look that is already over.
        released.wait(hold, [this] { return looked; });
    }
    void LookWhenHeld() {
        {
            // The lock is given back before Look runs, because Look takes the same non-recursive
            // mutex at its end and would otherwise block itself.
            std::lock_guard<std::mutex> hold(lock);
            if (!held || looked) {
                return;
            }
        }
        Look();
    }
    // Reads the state first, then tries the buttons, and sets looked last, so the removal stays
    // held through every attempt.
    void Look() {
        busy = station.form().busy();
        startEnabled = station.Control<QPushButton>("ExecuteBtn").isEnabled();
        captionDuring = CaptionStyle(station);
        refreshesBefore = station.form().refreshCount();
        station.Click("RefreshBtn");
        station.Click("ExecuteBtn");
        // Direct calls reach the handlers even where a disabled button would swallow the click, so
        // the handlers themselves have to turn down a second run or removal.
        station.form().ExecuteBtnClick();
        station.form().SafeRmBtnClick();
        refreshesAfter = station.form().refreshCount();
        closeRefused = !station.form().close();
        std::lock_guard<std::mutex> hold(lock);
        looked = true;
        released.notify_all();
    }

    WindowStation& station;
    QTimer timer;
    std::mutex lock;
    std::condition_variable released;
    bool held = false;
    bool looked = false;
    bool busy = false;
    // Starts as true, the opposite of what the test expects, so a look that never happened cannot
    // pass for a disabled button.
    bool startEnabled = true;
    bool closeRefused = false;
    std::string captionDuring;
    int refreshesBefore = 0;
    int refreshesAfter = 0;
};

TEST(MainFormRemovalTest, TheStationIsBusyWhileTheRemovalRuns) {
    WindowStation station(Bridges(1, {{1, "RemoveVetoes=3\n"}}));
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
    MidRemovalProbe probe(station);

    station.Click("SafeRmBtn");

    // Comes first because the refresh counts are both 0 without a look and would compare equal.
    ASSERT_TRUE(probe.looked);
    EXPECT_TRUE(probe.busy);
    EXPECT_FALSE(probe.startEnabled);
    EXPECT_EQ(probe.captionDuring, "color: red;");
    EXPECT_EQ(probe.refreshesAfter, probe.refreshesBefore);
    EXPECT_TRUE(probe.closeRefused);
    // No outcome means that neither attempt at START began a run.
    EXPECT_FALSE(station.form().lastOutcome().has_value());
    // One removal: the bridge's plan was asked twice, not again by the
    // second click.
    EXPECT_EQ(station.world()
                  .bridge(BridgeName(1))
                  .removal()
                  .requests(sim::RemovalRequest::QueryAndRemove),
              2u);
    // This one message comes from the refused close; the other attempts are turned down silently.
    EXPECT_EQ(station.Messages(),
              std::vector<std::string>{
                  "The devices are being removed. Close the station when the removal has ended."});
    EXPECT_FALSE(station.form().busy());
    EXPECT_FALSE(station.world().bridge(BridgeName(1)).present());
    EXPECT_EQ(CaptionStyle(station), "color: green;");
}

TEST(MainFormRemovalTest, ARunThatAsksForItRemovesTheDevicesAtItsEnd) {
    WindowStation station(Bridges(2));
    ASSERT_TRUE(station.Start());
    // These are globals and not members of the station. The removal is never clicked here: the run
    // itself starts it.
    records::MPSafeRemove = 1;
    records::MPPassLabel = 0;

    station.Click("ExecuteBtn");

    ASSERT_TRUE(station.form().lastOutcome().has_value());
    EXPECT_TRUE(AllGone(station, 2));
    EXPECT_EQ(records::ActivePortCount, 0);
    EXPECT_EQ(CaptionStyle(station), "color: green;");
    EXPECT_FALSE(station.form().busy());
}

}  // namespace
}  // namespace window_test
