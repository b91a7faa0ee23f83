// The three windows as built: every named control with its kind, caption
// and first state, inside the client area and readable (no overlaps, no
// cut captions), the port views, the status bar and the two small windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "station/window/control_table.h"
#include "station/window/detail_form.h"
#include "station/window/main_form_layout.h"
#include "station/window/pass_form.h"
#include "tests/window/window_test_support.h"

namespace station::window {
namespace {

using testing::SaveScreenshot;

// Builds the main form's controls on a plain QWidget, without the window class and its handlers,
// so the tests see the layout alone. The test framework makes a new fixture for each test, so one
// may hide, move or retext controls without touching the next.
class MainLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A bare widget has no designed size, so it is given the one that the client-area test
        // measures against.
        form_.resize(kMainFormWidth, kMainFormHeight);
        BuildMainFormLayout(form_);
    }

    template <typename T = QWidget>
    T* Find(const char* name) {
        // The search goes through the whole tree below the form, so a control inside a group is
        // found by name alone. The result is null when the name is absent or the widget is not a
        // T.
        return form_.findChild<T*>(QString::fromLatin1(name));
    }

    QWidget form_;
};

// What a person reads on the control: button and box texts, label texts,
// group titles, a combo box's items ("a|b"), an edit's caption label.
std::string CaptionOf(QWidget& form, QWidget& control) {
    // Stays empty for a control of none of the kinds below, such as a frame or a tree, which is
    // why their rows in the table expect an empty caption.
    QString text;
    // QAbstractButton is the base of push buttons and check boxes, so one branch serves both.
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(&control)) {
        text = label->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        text = group->title();
    } else if (auto* box = qobject_cast<QComboBox*>(&control)) {
        QStringList items;
        for (int item = 0; item < box->count(); ++item) {
            items << box->itemText(item);
        }
        // Joining the items lets one string comparison check their number, order and spelling:
        // NTFS and FAT32 give NTFS|FAT32.
        text = items.join(u'|');
    } else if (qobject_cast<QLineEdit*>(&control) != nullptr) {
        // An edit has no text of its own to name it. Its caption is a separate label, found by the
        // edit's object name plus the suffix, as StringBEdit leads to StringBEditCaption. An edit
        // without such a label gives an empty text.
        auto* caption =
            form.findChild<QLabel*>(control.objectName() + QLatin1String(kCaptionSuffix));
        text = caption != nullptr ? caption->text() : QString();
    }
    return text.toStdString();
}

// One row of the expected layout. The two flags are the control's own and not what the screen
// shows: a control inside a hidden group can still be listed as not hidden.
struct ExpectedControl {
    const char* name;
    const char* kind;  // Qt class it is (or derives from)
    // Compared exactly with what CaptionOf returns, so a trailing space, as in the S/N String row,
    // counts.
    const char* caption;
    bool hidden;
    bool enabled;
};

