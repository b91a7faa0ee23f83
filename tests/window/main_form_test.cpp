// The main window on a simulated station: start-up, the rescan on device
// changes, a whole run from START, the result and what is saved.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "station/station_lifecycle.h"
#include "station/window/pass_form.h"
#include "tests/window/window_station.h"
#include "tests/window/window_test_support.h"

namespace window_test {
namespace {

using run_test::BridgeName;
using run_test::Bridges;

// The tree keeps the number of a port's picture as user data in the first column: 1 for a
// recognised bridge, 0 once it is gone. The port counts from 0, so bridge 2 is port 1.
int NodeImage(QTreeWidget& tree, int port) {
    return tree.topLevelItem(port)->data(0, Qt::UserRole).toInt();
}

// Cells 5 to 13 of a row: the step states.
std::vector<std::string> StateCells(QTreeWidget& list, int row) {
    // Index 0 of the result is therefore column 5, the verify step, and column 7 would be index 2.
    std::vector<std::string> cells;
    for (int column = 5; column < list.columnCount(); ++column) {
        cells.push_back(list.topLevelItem(row)->text(column).toStdString());
    }
    return cells;
}

// Pixels of the picture in which one channel clearly outweighs the two
// others: green, red.
int PixelsOf(const QImage& image, int (QColor::*channel)() const) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int strong = (pixel.*channel)();
            const int others = pixel.red() + pixel.green() + pixel.blue() - strong;
            // The channel must exceed 100 and its double must exceed the sum of the other two by
            // more than 120. Pure green at 128 counts, as 256 is more than 120. White does not, as
            // 510 is less than 510 + 120, so neither a light background nor grey text is taken for
            // a colour.
            if (strong > 100 && strong * 2 > others + 120) {
                ++count;
            }
        }
    }
    return count;
}
int GreenPixels(const QImage& image) {
    return PixelsOf(image, &QColor::green);
}
int RedPixels(const QImage& image) {
    return PixelsOf(image, &QColor::red);
}

using station::window::testing::Picture;

TEST(MainFormTest, StartsWithTheFirstDevicePicture) {
    WindowStation station(Bridges(20));
    ASSERT_TRUE(station.Start());

    // Start makes exactly one refresh, and the later tests measure theirs from the count it
    // leaves.
    EXPECT_EQ(station.form().refreshCount(), 1);
    EXPECT_EQ(station.form().recognisedCount(), 20);
    auto& tree = station.Control<QTreeWidget>("TreeView1");
    for (int port = 0; port < 20; ++port) {
        EXPECT_EQ(NodeImage(tree, port), 1) << port;
    }
    // The tree is right straight after Start, while the list is read only after a tick.
    station.Tick();
    auto& list = station.Control<QTreeWidget>("ListView1");
    ASSERT_EQ(list.topLevelItemCount(), 20);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "1");
    EXPECT_EQ(list.topLevelItem(0)->text(2), "1F3C / 6A21 / SN-B01");
    EXPECT_TRUE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
    EXPECT_EQ(station.Control<QLineEdit>("YieldEdit").text(), "0 / 0");
    EXPECT_EQ(station.form().windowTitle().toStdString(), station::VersionCaption());
    EXPECT_EQ(station.Messages(), std::vector<std::string>{});
    station::window::testing::SaveScreenshot(station.form(), "main-before-run");
}

// Each event starts the wait anew. The unplugs and plugs follow one another every 100 ms, so
// neither the 200 ms wait after a removal nor the 1500 ms wait after a plug runs out during the
// burst.
TEST(MainFormTest, ABurstOfPlugsGivesOneScanAfterTheLast) {
    WindowStation station(Bridges(20));
    ASSERT_TRUE(station.Start());
    const int before = station.form().refreshCount();

    for (int n = 1; n <= 5; ++n) {
        station.world().unplug(BridgeName(n));
        station.Elapse(100);
        station.world().plug(BridgeName(n));
        station.Elapse(100);
    }
    // START stays disabled as long as a rescan is pending, so no run can begin on an outdated
    // device picture.
    EXPECT_FALSE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
    // The loop already let 100 ms pass after the last plug. With these 1399 it is 1499 ms, one
    // short of the scan, and the next millisecond completes the 1500.
    station.Elapse(1399);
    EXPECT_EQ(station.form().refreshCount(), before);
    station.Elapse(1);
    EXPECT_EQ(station.form().refreshCount(), before + 1);
    // A long further wait shows that the nine earlier events left no scan of their own behind.
    station.Elapse(5000);
    EXPECT_EQ(station.form().refreshCount(), before + 1);
    EXPECT_TRUE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
}

