// The settings lock: "RD Version" unticked locks the settings panels;
// ticking it asks for the unlock password of the station's build mode.
// Disabling a group leaves its controls' own flags alone, so the boxes
// that gate the worker's steps keep their effect while locked.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "records/production_settings.h"
#include "station/settings_unlock.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"

namespace station::window {
namespace {

// The controls the lock disables, in the order they are unlocked.
constexpr const char* kLockedControls[] = {
    "INISaveBtn", "CapChkCmbx", "GroupBox1", "GroupBox2",
    "GroupBox3",  "GroupBox4",  "GroupBox5", "EEVerifyGroup",
};

constexpr const char* kPasswordCaption = "Please Input the Password";
constexpr const char* kPasswordPrompt = "Password";

bool CustomerBuild() {
    return records::MPHalvoryCustomer.load() != 0;
}

}  // namespace

void TMainForm::RDCheckClick() {
    auto& rdCheck = Control<QCheckBox>(*this, "RDCheck");
    if (settings_.MPVersion == 0) {
        settingsUnlocked_ = true;
        Control<QWidget>(*this, "CapChkCmbx").setEnabled(batchAllowsDiskOps_);
        rdCheck.setChecked(true);
        return;
    }
    if (!rdCheck.isChecked()) {
        LockSettings();
        return;
    }
    if (PasswordAccepted()) {
        UnlockSettings();
    } else {
        rdCheck.setChecked(false);  // runs this handler again, which locks
    }
}

// The box's own edit hides what is typed, wherever the box stands among
// the application's windows.
bool TMainForm::PasswordAccepted() {
    const auto typed = dialogs_.inputBox(kPasswordCaption, kPasswordPrompt, "", true);
    if (!typed) {
        return false;
    }
    const UnlockKey key = CustomerBuild() ? UnlockKey::Customer : UnlockKey::Rd;
    return VerifyUnlockPassword(unlockPath_, key, *typed);
}

void TMainForm::LockSettings() {
    settingsUnlocked_ = false;
    for (const char* name : kLockedControls) {
        Control<QWidget>(*this, name).setEnabled(false);
    }
}

void TMainForm::UnlockSettings() {
    settingsUnlocked_ = true;
    for (const char* name : kLockedControls) {
        Control<QWidget>(*this, name).setEnabled(true);
    }
    // A batch of chips without a disk of their own keeps the capacity list
    // off; the customer build has no firmware update.
    Control<QWidget>(*this, "CapChkCmbx").setEnabled(batchAllowsDiskOps_);
    Control<QGroupBox>(*this, "GroupBox3").setEnabled(!CustomerBuild());
}

}  // namespace station::window