// The test looks up the names listed here and nothing else, so a control added to the layout is
// checked for kind, caption and state once it has a row.
constexpr ExpectedControl kMainControls[] = {
    {"Panel1", "QFrame", "", false, true},
    {"Panel2", "QFrame", "", false, true},
    {"Panel3", "QFrame", "", false, true},
    {"INILoadBtn", "QPushButton", "Load INI", false, true},
    {"INISaveBtn", "QPushButton", "Save INI", false, true},
    {"Label2", "QLabel", "Capacity Check", false, true},
    {"CapChkCmbx", "QComboBox",
     "Don't Care|80 GB|120 GB|160 GB|250 GB|320 GB|400 GB|500 GB|640 GB|750 GB|1T|1T 5|2T", false,
     true},
    {"Label1", "QLabel", "FreeSpaceCheck", false, true},
    {"FreeSpaceEdit", "QLineEdit", "", false, true},
    {"RDCheck", "QCheckBox", "RD Version", false, true},
    {"GroupBox1", "QGroupBox", "Execution Setting", false, true},
    {"PartitionCheckBox", "QCheckBox", "Partition", false, true},
    {"FormatCheckBox", "QCheckBox", "Format", false, true},
    {"FmtTypeComboBox", "QComboBox", "NTFS|FAT32", false, true},
    {"FmtSecPerClusCbox", "QComboBox", "Default|512|4096|32768", true, true},
    {"VolumeLabeledEdit", "QLineEdit", "Volume Label ", false, true},
    {"RWTestCheckBox", "QCheckBox", "R/WTest", false, true},
    {"EEPROMCheckBox", "QCheckBox", "EEPROM Update", false, true},
    {"EEPROMVerifyBox", "QCheckBox", "EEPROM Verify", false, true},
    {"enU3CheckBox", "QCheckBox", "USB 3.0 Check", false, true},
    {"Writetwoflashchk", "QCheckBox", "Write Two Flashes", true, true},
    {"cbCloneProduct", "QCheckBox", "For Clone Firmware Update", false, true},
    {"GroupBox2", "QGroupBox", "EEPROM Setting", false, true},
    {"EEPROMType", "QComboBox", "Type 1|Type 2|Type 3", false, true},
    {"StringAEdit", "QLineEdit", "Manuf. String ", false, true},
    {"StringBEdit", "QLineEdit", "USB Prod.String ", false, true},
    {"String3Edit", "QLineEdit", "S/N String ", false, true},
    {"StringCEdit", "QLineEdit", "Manuf.String ", false, true},
    {"VendorIDEdit", "QLineEdit", "VID", false, true},
    {"ProductIDEdit", "QLineEdit", "PID", false, true},
    {"VendorStrEdit", "QLineEdit", "", true, true},
    {"ProdStrEdit", "QLineEdit", "", true, true},
    {"StrALabel", "QLabel", "Manuf.String", true, true},
    {"StrA2DiskStrChk", "QCheckBox", "Map to HDD String", false, true},
    {"StrA2SNChk", "QCheckBox", "Map to S/N", false, true},
    {"StrAAutoInc", "QCheckBox", "Auto Increase", false, true},
    {"Str3AutoInc", "QCheckBox", "Auto Increase", false, true},
    {"StrBFromDiskSNChk", "QCheckBox", "From HDD SN", false, true},
    {"Panel4", "QFrame", "", false, true},
    {"EnableUSBFirst", "QCheckBox", "Enable USB before Detect Device ", false, true},
    {"maxSNEdit", "QLineEdit", "Max S/N ", false, true},
    {"TimerEdit", "QLineEdit", "Standby Timer(Min.)", false, true},
    {"RevisionEdit", "QLineEdit", "Product Revision", false, true},
    {"OddSizeEdit", "QLineEdit", "ODD Size(MB)", false, true},
    {"ManuProdSosctlchk", "QCheckBox", "Manu_Prod String Source Ctrl", false, true},
    {"InquirySosctlchk", "QCheckBox", "Inquiry String Source Ctrl", false, true},
    {"EEVerifyGroup", "QGroupBox", "EEPROM Verify Setting", true, true},
    {"vfVIDEdit", "QLineEdit", "VID", false, true},
    {"vfPIDEdit", "QLineEdit", "PID", false, true},
    {"vfStringAEdit", "QLineEdit", "Manuf. String ", false, true},
    {"vfStringBEdit", "QLineEdit", "USB Prod.String ", false, true},
    {"vfDiskNameEdit", "QLineEdit", "", false, true},
    {"vfVolumnLabelEdit", "QLineEdit", "", false, true},
    {"vfHDDFWRevEdit", "QLineEdit", "", false, true},
    {"vfDiskNameChk", "QCheckBox", "Disk Name", false, true},
    {"vfVolLabelChk", "QCheckBox", "Volume Label", false, true},
    {"vfHDDFWRevChk", "QCheckBox", "HDD FW Rev.", false, true},
    {"GroupBox3", "QGroupBox", "F/W Update", false, true},
    {"FWUpdateCheckBox", "QCheckBox", "Firmware Update", false, true},
    {"FWCheckBox", "QCheckBox", "Firmware Check", false, true},
    {"cbEraseFlash", "QCheckBox", "Erase Flash", true, true},
    {"LoadFWButton", "QPushButton", "Load F/W File", false, false},
    {"FwFileNameEdit", "QLineEdit", "", false, false},
    {"GroupBox4", "QGroupBox", "QZ60413 Flash Type", true, true},
    {"Q413FlashComboBox", "QComboBox", "ATMELAT 49BV512|PMC OM39LV512|SST SST39LF512 ", false,
     true},
    {"GroupBox5", "QGroupBox", "Software Copy", false, true},
    {"SWCopyChkBox", "QCheckBox", "SW Copy", false, true},
    {"enFolderCPChk", "QCheckBox", "Folder Compare", false, true},
    {"bAdvCompareChk", "QCheckBox", "Advance Compare", false, true},
    {"SwImgPathEdit", "QLineEdit", "Src. Dir.", false, true},
    {"DstISOEdit", "QLineEdit", "Dest. Dir. ", false, true},
    {"ProdModalPanel", "QLabel", "ProdModal", true, true},
    {"TreeView1", "QTreeWidget", "", false, true},
    {"ListView1", "QTreeWidget", "", false, true},
    {"RefreshBtn", "QPushButton", "Refresh", false, true},
    {"ExecuteBtn", "QPushButton", "START", false, true},
    {"SafeRmBtn", "QPushButton", "Safe Remove", false, true},
    {"CloseBtn", "QPushButton", "Close", false, true},
    {"DblClickBtn", "QPushButton", "DblClickBtn", true, true},
    {"StatusEdit", "QLineEdit", "Status ", true, true},
    {"WaitPanel", "QFrame", "", false, true},
    {"Image1", "QLabel", "", true, true},
    {"PaintBox1", "QWidget", "", false, true},
    {"YieldEdit", "QLineEdit", "Pass/Total", false, true},
    {"ResetYieldBtn", "QPushButton", "Reset", false, true},
    {"StatusLabel", "QLabel", "", true, true},
    {"USB3Panel", "QLabel", "USB2.0", true, true},
    {"StatusBar1", "QFrame", "", false, true},
    {"StatusPanel0", "QLabel", "", false, true},
    {"StatusPanel1", "QLabel", "", false, true},
    {"StatusPanel2", "QLabel", "0%", false, true},
    {"ProgressBar1", "QProgressBar", "", true, true},
    {"DebugPanel", "QFrame", "", true, true},
    {"BtnStopTest", "QPushButton", "Stop Test", false, true},
    {"btnStartTest2", "QPushButton", "Start Test", false, true},
    {"lbTestLoopCnt", "QLabel", "Loop Count", false, true},
    {"cbStopOnFailure", "QCheckBox", "StopOnFail", false, true},
    {"cbFWUpdateNoReset", "QCheckBox", "FW no reset", false, true},
};

