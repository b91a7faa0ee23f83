// The port tree's selection, the double click and the device-information
// window filled from the records and live reads of the simulated bridges.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>

#include "bridge/drive_identity.h"
#include "records/port_record.h"
#include "station/device_information.h"
#include "station/window/detail_form.h"
#include "station/window/pass_form.h"
#include "tests/window/window_station.h"
#include "tests/window/window_test_support.h"

namespace window_test {
namespace {

using run_test::Bridges;

class DeviceWindowTest : public ::testing::Test {
  protected:
    // A locked station (MPVersion set) starts outside RD mode; an unlocked
    // one is always in it.
    void Open(const std::string& world, bool locked = false) {
        station_.reset();  // one simulated world at a time
        station_ = std::make_unique<WindowStation>(
            world, locked ? SettingsEdit([](records::ProductionSettings& s) { s.MPVersion = 1; })
                          : SettingsEdit{});
        ASSERT_TRUE(station_->Start());
        // A ThreadSanitizer build leaves the window unshown: Qt paints a
        // shown one on threads of its own whose locks that build cannot see.
        if (station::window::testing::TakesPictures()) {
            station_->form().show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&station_->form()));
        }
        station_->Tick();  // the port list's rows
    }
    WindowStation& station() { return *station_; }
    QTreeWidget& Tree() { return station().Control<QTreeWidget>("TreeView1"); }
    QTreeWidget& List() { return station().Control<QTreeWidget>("ListView1"); }
    station::window::TDetailForm& Details() { return station().form().detailForm(); }
    std::string Field(const char* edit) {
        return station::window::Control<QLineEdit>(Details(), edit).text().toStdString();
    }
    void SetRdMode(bool on) { station().Control<QCheckBox>("RDCheck").setChecked(on); }
    // The first column's cell: a click there scrolls the wide list nowhere.
    QPoint RowCentre(QTreeWidget& view, int row) {
        return view.visualRect(view.model()->index(row, 0)).center();
    }
    void ClickPort(int port) {
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, RowCentre(Tree(), port - 1));
    }
    void DoubleClick(QTreeWidget& view, int row) {
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, RowCentre(view, row));
    }
    // Port `port`'s window, opened as the operator does it, then closed
    // again so the next double click fills it anew.
    void ShowPort(int port) {
        Details().hide();
        SetRdMode(true);
        ClickPort(port);
        DoubleClick(Tree(), port - 1);
        ASSERT_TRUE(Details().isVisible());
    }

  private:
    std::unique_ptr<WindowStation> station_;
};

TEST_F(DeviceWindowTest, TheTreeClickSelectsItsPortAndAnEmptyClickKeepsIt) {
    Open(Bridges(3));
    EXPECT_EQ(records::SelectedPort, 0);
    ClickPort(3);
    EXPECT_EQ(records::SelectedPort, 3);
    Tree().clearSelection();
    station().form().TreeView1Click();
    EXPECT_EQ(records::SelectedPort, 3);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, RowCentre(List(), 0));
    EXPECT_EQ(records::SelectedPort, 3);  // the list does not select
}

TEST_F(DeviceWindowTest, WithNoPortSelectedRdModeAsksForOneAndOtherwiseNothingHappens) {
    Open(Bridges(2), true);
    ASSERT_FALSE(station().Control<QCheckBox>("RDCheck").isChecked());
    DoubleClick(List(), 0);
    station().Click("DblClickBtn");
    EXPECT_EQ(station().Messages(), std::vector<std::string>{});
    EXPECT_FALSE(Details().isVisible());

    Open(Bridges(2));
    ASSERT_TRUE(station().Control<QCheckBox>("RDCheck").isChecked());
    // A click on the row first, as the test's synthetic double click pairs
    // with an earlier click.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, RowCentre(List(), 0));
    DoubleClick(List(), 0);
    EXPECT_EQ(station().Messages(),
              std::vector<std::string>{std::string(station::kSelectPortFirstText)});
    EXPECT_FALSE(Details().isVisible());
}