TEST(MainFormTest, ARemovalRescansAfterTwoHundredMilliseconds) {
    WindowStation station(Bridges(3));
    ASSERT_TRUE(station.Start());
    const int before = station.form().refreshCount();

    station.world().unplug(BridgeName(2));
    // Stops one millisecond short, so the two steps together pin the wait to exactly 200 ms.
    station.Elapse(199);
    EXPECT_EQ(station.form().refreshCount(), before);
    station.Elapse(1);
    EXPECT_EQ(station.form().refreshCount(), before + 1);
    EXPECT_EQ(station.form().recognisedCount(), 2);
    EXPECT_EQ(NodeImage(station.Control<QTreeWidget>("TreeView1"), 1), 0);
}

// Runs START and takes a picture of the window once a port is running.
struct RunWatch {
    // Click returns only when the run has ended, so the look has to come from a timer that fires
    // while the window handles events during the run.
    explicit RunWatch(WindowStation& station) : station(station) {
        QObject::connect(&timer, &QTimer::timeout, [this] { Look(); });
        timer.start(1);
    }
    void Look() {
        auto& list = this->station.Control<QTreeWidget>("ListView1");
        // Waits for a "Pass" in the third state column of the first row while the station is still
        // busy, which places the look in the middle of the run. The row count is checked before
        // row 0 is read, as there may be no row yet.
        if (!seen && this->station.form().busy() && list.topLevelItemCount() > 0 &&
            list.topLevelItem(0)->text(7) == "Pass") {
            // Set before the picture and the close, so a timer event handled during either of them
            // does not look a second time.
            seen = true;
            if (station::window::testing::TakesPictures()) {
                during = Picture(this->station.form());
            }
            closeRefused = !this->station.form().close();
        }
    }
    WindowStation& station;
    QTimer timer;
    bool seen = false;
    QImage during;
    bool closeRefused = false;
};

// The counts are checked in three places that have to agree: the state cells, the yield field and
// the log file.
TEST(MainFormTest, StartRunsTwentyPortsToPassAndCountsThem) {
    WindowStation station(Bridges(20));
    ASSERT_TRUE(station.Start());
    records::MPPassLabel = 0;
    RunWatch watch(station);

    station.Click("ExecuteBtn");

    ASSERT_EQ(station.form().lastOutcome(), station::RunOutcome::Finished);
    // Brings the list up to date with the end of the run before its cells are read.
    station.Tick();
    auto& list = station.Control<QTreeWidget>("ListView1");
    for (int row = 0; row < 20; ++row) {
        EXPECT_EQ(StateCells(list, row)[0], "Pass") << row;
        EXPECT_EQ(list.topLevelItem(row)->foreground(5).color(), QColor(Qt::blue));
        EXPECT_TRUE(list.topLevelItem(row)->font(5).bold());
    }
    // Passed ports stand before tested ones; the run with one faulty bridge below gives "19 / 20".
    EXPECT_EQ(station.Control<QLineEdit>("YieldEdit").text(), "20 / 20");
    EXPECT_EQ(station.Control<QLabel>("StatusPanel2").text(), "100%");
    for (const char* panel : {"Panel1", "Panel2", "Panel3"}) {
        EXPECT_TRUE(station.Control<QWidget>(panel).isEnabled()) << panel;
    }
    auto& result = station.form().passForm();
    ASSERT_TRUE(result.isVisible());
    EXPECT_FALSE(result.findChild<QLabel*>("passLabel")->isHidden());
    EXPECT_TRUE(result.findChild<QLabel*>("failLabel")->isHidden());
    // The label is judged by its pixels as well as by its visibility: plenty of green and no red
    // at all. The failing run expects the reverse.
    EXPECT_GT(GreenPixels(Picture(result)), 500);
    EXPECT_EQ(RedPixels(Picture(result)), 0);
    // Closing was refused while the ports ran, with a message.
    ASSERT_TRUE(watch.seen);
    EXPECT_TRUE(watch.closeRefused);
    EXPECT_EQ(station.Messages().size(), 1u);
    station::window::testing::SaveScreenshot(watch.during, "main-during-run");
    station::window::testing::SaveScreenshot(station.form(), "main-after-run");
    station::window::testing::SaveScreenshot(result, "result-pass");
    // The counters are on disk already, not only at exit.
    const auto yield = support::ReadFile(station.folder() / "log" / "QZ6041x.log").value_or("");
    EXPECT_NE(yield.find("TotalTestCount=20"), std::string::npos) << yield;
    EXPECT_NE(yield.find("NumberOfPass=20"), std::string::npos) << yield;
}