TEST_F(MainLayoutTest, EveryControlHasItsKindCaptionAndFirstState) {
    for (const ExpectedControl& expected : kMainControls) {
        SCOPED_TRACE(expected.name);
        QWidget* control = Find(expected.name);
        // An assertion rather than an expectation, as the lines below dereference the pointer. A
        // missing control therefore ends the test at its row.
        ASSERT_NE(control, nullptr);
        // inherits() follows the chain of base classes, so a subclass passes under the name of its
        // base.
        EXPECT_TRUE(control->inherits(expected.kind)) << control->metaObject()->className();
        EXPECT_EQ(CaptionOf(form_, *control), expected.caption);
        // The form is not shown in this test, so isVisible() would be false for every control.
        // isHidden() tells whether the control itself was hidden.
        EXPECT_EQ(control->isHidden(), expected.hidden);
        // Asking relative to the parent leaves out disabled ancestors and gives the control's own
        // flag.
        EXPECT_EQ(control->isEnabledTo(control->parentWidget()), expected.enabled);
    }
}

TEST_F(MainLayoutTest, BoxesEditsAndTagsStartAsTheHandlersExpect) {
    EXPECT_TRUE(Find<QCheckBox>("cbStopOnFailure")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("EEPROMVerifyBox")->isChecked());
    EXPECT_TRUE(Find<QLineEdit>("FreeSpaceEdit")->isReadOnly());
    EXPECT_TRUE(Find<QLineEdit>("StatusEdit")->isReadOnly());
    EXPECT_FALSE(Find<QLineEdit>("StringAEdit")->isReadOnly());
    EXPECT_EQ(Find<QLineEdit>("TimerEdit")->maxLength(), 8);
    EXPECT_TRUE(Find("ExecuteBtn")->font().bold());
    // A font sized in points reports a pixel size of -1, so this also holds the layout to sizes
    // set in pixels.
    EXPECT_EQ(Find("StatusLabel")->font().pixelSize(), 40);
    EXPECT_EQ(Find("USB3Panel")->font().pixelSize(), 32);
    EXPECT_TRUE(Find("USB3Panel")->font().bold());
    EXPECT_EQ(Find("USB3Panel")->palette().color(QPalette::WindowText), QColor(Qt::red));
    // A tag tells controls apart within one family and not across the form: StringAEdit,
    // VendorIDEdit and FWUpdateCheckBox all carry 0. Renumbering one row changes what a handler
    // that reads the tag gets.
    const std::pair<const char*, int> tags[] = {
        {"StringAEdit", 0},      {"StringBEdit", 1}, {"String3Edit", 2},  {"VendorStrEdit", 3},
        {"ProdStrEdit", 4},      {"StringCEdit", 5}, {"VendorIDEdit", 0}, {"ProductIDEdit", 1},
        {"FWUpdateCheckBox", 0}, {"FWCheckBox", 1},
    };
    for (const auto& [name, tag] : tags) {
        EXPECT_EQ(Find(name)->property("tag").toInt(), tag) << name;
    }
    // The third string's support places StringBEdit 24 pixels below it.
    EXPECT_EQ(Find("StringBEdit")->y() - Find("StringCEdit")->y(), 24);
}

