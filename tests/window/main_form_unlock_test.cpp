// The settings lock of the main window: "RD Version" and its password box,
// over a simulated station whose unlock file the test provisions.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <optional>
#include <string>

#include "platform/private_profile.h"
#include "station/settings_keys.h"
#include "station/settings_unlock.h"
#include "tests/window/window_station.h"

namespace window_test {
namespace {

// CapChkCmbx also follows the batch, so a test that expects this whole list enabled needs a batch
// that allows the capacity list, such as Bridges(1).
constexpr const char* kLockedControls[] = {
    "INISaveBtn", "CapChkCmbx", "GroupBox1", "GroupBox2",
    "GroupBox3",  "GroupBox4",  "GroupBox5", "EEVerifyGroup",
};
// Mixed case and an inner space let the rejection test try wrong case, a cut text and a trailing
// space against it.
constexpr const char* kRdPassword = "Open Sesame";
constexpr const char* kCustomerPassword = "Tulip-7";

// The control's own flag, not its parents'.
bool OwnEnabled(QWidget& control) {
    // Qt sets WA_ForceDisabled when setEnabled(false) is called on the widget itself. isEnabled()
    // would also be false for a control that merely sits in a disabled group.
    return !control.testAttribute(Qt::WA_ForceDisabled);
}

// What the password box showed, and the answer given to it.
struct BoxSeen {
    // Stays false when no password box came up during the answerer's life; the other fields then
    // keep their defaults.
    bool opened = false;
    std::string caption;
    std::string prompt;
    bool editMasked = false;
};

// Answers the next password box with typed (nullopt: cancels it) and
// records how it looked.
class PasswordAnswerer {
  public:
    // Must exist before the action that opens the box: the modal box holds up the caller, and its
    // event loop is what runs this timer. The lambda holds this, so the object has to stay where
    // it was built.
    explicit PasswordAnswerer(std::optional<std::string> typed) : typed_(std::move(typed)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Answer(); });
        poll_.start(5);
    }
    const BoxSeen& seen() const { return seen_; }

  private:
    // Runs on each timer tick. While there is no active input dialog with a line edit it returns
    // and leaves the timer going, so a box that opens late is still found.
    void Answer() {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        auto* edit = box == nullptr ? nullptr : box->findChild<QLineEdit*>();
        if (edit == nullptr) {
            return;
        }
        // One answerer answers one box; with the timer stopped, a second box could not overwrite
        // seen_.
        poll_.stop();
        // Read while the box is still open, before reject() or accept() ends it.
        seen_ = {true, box->windowTitle().toStdString(), box->labelText().toStdString(),
                 edit->echoMode() == QLineEdit::Password};
        // nullopt cancels, whereas an empty string goes on to accept the box with an empty text.
        if (!typed_) {
            box->reject();
            return;
        }
        edit->setText(QString::fromStdString(*typed_));
        box->accept();
    }

    std::optional<std::string> typed_;
    QTimer poll_;
    BoxSeen seen_;
};

// Settings hook for WindowStation that turns the lock on. A station built without it starts with
// RDCheck ticked.
void Locked(records::ProductionSettings& settings) {
    settings.MPVersion = 1;
}

class UnlockStation {
  public:
    // Patches the station's INI file after station_ has written its folder but before the test
    // calls Start(), so the customer switch is there when the window starts. Load, set and save
    // leave the file's other keys in place.
    explicit UnlockStation(const std::string& world = run_test::Bridges(1), bool customer = false)
        : station_(world, Locked) {
        if (customer) {
            const auto ini = station_.folder() / "QZMassProd.ini";
            auto profile = platform::PrivateProfile::load(ini);
            profile->set(station::kSectionSetting, "MPHalvoryCustomer", "1");
            profile->save(ini);
        }
    }
    // The tests call this before Start(). A failing ASSERT_EQ leaves only this function: the test
    // is marked as failed but runs on.
    void Provision(station::UnlockKey key, const std::string& password) {
        ASSERT_EQ(station::ProvisionUnlockPassword(
                      station_.folder() / std::string(station::kUnlockFileName), key, password,
                      station::InteractiveUnlockCost()),
                  station::ProvisionResult::Done);
    }
    // Ticks "RD Version" and answers its password box.
    BoxSeen Tick(std::optional<std::string> typed) {
        // RDCheck must be unticked on entry, because setChecked(true) on a ticked box emits no
        // change and opens nothing. setChecked() returns after the box is answered, so seen() is
        // complete by then.
        PasswordAnswerer answerer(std::move(typed));
        rdCheck().setChecked(true);
        return answerer.seen();
    }
    QCheckBox& rdCheck() { return station_.Control<QCheckBox>("RDCheck"); }
    QWidget& control(const char* name) { return station_.Control<QWidget>(name); }
    // False as soon as one control is enabled, so a false result does not mean that everything is
    // unlocked; tests of unlocking loop over the names instead.
    bool AllLocked() {
        for (const char* name : kLockedControls) {
            if (OwnEnabled(control(name))) {
                return false;
            }
        }
        return true;
    }
    WindowStation& station() { return station_; }

