// The wait strip of a run: frames on the window's own timer, a stop that
// is immediate, and a window that may go while the strip moves.
#include <gtest/gtest.h>
#include <QFrame>
#include <QImage>
#include <QTest>

#include "station/window/main_form_layout.h"
#include "station/window/wait_animation.h"
#include "tests/window/window_station.h"
#include "tests/window/window_test_support.h"

namespace window_test {
namespace {

using station::window::kWaitStripPeriod;
using station::window::NextWaitStripOffset;
using station::window::WaitAnimation;

TEST(WaitAnimationTest, TheOffsetRunsThroughTheStripPeriodAndStartsAgain) {
    int offset = -kWaitStripPeriod;
    std::vector<int> seen;
    for (int frame = 0; frame < 2 * 121; ++frame) {
        seen.push_back(offset);
        offset = NextWaitStripOffset(offset);
        ASSERT_GE(offset, -kWaitStripPeriod);
        ASSERT_LE(offset, 0);
    }
    EXPECT_EQ(seen[1], -238);
    EXPECT_EQ(seen[120], 0);
    EXPECT_EQ(seen[121], -kWaitStripPeriod);  // 121 offsets, then again
}

// A ThreadSanitizer build leaves the window unshown: Qt paints a shown
// one on threads of its own whose locks that build cannot see.
void ShowWindow(QWidget& window) {
    if (station::window::testing::TakesPictures()) {
        window.show();
    }
}

// Ticks of the animation's own timer, waited for as a condition.
bool WaitForFrames(const WaitAnimation& animation, int frames) {
    const int from = animation.offset();
    return QTest::qWaitFor([&] { return animation.offset() >= from + 2 * frames; }, 5000);
}

TEST(WaitAnimationTest, StartShowsThePanelAndTheTimerMovesTheStrip) {
    WindowStation station(run_test::Bridges(1));
    ASSERT_TRUE(station.Start());
    ShowWindow(station.form());
    auto& panel = station.Control<QFrame>("WaitPanel");
    auto& animation = station.form().waitAnimation();
    ASSERT_TRUE(panel.isHidden());

    station.form().StartWaitAnimation();
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(animation.offset(), -kWaitStripPeriod);
    auto& paintBox = station.Control<QWidget>("PaintBox1");
    const bool pictures = station::window::testing::TakesPictures();
    const QImage first = pictures ? station::window::testing::Picture(paintBox) : QImage();
    ASSERT_TRUE(WaitForFrames(animation, 3));
    if (pictures) {  // the frames reach the drawing area
        EXPECT_NE(first, station::window::testing::Picture(paintBox));
    }

    station.form().StopWaitAnimation();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_FALSE(animation.running());
    const int stoppedAt = animation.offset();
    station.Tick();
    EXPECT_EQ(animation.offset(), stoppedAt);
}

// The next run's start right after the last run's stop: nothing of the
// stop is left to hide the new panel later.
TEST(WaitAnimationTest, AStopFollowedAtOnceByAStartKeepsThePanelShownAndMoving) {
    WindowStation station(run_test::Bridges(1));
    ASSERT_TRUE(station.Start());
    ShowWindow(station.form());
    auto& panel = station.Control<QFrame>("WaitPanel");
    auto& animation = station.form().waitAnimation();
    station.form().StartWaitAnimation();
    ASSERT_TRUE(WaitForFrames(animation, 2));

    station.form().StopWaitAnimation();
    station.form().StartWaitAnimation();
    EXPECT_EQ(animation.offset(), -kWaitStripPeriod);
    ASSERT_TRUE(WaitForFrames(animation, 5));
    EXPECT_FALSE(panel.isHidden());
    EXPECT_TRUE(animation.running());
}

TEST(WaitAnimationTest, ClosingOrDestroyingTheWindowWhileTheStripMovesIsSafe) {
    {
        WindowStation station(run_test::Bridges(1));
        ASSERT_TRUE(station.Start());
        ShowWindow(station.form());
        station.form().StartWaitAnimation();
        ASSERT_TRUE(WaitForFrames(station.form().waitAnimation(), 2));
        EXPECT_TRUE(station.form().close());
        EXPECT_FALSE(station.form().waitAnimation().running());
        station.Tick();
    }
    {
        WindowStation station(run_test::Bridges(1));
        ASSERT_TRUE(station.Start());
        ShowWindow(station.form());
        station.form().StartWaitAnimation();
        ASSERT_TRUE(WaitForFrames(station.form().waitAnimation(), 2));
    }  // gone with the timer running: no tick may reach it after
    QTest::qWait(30);
}

TEST(WaitAnimationTest, ARunShowsTheStripAndHidesItAtItsEnd) {
    WindowStation station(run_test::Bridges(2));
    ASSERT_TRUE(station.Start());
    records::MPPassLabel = -1;
    ShowWindow(station.form());
    bool shownDuringRun = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (station.form().busy() && station.form().waitAnimation().running()) {
            shownDuringRun = !station.Control<QFrame>("WaitPanel").isHidden();
        }
    });
    look.start(1);
    station.Click("ExecuteBtn");
    ASSERT_EQ(station.form().lastOutcome(), station::RunOutcome::Finished);
    EXPECT_TRUE(shownDuringRun);
    EXPECT_TRUE(station.Control<QFrame>("WaitPanel").isHidden());
    EXPECT_FALSE(station.form().waitAnimation().running());
}

}  // namespace
}  // namespace window_test