// Our own controls and the containers that hold them (not a tree's or a
// combo box's inner widgets).
bool IsContainer(const QWidget& widget) {
    // The exact class name is needed here, where inherits() would be too wide: QLabel and
    // QTreeWidget both derive from QFrame and would pass as containers. The bare form counts as
    // one, being a plain QWidget.
    const QString kind = QString::fromLatin1(widget.metaObject()->className());
    return kind == u"QFrame" || kind == u"QGroupBox" || kind == u"QWidget";
}

QList<QWidget*> NamedChildren(QWidget& parent) {
    QList<QWidget*> children;
    // Direct children only, so that a control is compared with its siblings and not with the group
    // around it, which it overlaps by nature.
    for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Unnamed widgets are Qt's own helpers. A child that is a window, such as a popup, has its
        // position on the screen and not in the parent, so its rectangle cannot be compared with
        // the others.
        if (!child->isWindow() && !child->objectName().isEmpty()) {
            children << child;
        }
    }
    return children;
}

TEST_F(MainLayoutTest, EveryControlLiesInsideTheClientAreaAndItsContainer) {
    const QRect clientArea(0, 0, kMainFormWidth, kMainFormHeight);
    for (QWidget* control : form_.findChildren<QWidget*>()) {
        // The same two kinds are left out here as in NamedChildren, but the walk covers every
        // depth. Named inner parts of a tree, such as its viewport, do get the client-area check.
        if (control->objectName().isEmpty() || control->isWindow()) {
            continue;
        }
        SCOPED_TRACE(control->objectName().toStdString());
        // mapTo adds up the offsets of the containers between. ProgressBar1 at 0,0 in StatusPanel1
        // at 360,0 in StatusBar1 at 0,623 lands at 360,623 on the form.
        const QRect onForm(control->mapTo(&form_, QPoint(0, 0)), control->size());
        EXPECT_TRUE(clientArea.contains(onForm)) << onForm.x() << "," << onForm.y();
        QWidget* parent = control->parentWidget();
        // The wait strip's drawing area is 4 pixels wider than its panel, by design.
        if (IsContainer(*parent) && control->objectName() != u"PaintBox1") {
            // geometry() is in the parent's coordinates, so it is held against the parent's
            // rect(), which starts at 0,0, and not against the parent's own geometry.
            EXPECT_TRUE(parent->rect().contains(control->geometry()));
        }
    }
}

TEST_F(MainLayoutTest, VisibleNeighboursDoNotOverlap) {
    QList<QWidget*> containers = form_.findChildren<QWidget*>();
    // findChildren leaves out the form itself, whose direct children have to be compared as well.
    containers << &form_;
    for (QWidget* container : containers) {
        if (!IsContainer(*container)) {
            continue;
        }
        QList<QWidget*> shown;
        for (QWidget* child : NamedChildren(*container)) {
            // Hidden controls are left out, so two may share a place as long as they are not both
            // shown in the first state.
            if (!child->isHidden()) {
                shown << child;
            }
        }
        for (qsizetype a = 0; a < shown.size(); ++a) {
            // Starting at a + 1 takes each pair once and no control with itself: three controls
            // give 0-1, 0-2 and 1-2.
            for (qsizetype b = a + 1; b < shown.size(); ++b) {
                // Rectangles that merely touch do not intersect: StatusPanel0 ends at pixel 359
                // and StatusPanel1 starts at 360.
                EXPECT_FALSE(shown[a]->geometry().intersects(shown[b]->geometry()))
                    << shown[a]->objectName().toStdString() << " and "
                    << shown[b]->objectName().toStdString();
            }
        }
    }
}