  private:
    WindowStation station_;
};

TEST(MainFormUnlockTest, EveryStartWithTheLockOnIsLocked) {
    UnlockStation locked;
    locked.Provision(station::UnlockKey::Rd, kRdPassword);
    ASSERT_TRUE(locked.station().Start());
    EXPECT_FALSE(locked.rdCheck().isChecked());
    for (const char* name : kLockedControls) {
        EXPECT_FALSE(OwnEnabled(locked.control(name))) << name;
    }
}

TEST(MainFormUnlockTest, TheRightPasswordUnlocksEveryLockedControl) {
    UnlockStation station;
    station.Provision(station::UnlockKey::Rd, kRdPassword);
    ASSERT_TRUE(station.station().Start());
    const BoxSeen seen = station.Tick(kRdPassword);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.caption, "Please Input the Password");
    EXPECT_EQ(seen.prompt, "Password");
    EXPECT_TRUE(seen.editMasked);
    EXPECT_TRUE(station.rdCheck().isChecked());
    for (const char* name : kLockedControls) {
        EXPECT_TRUE(OwnEnabled(station.control(name))) << name;
    }
    // Locking again asks for no password: no answerer is alive here, so a modal box would block
    // the test.
    station.rdCheck().setChecked(false);
    EXPECT_TRUE(station.AllLocked());
    EXPECT_TRUE(station.station().Messages().empty());
}