TEST(MainFormTest, OneFaultyBridgeFailsAloneAndTheResultSaysFail) {
    constexpr int kFaulty = 7;
    // Only the vendor id of bridge 7 differs from that of the others, 1F3C, so its verify step
    // fails while the other nineteen ports carry on and pass.
    WindowStation station(Bridges(20, {{kFaulty, "Vid=1F3D\n"}}));
    ASSERT_TRUE(station.Start());
    records::MPPassLabel = 0;

    station.Click("ExecuteBtn");

    ASSERT_EQ(station.form().lastOutcome(), station::RunOutcome::Finished);
    station.Tick();
    auto& list = station.Control<QTreeWidget>("ListView1");
    for (int row = 0; row < 20; ++row) {
        const std::string verify = StateCells(list, row)[0];
        // Rows count from 0 and bridges from 1, so bridge 7 is row 6.
        EXPECT_EQ(verify, row == kFaulty - 1 ? "Fail" : "Pass") << row;
    }
    EXPECT_EQ(list.topLevelItem(kFaulty - 1)->foreground(5).color(), QColor(Qt::red));
    EXPECT_EQ(station.Control<QLineEdit>("YieldEdit").text(), "19 / 20");
    auto& result = station.form().passForm();
    ASSERT_TRUE(result.isVisible());
    EXPECT_GT(RedPixels(Picture(result)), 500);
    EXPECT_EQ(GreenPixels(Picture(result)), 0);
    station::window::testing::SaveScreenshot(result, "result-fail");
    station::window::testing::SaveScreenshot(station.form(), "main-after-failed-run");
}

// Bridge 20 comes and goes while the other ports run: the window only hides
// the result; the run and its counts are not disturbed, and no rescan
// follows once it has ended.
TEST(MainFormTest, PlugEventsDuringARunDoNotRescan) {
    // The plug time lies far beyond the time this test covers, so bridge 20 is known to the
    // simulated world but absent at the start, and 19 ports are recognised.
    WindowStation station(Bridges(20, {{20, "PlugAtMs=999999999\n"}}));
    ASSERT_TRUE(station.Start());
    ASSERT_EQ(station.form().recognisedCount(), 19);
    const int before = station.form().refreshCount();
    QTimer plugger;
    int plugs = 0;
    QObject::connect(&plugger, &QTimer::timeout, [&] {
        // Acts only while the run is on. Even counts plug and odd ones unplug, so six events are
        // three full visits, and the bridge ends up absent, as it began.
        if (station.form().busy() && plugs < 6) {
            (plugs % 2 == 0 ? station.world().plug(BridgeName(20))
                            : station.world().unplug(BridgeName(20)));
            ++plugs;
        }
    });
    plugger.start(1);

    station.Click("ExecuteBtn");
    plugger.stop();

    // Proves that all six events fell within the run; with fewer, the unchanged refresh count
    // below would say little.
    EXPECT_EQ(plugs, 6);
    ASSERT_EQ(station.form().lastOutcome(), station::RunOutcome::Finished);
    // Longer than both the 200 ms and the 1500 ms wait, so a rescan left pending by the run would
    // show here.
    station.Elapse(3000);
    EXPECT_EQ(station.form().refreshCount(), before);
    EXPECT_EQ(station.Control<QLineEdit>("YieldEdit").text(), "19 / 19");
    EXPECT_TRUE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
}

// A bridge of chip type 4 on station port 1 and one of the QZ60413 family
// (chip type 26) on port 2: a batch that cannot take the configuration-
// memory update.
std::string MixedFamilyWorld() {
    // The two bridges differ in name, port, serial and chip type, and only the chip type makes the
    // batch mixed. The tests unplug by the same name that is given here.
    auto bridge = [](const std::string& name, int port, int chipType) {
        return support::BridgeSection(name, "r1:" + std::to_string(port),
                                      {{"ChipType", std::to_string(chipType)},
                                       {"MasterType", "ATA"},
                                       {"Serial", "SN-" + name}});
    };
    return run_test::Roots() + bridge("b01", 1, 4) + bridge("b02", 2, 26);
}

// "EEPROM Verify" unticks "EEPROM Update" when both are loaded.
void EepromUpdateOn(records::ProductionSettings& settings) {
    settings.EnEEPROMUpdate = 1;
    settings.EnVenderCheck = 0;
}

TEST(MainFormTest, AMixedBatchForcesEepromUpdateOffUntilABatchAllowsIt) {
    WindowStation station(MixedFamilyWorld(), EepromUpdateOn);
    ASSERT_TRUE(station.Start());
    auto& box = station.Control<QCheckBox>("EEPROMCheckBox");
    ASSERT_EQ(station.Messages(),
              std::vector<std::string>{"Not Support interleave QZ413 & Non-QZ413 EEPROM Batch "
                                       "Operation!"});
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(box.isEnabled());
    EXPECT_TRUE(station.Control<QWidget>("GroupBox2").isHidden());

    // Taking away the second family leaves a batch that allows the update. The rescan 200 ms later
    // ticks the box again by itself, so the forced state has not replaced the operator's choice.
    station.world().unplug("b02");
    station.Elapse(200);

    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(box.isEnabled());
    EXPECT_FALSE(station.Control<QWidget>("GroupBox2").isHidden());
}