// Width a caption needs in full, with the texts the window sets later. A
// push button's size hint has a minimum width of its own: its text and a
// small margin are what must fit.
void ExpectCaptionFits(QWidget& control) {
    constexpr int kButtonMargin = 8;
    int needed = control.sizeHint().width();
    if (auto* button = qobject_cast<QPushButton*>(&control)) {
        // A text 40 pixels wide needs a button of at least 48.
        needed = button->fontMetrics().horizontalAdvance(button->text()) + kButtonMargin;
    } else if (qobject_cast<QGroupBox*>(&control) != nullptr) {
        // QGroupBox works its title into the minimum size hint. Its plain size hint, with no
        // layout set, is -1 and would fit any width.
        needed = control.minimumSizeHint().width();
    }
    EXPECT_LE(needed, control.width()) << control.objectName().toStdString();
}

TEST_F(MainLayoutTest, NoCaptionIsCut) {
    for (QWidget* control : form_.findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(control);
        // A label that holds a picture is left out, as its size hint is the picture's size and
        // says nothing about a caption. The caption labels of the edits have object names and so
        // are measured too.
        const bool captioned = qobject_cast<QAbstractButton*>(control) != nullptr ||
                               qobject_cast<QGroupBox*>(control) != nullptr ||
                               (label != nullptr && label->pixmap().isNull());
        if (captioned && !control->objectName().isEmpty()) {
            ExpectCaptionFits(*control);
        }
    }
    // Panels with changing texts are listed once for each text, since which one is widest depends
    // on the font.
    const std::pair<const char*, const char*> laterTexts[] = {
        {"USB3Panel", "USB 3.0"}, {"USB3Panel", "USB 2.0"},       {"StatusLabel", "Pass"},
        {"StatusLabel", "Fail"},  {"StrALabel", "   HDD.String"}, {"StatusPanel2", "100%"},
    };
    for (const auto& [name, text] : laterTexts) {
        // Setting the text does not resize a label placed by hand, so the new text is measured
        // against the width the layout gave it. Nothing is put back, as the form belongs to this
        // test alone.
        Find<QLabel>(name)->setText(QString::fromLatin1(text));
        ExpectCaptionFits(*Find(name));
    }
}