TEST_F(DeviceWindowTest, WithoutBridgesTheDoubleClickDoesNothing) {
    Open(run_test::Roots());
    SetRdMode(true);
    DoubleClick(Tree(), 0);
    station().Click("DblClickBtn");
    EXPECT_EQ(station().Messages(), std::vector<std::string>{});
    EXPECT_FALSE(Details().isVisible());
}

TEST_F(DeviceWindowTest, OutsideRdModeTheDoubleClickStillTakesTheDriveLetterAfresh) {
    Open(Bridges(2, {{2, "MasterVolumes=E\n"}}), true);
    records::PortRecords.Update(1, [](records::PortRecord& port) { port.driveLetter = 0; });
    ClickPort(2);
    DoubleClick(Tree(), 1);
    EXPECT_EQ(records::PortRecords.Snapshot(1)->driveLetter, 'E');
    EXPECT_FALSE(Details().isVisible());
    EXPECT_EQ(station().Messages(), std::vector<std::string>{});
}

TEST_F(DeviceWindowTest, TheListsDoubleClickShowsTheTreesPort) {
    Open(Bridges(3, {{2, "MasterVolumes=F\n"}}));
    SetRdMode(true);
    ClickPort(2);
    // A click on the row first, as the test's synthetic double click pairs
    // its first press with the tree's click otherwise.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, RowCentre(List(), 0));
    EXPECT_EQ(records::SelectedPort, 2);
    DoubleClick(List(), 0);
    ASSERT_TRUE(Details().isVisible());
    EXPECT_EQ(Field("String3Edit"), "SN-b02");
    EXPECT_EQ(Field("DiskLetterEdit"), "F");
}

TEST_F(DeviceWindowTest, FillsEveryFieldFromTheRecordAndTheBridge) {
    Open(Bridges(1, {{1,
                      "MasterVolumes=G\nMasterFirmware=3.2A\nInquiryProduct=QZ Box\n"
                      "FlashMaker=WINBOND\n"}}));
    ShowPort(1);
    const auto record = *records::PortRecords.Snapshot(0);
    EXPECT_EQ(Field("VendorIDEdit"), "0x1F3C");
    EXPECT_EQ(Field("ProductIDEdit"), "0x6A21");
    EXPECT_EQ(Field("ChipIDEdit"), "QZ60416");
    EXPECT_EQ(Field("StringAEdit"), records::FieldText(record.manufacturer));
    EXPECT_EQ(Field("StringBEdit"), records::FieldText(record.product));
    EXPECT_EQ(Field("String3Edit"), "SN-b01");
    EXPECT_EQ(Field("FwVerEdit"), records::FieldText(record.firmwareVersion));
    EXPECT_EQ(Field("SFlashTypeEdit"), "WINBOND");
    EXPECT_EQ(Field("ModNumEdit"), "QZ QZ Box");
    EXPECT_EQ(Field("DiskLetterEdit"), "G");
    EXPECT_EQ(Field("HDCapEdit"), std::to_string(record.capacityMB) + " MB");
    EXPECT_EQ(Field("HDDFWRevEdit"), "3.2A");
    EXPECT_EQ(Field("DeviceTypeEdit"), "USB");
    EXPECT_TRUE(station::window::Control<QLineEdit>(Details(), "HDDFWRevEdit").isEnabled());
}

struct ChipCase {
    const char* name;
    const char* bridge;  // world keys of bridge 1
    bool failChipInfo;
    const char* chipId;
};

const ChipCase kChipCases[] = {
    {"Qzt939ByteEightOne", "ChipType=20\nChipInfo=00 00 00 00 00 00 00 00 01\n", false,
     "QZR937/938 Series"},
    {"Qzt939OtherByteEight", "ChipType=20\nChipInfo=00 00 00 00 00 00 00 00 02\n", false,
     "QZR936 Series"},
    {"Qzt939Unread", "ChipType=20\n", true, "QZR938/937/936 Series"},
    {"Qzt857", "ChipType=13\n", false, "QZR857/845 Series"},
    {"Qzt845", "ChipType=19\n", false, "QZR845B Series"},
    {"Qzt628", "ChipType=9\n", false, "QZ60628"},
};