// Another window of the station in front (the device-information window)
// does not take the mask away from the password box.
TEST(MainFormUnlockTest, ThePasswordIsMaskedWhateverWindowIsInFront) {
    UnlockStation station;
    station.Provision(station::UnlockKey::Rd, kRdPassword);
    ASSERT_TRUE(station.station().Start());
    QWidget inFront;
    // A mask put on the line edit of whichever window is in front would land on this one; the
    // check for Normal echo mode below would catch that.
    QLineEdit ownEdit(&inFront);
    inFront.show();
    inFront.activateWindow();
    const BoxSeen seen = station.Tick(kRdPassword);
    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(seen.editMasked);
    EXPECT_EQ(ownEdit.echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(station.rdCheck().isChecked());
}

// Wrong texts, an empty box, a cancelled box and a text of thousands of
// characters: the box is unticked again, the station stays locked, and no
// message is shown.
TEST(MainFormUnlockTest, AnyOtherAnswerLeavesTheStationLocked) {
    // Covers wrong case, a trailing space, a prefix, an empty text, a cancel and an overlong text.
    // The last one is a valid password of the other key, which this station must not take.
    const std::optional<std::string> answers[] = {
        "open sesame", "OPEN SESAME",          "Open Sesame ",    "Open", "",
        std::nullopt,  std::string(5000, 'O'), kCustomerPassword,
    };
    UnlockStation station;
    station.Provision(station::UnlockKey::Rd, kRdPassword);
    station.Provision(station::UnlockKey::Customer, kCustomerPassword);
    ASSERT_TRUE(station.station().Start());
    for (const auto& answer : answers) {
        // Each refused answer unticks RDCheck, and that is what lets the next round's tick open a
        // box again.
        const BoxSeen seen = station.Tick(answer);
        const std::string shown = answer ? answer->substr(0, 20) : "(cancelled)";
        EXPECT_TRUE(seen.opened) << shown;
        EXPECT_FALSE(station.rdCheck().isChecked()) << shown;
        EXPECT_TRUE(station.AllLocked()) << shown;
    }
    EXPECT_TRUE(station.station().Messages().empty());
}

// Without Provision() there is no password to match, so neither an empty text nor the usual test
// password may unlock. Whether a box opens is left unchecked.
TEST(MainFormUnlockTest, WithNoPasswordProvisionedNothingUnlocks) {
    UnlockStation station;
    ASSERT_TRUE(station.station().Start());
    for (const char* typed : {"", "admin", kRdPassword}) {
        station.Tick(std::string(typed));
        EXPECT_FALSE(station.rdCheck().isChecked()) << typed;
        EXPECT_TRUE(station.AllLocked()) << typed;
    }
}

TEST(MainFormUnlockTest, TheCustomerBuildTakesItsOwnPasswordAndKeepsFirmwareUpdateOff) {
    UnlockStation station(run_test::Bridges(1), true);
    station.Provision(station::UnlockKey::Rd, kRdPassword);
    station.Provision(station::UnlockKey::Customer, kCustomerPassword);
    ASSERT_TRUE(station.station().Start());
    station.Tick(kRdPassword);
    EXPECT_FALSE(station.rdCheck().isChecked());
    EXPECT_TRUE(station.AllLocked());
    station.Tick(kCustomerPassword);
    EXPECT_TRUE(station.rdCheck().isChecked());
    // GroupBox3 stays off even after the right password, so the loop below names the other seven
    // controls instead of using kLockedControls.
    EXPECT_FALSE(OwnEnabled(station.control("GroupBox3")));
    for (const char* name : {"INISaveBtn", "GroupBox1", "GroupBox2", "GroupBox4", "GroupBox5",
                             "EEVerifyGroup", "CapChkCmbx"}) {
        EXPECT_TRUE(OwnEnabled(station.control(name))) << name;
    }
}

// The lock disables the groups, not the boxes in them: the worker's step
// boxes keep their own flags.
TEST(MainFormUnlockTest, LockingLeavesTheControlsInTheGroupsAlone) {
    UnlockStation station;
    station.Provision(station::UnlockKey::Rd, kRdPassword);
    ASSERT_TRUE(station.station().Start());
    const auto boxes = station.control("GroupBox1").findChildren<QCheckBox*>();
    // Without this check an empty group would let the comparison loop pass without testing
    // anything.
    ASSERT_FALSE(boxes.isEmpty());
    std::vector<bool> locked;
    for (QCheckBox* box : boxes) {
        // The flags are noted while locked and compared after the unlock, since some step boxes
        // may be off for reasons of their own.
        locked.push_back(OwnEnabled(*box));
    }
    station.Tick(kRdPassword);
    for (int i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(OwnEnabled(*boxes[i]), locked[static_cast<std::size_t>(i)])
            << boxes[i]->objectName().toStdString();
    }
}

// A refresh sets the capacity list by the batch, but never past the lock.
TEST(MainFormUnlockTest, ARefreshDoesNotGiveTheCapacityListBackWhileLocked) {
    UnlockStation station;
    station.Provision(station::UnlockKey::Rd, kRdPassword);
    ASSERT_TRUE(station.station().Start());
    // The same click is made on both sides of the unlock: first it leaves the list off, later it
    // leaves it on.
    station.station().Click("RefreshBtn");
    EXPECT_FALSE(OwnEnabled(station.control("CapChkCmbx")));
    station.Tick(kRdPassword);
    station.station().Click("RefreshBtn");
    EXPECT_TRUE(OwnEnabled(station.control("CapChkCmbx")));
}

// A world with one bridge whose chip type the test picks, for batches that Bridges() does not
// give.
std::string ChipTypeWorld(int chipType) {
    return run_test::Roots() + support::BridgeSection("b01", "r1:1",
                                                      {{"ChipType", std::to_string(chipType)},
                                                       {"MasterType", "ATA"},
                                                       {"Serial", "SN-b01"}});
}

TEST(MainFormUnlockTest, ABatchWithoutDisksKeepsTheCapacityListOffWhenUnlocked) {
    UnlockStation station(ChipTypeWorld(21));
    station.Provision(station::UnlockKey::Rd, kRdPassword);
    ASSERT_TRUE(station.station().Start());
    station.Tick(kRdPassword);
    ASSERT_TRUE(station.rdCheck().isChecked());
    // The password was accepted and GroupBox1 is enabled, so what holds the list off here is the
    // batch and not the lock. The refresh below must not change that.
    EXPECT_FALSE(OwnEnabled(station.control("CapChkCmbx")));
    EXPECT_TRUE(OwnEnabled(station.control("GroupBox1")));
    station.station().Click("RefreshBtn");
    EXPECT_FALSE(OwnEnabled(station.control("CapChkCmbx")));
}

TEST(MainFormUnlockTest, WithoutTheLockTheBoxStaysTickedAndAsksNothing) {
    WindowStation station(run_test::Bridges(1));
    ASSERT_TRUE(station.Start());
    auto& rdCheck = station.Control<QCheckBox>("RDCheck");
    EXPECT_TRUE(rdCheck.isChecked());
    // Should a box open after all, this closes it, so the test fails on opened instead of hanging.
    PasswordAnswerer answerer(std::string("anything"));
    // Without the lock the box cannot be unticked: the handler ticks it again.
    rdCheck.setChecked(false);
    EXPECT_TRUE(rdCheck.isChecked());
    EXPECT_FALSE(answerer.seen().opened);
    for (const char* name : kLockedControls) {
        EXPECT_TRUE(OwnEnabled(station.Control<QWidget>(name))) << name;
    }
}

}  // namespace
}  // namespace window_test