// The steps change the edit and then read the label, which must have followed by itself in being
// hidden, disabled and moved. A handler can then treat an edit and its caption as one control.
TEST_F(MainLayoutTest, CaptionLabelFollowsItsEdit) {
    QWidget* edit = Find("StringBEdit");
    QLabel* caption = Find<QLabel>("StringBEditCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->buddy(), edit);
    // QRect::right() is the last pixel inside, so the 1 steps past it and the 4 is the gap. A
    // caption at 10 that is 50 wide has its right at 59, and the edit starts at 64.
    EXPECT_EQ(caption->geometry().right() + 4 + 1, edit->x());
    edit->hide();
    EXPECT_TRUE(caption->isHidden());
    edit->show();
    EXPECT_FALSE(caption->isHidden());
    edit->setEnabled(false);
    // The caption is checked for its own flag, so that it can be switched back on together with
    // the edit below.
    EXPECT_FALSE(caption->isEnabledTo(caption->parentWidget()));
    edit->setEnabled(true);
    EXPECT_TRUE(caption->isEnabledTo(caption->parentWidget()));
    form_.show();  // a hidden widget's moves are told when it is shown
    const QPoint before = caption->pos();
    edit->move(edit->x(), Find("StringCEdit")->y() + 13);
    // StringBEdit starts 24 pixels below StringCEdit and is moved to 13 below it, which is 11 up.
    // The caption has to move by the same 11 and keep its x.
    EXPECT_EQ(caption->pos(), before + QPoint(0, 13 - 24));
    // A group that is disabled as a whole leaves the caption's own flag.
    Find("GroupBox2")->setEnabled(false);
    EXPECT_TRUE(caption->isEnabledTo(caption->parentWidget()));
}

TEST_F(MainLayoutTest, PortTreeHasTwentyNodesWithTheEmptyImage) {
    auto* tree = Find<QTreeWidget>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 20);
    // A one-digit number gets two more spaces in place of its missing digit, so the numbers line
    // up roughly. Nodes 8 and 9 are checked because the padding changes between them.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), u"Port   1");
    EXPECT_EQ(tree->topLevelItem(8)->text(0), u"Port   9");
    EXPECT_EQ(tree->topLevelItem(9)->text(0), u"Port 10");
    EXPECT_EQ(tree->topLevelItem(19)->text(0), u"Port 20");
    const QImage empty = PortImage(0).pixmap(16, 16).toImage();
    for (int node = 0; node < 20; ++node) {
        // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and their pixels
        // compared.
        EXPECT_EQ(tree->topLevelItem(node)->icon(0).pixmap(16, 16).toImage(), empty);
    }
    EXPECT_TRUE(tree->isHeaderHidden());
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST(PortImageTest, TheTwoImagesDifferAndABridgeIsGreen) {
    const QImage empty = PortImage(0).pixmap(16, 16).toImage();
    const QImage bridge = PortImage(1).pixmap(16, 16).toImage();
    ASSERT_FALSE(empty.isNull());
    EXPECT_NE(empty, bridge);
    // One point inside the drawn shape stands for its fill, so moving or shrinking the shape in
    // PortImage can move this point off it.
    const QColor inside = bridge.pixelColor(3, 10);
    // The margin asks for a clear green and not an exact shade: with a red of 40, green must be
    // above 120.
    EXPECT_GT(inside.green(), inside.red() + 80);
    const QColor emptyInside = empty.pixelColor(3, 10);
    // Equal red and green rule out a green tint without fixing how light the empty picture is.
    EXPECT_EQ(emptyInside.red(), emptyInside.green());
}

TEST_F(MainLayoutTest, PortListHasTheFourteenColumns) {
    auto* list = Find<QTreeWidget>("ListView1");
    const std::pair<const char*, int> columns[] = {
        {"Port", 36},      {"Con.", 40},      {"VID / PID / SN", 190},
        {"Capacity", 100}, {"FWVer", 65},     {"Verify", 50},
        {"U3.0", 50},      {"Partition", 50}, {"Format", 65},
        {"R/W Test", 85},  {"S/W", 50},       {"F/C", 50},
        {"F/W", 55},       {"EEPROM", 60},
    };
    // An assertion, since the loop reads the table above by column number and the two must have
    // the same length.
    ASSERT_EQ(list->columnCount(), 14);
    for (int column = 0; column < 14; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(list->headerItem()->text(column).toStdString(), columns[column].first);
        EXPECT_EQ(list->columnWidth(column), columns[column].second);
        const int alignment = list->headerItem()->textAlignment(column);
        // Both sides are true for column 0 and false for the rest: the first heading is not
        // centred and the other thirteen are.
        EXPECT_EQ(column == 0, (alignment & Qt::AlignHCenter) == 0);
    }
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_TRUE(list->uniformRowHeights());
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The whole list fits without a horizontal scroll bar.
    form_.show();
    // 946 is the sum of the fourteen widths above, so a column made wider has to be paid for by
    // another or by a wider list. The form is shown first because the viewport gets its final size
    // then.
    EXPECT_GE(list->viewport()->width(), 946);
}

TEST_F(MainLayoutTest, PortListDrawsGridLines) {
    auto* list = Find<QTreeWidget>("ListView1");
    // Giving the list as parent adds the row to it and hands over ownership, so the test does not
    // delete it.
    auto* row = new QTreeWidgetItem(list, QStringList{QStringLiteral("1"), QStringLiteral("YES")});
    form_.show();
    const QRect cell = list->visualItemRect(row);
    // visualItemRect gives viewport coordinates, so the picture is taken of the viewport. One of
    // the whole list would be shifted by its header and frame.
    const QImage picture = station::window::testing::Picture(*list->viewport());
    // The right border of the first cell (36 pixels) and the row's bottom.
    EXPECT_EQ(picture.pixelColor(35, cell.center().y()), QColor(192, 192, 192));
    // The first two columns end at 76 and the third runs to 265, so 100 lies inside the third
    // cell, clear of the vertical lines. The row has no text there, and what is found is the
    // bottom line.
    EXPECT_EQ(picture.pixelColor(100, cell.bottom()), QColor(192, 192, 192));
}

TEST_F(MainLayoutTest, StatusBarHoldsThreePanelsAndTheBlueProgressBar) {
    const std::pair<const char*, int> panels[] = {
        {"StatusPanel0", 360}, {"StatusPanel1", 260}, {"StatusPanel2", 50}};
    int left = 0;
    for (const auto& [name, width] : panels) {
        // The panels stand edge to edge: they start at 0, 360 and 620, the running sum of the
        // widths before them.
        EXPECT_EQ(Find(name)->geometry(), QRect(left, 0, width, 20)) << name;
        left += width;
    }
    EXPECT_EQ(Find("StatusBar1")->geometry(), QRect(0, 623, 1080, 20));
    auto* bar = Find<QProgressBar>("ProgressBar1");
    EXPECT_EQ(bar->parentWidget(), Find("StatusPanel1"));
    // The bar covers its panel completely, so while it is shown the panel's own text cannot be
    // read.
    EXPECT_EQ(bar->geometry(), Find("StatusPanel1")->rect());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    // At 100 the filled part covers the whole bar, so the middle pixel read below has the fill's
    // colour and not the background's.
    bar->setValue(100);
    // The bar starts hidden by its own flag, so showing the form would not bring it up.
    bar->show();
    form_.show();
    const QImage picture = station::window::testing::Picture(*bar);
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(0, 0, 255));
}