TEST_F(DeviceWindowTest, NamesTheChipFamily) {
    for (const ChipCase& c : kChipCases) {
        SCOPED_TRACE(c.name);
        Open(Bridges(1, {{1, c.bridge}}));
        if (c.failChipInfo) {  // FF 04 A0: the chip information block
            station().world().bridge("b01").faults().add(
                sim::FaultRule::On(0xFF).withByte(2, 0xA0).always().checkCondition());
        }
        ShowPort(1);
        EXPECT_EQ(Field("ChipIDEdit"), c.chipId);
    }
}

// Chip types 8 and 17: the reads of the disk name and the drive firmware
// revision, and no flash command.
TEST_F(DeviceWindowTest, ChipsWithoutANamedFlashShowUnknownWithoutACommand) {
    for (const char* chip : {"ChipType=8\n", "ChipType=17\n"}) {
        SCOPED_TRACE(chip);
        Open(Bridges(1, {{1, chip}}));
        auto& bridge = station().world().bridge("b01");
        const auto record = *records::PortRecords.Snapshot(0);
        const std::size_t before = bridge.commandLog().size();
        ShowPort(1);
        const std::size_t shown = bridge.commandLog().size();
        EXPECT_EQ(Field("SFlashTypeEdit"), "Unknown");
        (void)bridge::ReadInquiryName(record.devicePath);
        (void)bridge::ReadDriveFirmwareRevision(record.devicePath,
                                                bridge::UsesSatIdentify(record.chipType));
        const auto log = bridge.commandLog();
        ASSERT_EQ(log.size() - shown, shown - before);
        for (std::size_t i = 0; i < shown - before; ++i) {
            EXPECT_EQ(log[before + i].cdbBytes(), log[shown + i].cdbBytes()) << i;
        }
    }
}

TEST_F(DeviceWindowTest, AFailedReadKeepsThePreviousText) {
    Open(Bridges(2, {{2, "MasterFirmware=9.9\nInquiryProduct=Other\n"}}));
    ShowPort(1);
    const std::string diskName = Field("ModNumEdit");
    const std::string driveFirmware = Field("HDDFWRevEdit");
    ASSERT_FALSE(diskName.empty());
    ASSERT_FALSE(driveFirmware.empty());
    auto& second = station().world().bridge("b02");
    second.faults().add(sim::FaultRule::On(0x12).always().checkCondition());  // INQUIRY
    second.faults().add(sim::FaultRule::On(0xDF).always().checkCondition());  // task file

    ShowPort(2);
    EXPECT_EQ(Field("ModNumEdit"), diskName);
    EXPECT_EQ(Field("HDDFWRevEdit"), driveFirmware);
    EXPECT_EQ(Field("String3Edit"), "SN-b02");  // the record's texts follow the port
    EXPECT_EQ(station().Messages(), std::vector<std::string>{});
}

TEST_F(DeviceWindowTest, TheDriveFirmwareEditIsDisabledWhileANewestChipIsPresent) {
    Open(Bridges(2, {{2, "ChipType=21\n"}}));
    ShowPort(1);
    EXPECT_FALSE(station::window::Control<QLineEdit>(Details(), "HDDFWRevEdit").isEnabled());
}

// Two pictures side by side, for a person to look at.
QImage Beside(const QImage& left, const QImage& right) {
    QImage both(left.width() + right.width() + 8, std::max(left.height(), right.height()),
                QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::darkGray);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 8, 0, right);
    return both;
}

TEST_F(DeviceWindowTest, ScreenshotsOfTheFilledWindowAndTheResultBesideTheMainWindow) {
    if (!station::window::testing::TakesPictures()) {
        GTEST_SKIP() << "no pictures in this build";
    }
    Open(Bridges(4, {{3, "MasterVolumes=E\n"}}));
    ShowPort(3);
    using station::window::testing::Picture;
    const QImage main = Picture(station().form());
    EXPECT_TRUE(station::window::testing::SaveScreenshot(Beside(main, Picture(Details())),
                                                         "device-information"));
    auto& result = station().form().passForm();
    result.allPassed = 0;
    result.ShowResult();
    EXPECT_TRUE(
        station::window::testing::SaveScreenshot(Beside(main, Picture(result)), "result-fail"));
}

}  // namespace
}  // namespace window_test