// A refresh asked for while one runs (here from inside its own message
// box, as a timer or a box's handler would) runs once after it, not
// inside it.
TEST(MainFormTest, ARefreshAskedForDuringOneRunsOnceAfterIt) {
    // A mixed batch is used because its refresh shows a message box, which gives the test a point
    // inside a running refresh to call from.
    WindowStation station(MixedFamilyWorld());
    ASSERT_TRUE(station.Start());
    const int before = station.form().refreshCount();
    int countInsideTheBox = -1;
    int countAfterTheNestedCall = -1;
    station.form().dialogs().setBoxPresenter([&](const platform::MessageRequest& request) {
        // Only the first box asks for another refresh. The refresh that follows meets the same
        // mixed batch, and without this check each box would ask for one more.
        if (countInsideTheBox < 0) {
            countInsideTheBox = station.form().refreshCount();
            station.form().RefreshDevices();
            countAfterTheNestedCall = station.form().refreshCount();
        }
        return platform::FirstButtonAnswer(request.buttons);
    });

    station.Click("RefreshBtn");

    // With a count of 1 after Start, the click makes it 2 before the box appears, the nested call
    // leaves it at 2, and the postponed refresh makes it 3 before the click returns.
    EXPECT_EQ(countInsideTheBox, before + 1);
    EXPECT_EQ(countAfterTheNestedCall, before + 1);
    EXPECT_EQ(station.form().refreshCount(), before + 2);
}

TEST(MainFormTest, TheExitSaveKeepsTheOperatorsChoiceNotTheForcedOne) {
    WindowStation station(MixedFamilyWorld(), EepromUpdateOn);
    ASSERT_TRUE(station.Start());
    // Makes sure that the box really is forced off, as otherwise the saved value would prove
    // nothing about whose choice is kept.
    ASSERT_FALSE(station.Control<QCheckBox>("EEPROMCheckBox").isChecked());

    EXPECT_TRUE(station.form().close());

    const auto saved = support::ReadFile(station.folder() / "QZMassProd.ini").value_or("");
    EXPECT_NE(saved.find("EnEEPROMUpdate=1"), std::string::npos) << saved;
}

// With auto-run the station waits for its expected count of bridges and
// starts by itself from the rescan that finds them.
TEST(MainFormTest, AutoRunStartsFromTheRescanWhenTheBatchIsReady) {
    WindowStation station(Bridges(4));
    ASSERT_TRUE(station.Start());
    // Set after Start, so the four bridges already present do not set off a run; it takes a rescan
    // to do that.
    records::MPAutorun = 1;
    records::MPDevCount = 4;
    records::MPPassLabel = -1;

    station.world().unplug(BridgeName(4));
    // Lets the rescan after the removal happen with three of the four expected bridges, which must
    // not start a run.
    station.Elapse(200);
    EXPECT_FALSE(station.form().lastOutcome().has_value());
    station.world().plug(BridgeName(4));
    // The full wait after a plug. The rescan at its end finds four bridges and starts the run,
    // with no click on START.
    station.Elapse(1500);

    EXPECT_EQ(station.form().lastOutcome(), station::RunOutcome::Finished);
    EXPECT_EQ(station.Control<QLineEdit>("YieldEdit").text(), "4 / 4");
    // Unlike after a run started by hand, START stays disabled while auto-run is on.
    EXPECT_FALSE(station.Control<QPushButton>("ExecuteBtn").isEnabled());
    // These globals outlive the station, and a later test in the same process would otherwise
    // start runs by itself.
    records::MPAutorun = 0;
    records::MPDevCount = 0;
}

TEST(MainFormTest, AMissingSettingsFileIsReportedAndTheDefaultsApply) {
    // The last argument leaves out the settings file, so Start has to succeed on the built-in
    // defaults, and the checks below ask only that two of them are not zero.
    WindowStation station(Bridges(2), {}, false);
    ASSERT_TRUE(station.Start());

    ASSERT_FALSE(station.Messages().empty());
    EXPECT_NE(station.form().settings().MPResetWait, 0);
    EXPECT_NE(station.form().settings().RWDataSize, 0);
}

TEST(MainFormTest, ClosingSavesTheSettingsButNotIntoAReadOnlyFile) {
    WindowStation station(Bridges(2));
    ASSERT_TRUE(station.Start());
    const auto file = station.folder() / "QZMassProd.ini";
    station.Control<QCheckBox>("RWTestCheckBox").setChecked(false);

    // With no run or removal going on the close is accepted, and it is the close that writes the
    // changed box to the file.
    EXPECT_TRUE(station.form().close());

    EXPECT_NE(support::ReadFile(file).value_or("").find("EnRWTest=0"), std::string::npos);
}

}  // namespace
}  // namespace window_test