TEST_F(MainLayoutTest, WaitPanelHoldsTheLoopingStrip) {
    const QPixmap strip = Find<QLabel>("Image1")->pixmap();
    ASSERT_EQ(strip.size(), QSize(480, 20));
    const QImage picture = strip.toImage();
    bool varies = false;
    // A strip that repeats after one period can be drawn shifted further and further and then
    // start again without a jump. The comparison reads up to x + kWaitStripPeriod, so the period
    // may be at most half of the 480 pixels.
    for (int x = 0; x < kWaitStripPeriod; ++x) {
        // Every third row, 0 to 18, is enough to catch a shift along x.
        for (int y = 0; y < 20; y += 3) {
            ASSERT_EQ(picture.pixel(x, y), picture.pixel(x + kWaitStripPeriod, y)) << x << "," << y;
            // A strip of one colour would repeat at any period and pass, so at least one sampled
            // pixel has to differ from the first.
            varies = varies || picture.pixel(x, y) != picture.pixel(0, 0);
        }
    }
    EXPECT_TRUE(varies);
    EXPECT_EQ(Find("PaintBox1")->geometry(), QRect(0, 16, 145, 17));
    EXPECT_EQ(Find("WaitPanel")->size(), QSize(141, 48));
}

TEST_F(MainLayoutTest, ScreenshotOfTheBareLayout) {
    form_.show();
    EXPECT_TRUE(SaveScreenshot(form_, QStringLiteral("main_form_layout")));
}

TEST(StationFontTest, TheApplicationDrawsWithDejaVuSans) {
    // The caption widths measured in the layout tests depend on this font, so when this test fails
    // as well, look here first for the cause of cut captions.
    EXPECT_EQ(QApplication::font().family(), u"DejaVu Sans");
    EXPECT_EQ(QApplication::font().pixelSize(), kStationFontPixels);
    EXPECT_TRUE(StationFont(96, true).bold());
}

TEST(PassFormTest, ShowsOnlyTheResultOfTheRun) {
    TPassForm form;
    EXPECT_EQ(form.objectName(), u"PassForm");
    EXPECT_EQ(form.windowTitle(), u"Result");
    EXPECT_EQ(form.size(), QSize(308, 146));
    auto* pass = form.findChild<QLabel*>(QStringLiteral("passLabel"));
    auto* fail = form.findChild<QLabel*>(QStringLiteral("failLabel"));
    ASSERT_NE(pass, nullptr);
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(pass->text(), u"PASS");
    EXPECT_EQ(fail->text(), u"FAIL");
    // The two labels lie on the same spot, so the form relies on hiding one of them. Both are
    // therefore checked after each result.
    EXPECT_EQ(pass->geometry(), fail->geometry());
    EXPECT_EQ(pass->font().pixelSize(), 96);
    // 308 is the width of the form: a wider text at this font size would be cut at its edges.
    EXPECT_LE(pass->sizeHint().width(), 308);
    EXPECT_LE(fail->sizeHint().width(), 308);

    // The result is set before the call, as ShowResult picks the label from it.
    form.allPassed = 1;
    form.ShowResult();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(pass->isVisible());
    EXPECT_FALSE(fail->isVisible());
    EXPECT_TRUE(SaveScreenshot(form, QStringLiteral("pass_form_pass")));

    form.allPassed = 0;
    // The form is still open with PASS from the first call, so this also checks that a second call
    // swaps the labels without a close between.
    form.ShowResult();
    EXPECT_FALSE(pass->isVisible());
    EXPECT_TRUE(fail->isVisible());
    EXPECT_TRUE(SaveScreenshot(form, QStringLiteral("pass_form_fail")));
}

TEST(PassFormTest, ClicksDoNothingAndClosingHidesAndTellsTheMainWindow) {
    TPassForm form;
    int closed = 0;
    // Counts the notices to the main window, so a close that tells it twice fails as surely as one
    // that tells it nothing.
    form.onClosed = [&closed] { ++closed; };
    form.allPassed = 0;
    form.ShowResult();
    // The point is near the middle of the 308 by 146 form. The click goes straight to the widget
    // named, even where a label covers it, so the label gets a click of its own below.
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(150, 70));
    QTest::mouseClick(form.findChild<QLabel*>(QStringLiteral("failLabel")), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(closed, 0);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closed, 1);
    // Closing leaves the form usable: the same object is shown again for the next result.
    form.ShowResult();
    // Escape has to take the same path as a close: it hides the form and raises the count from 1
    // to 2.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closed, 2);
    // Hidden by the main window (a device change): not a close.
    form.ShowResult();
    form.hide();
    // Hiding a widget sends it no close event, so the count stays at 2 and the main window is not
    // told of something it did itself.
    EXPECT_EQ(closed, 2);
}

TEST(DetailFormTest, ThirteenReadOnlyLabelledFields) {
    TDetailForm form;
    EXPECT_EQ(form.objectName(), u"DetailForm");
    EXPECT_EQ(form.windowTitle(), u"Device Information");
    EXPECT_EQ(form.size(), QSize(575, 298));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    const std::pair<const char*, const char*> fields[] = {
        {"VendorIDEdit", "Vendor ID"},
        {"ProductIDEdit", "Product ID"},
        {"ChipIDEdit", "ChipID "},
        {"StringAEdit", "Manufacture String "},
        {"FwVerEdit", "Firmware Ver. "},
        {"SFlashTypeEdit", "Flash Type"},
        {"StringBEdit", "USB Product String "},
        {"String3Edit", "Serial Number String "},
        {"ModNumEdit", "Disk Name"},
        {"DiskLetterEdit", "Disk Letter "},
        {"HDCapEdit", "HDD Capacity "},
        {"HDDFWRevEdit", "HDD FW Rev."},
        {"DeviceTypeEdit", "Device Type"},
    };
    // The loop below finds missing fields; this count finds an extra one that has no row in the
    // table.
    EXPECT_EQ(form.findChildren<QLineEdit*>().size(), 13);
    const QRect clientArea(0, 0, 575, 298);
    for (const auto& [name, label] : fields) {
        SCOPED_TRACE(name);
        auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(CaptionOf(form, *edit), label);
        // The right side is true for the serial number row alone, the one field that starts
        // hidden. The name is made a std::string because two char pointers would be compared by
        // address.
        EXPECT_EQ(edit->isHidden(), std::string(name) == "String3Edit");
        auto* caption =
            form.findChild<QLabel*>(QString::fromLatin1(name) + QLatin1String(kCaptionSuffix));
        // Caption and edit are checked apart, as the caption lies outside the edit's rectangle and
        // could leave the window while the edit stays inside.
        EXPECT_TRUE(clientArea.contains(QRect(caption->mapTo(&form, QPoint()), caption->size())));
        EXPECT_TRUE(clientArea.contains(QRect(edit->mapTo(&form, QPoint()), edit->size())));
    }
    // The form is first put in the corner, so that it can be found in the middle only if showing
    // it moved it there.
    form.move(0, 0);
    form.show();
    const QRect screen = form.screen()->availableGeometry();
    // The frame is measured, title bar included. The distance is the sum of the x and y offsets,
    // so 2 leaves one pixel of rounding in each direction.
    EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_TRUE(SaveScreenshot(form, QStringLiteral("detail_form")));
}

}  // namespace
}  // namespace station::window
