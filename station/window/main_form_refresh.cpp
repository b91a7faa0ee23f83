// The main window after a device refresh: the core says what the batch
// allows, the window shows it.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "station/window/caption_colour.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"

namespace station::window {
namespace {

// The controls of the disk operations, off for a batch of chips that
// carry no disk of their own to prepare.
constexpr const char* kDiskOperationControls[] = {
    "PartitionCheckBox", "FormatCheckBox", "FmtTypeComboBox",   "FmtSecPerClusCbox",
    "VolumeLabeledEdit", "RWTestCheckBox", "vfVolumnLabelEdit", "vfVolLabelChk",
    "vfHDDFWRevEdit",    "vfHDDFWRevChk",  "SWCopyChkBox",      "enFolderCPChk",
    "bAdvCompareChk",    "SwImgPathEdit",  "DstISOEdit",        "CapChkCmbx",
};

// Where StringBEdit sits below the top of StringCEdit: under the third
// string when it is shown, in its place when it is not.
constexpr int kStringBBelowStringC = 24;
constexpr int kStringBInStringCPlace = 13;

}  // namespace

// Reads what the operator has set before the refresh changes any of it. The type index is -1 when
// the list selects nothing, so it is not always a valid position below the count.
RefreshControls TMainForm::CurrentRefreshControls() const {
    RefreshControls controls;
    controls.cloneProductTicked = Control<QCheckBox>(*this, "cbCloneProduct").isChecked();
    controls.fwUpdateTicked = Control<QCheckBox>(*this, "FWUpdateCheckBox").isChecked();
    controls.fwCheckTicked = Control<QCheckBox>(*this, "FWCheckBox").isChecked();
    controls.eepromUpdateTicked = Control<QCheckBox>(*this, "EEPROMCheckBox").isChecked();
    const auto& typeList = Control<QComboBox>(*this, "EEPROMType");
    controls.eepromTypeIndex = typeList.currentIndex();
    controls.eepromTypeCount = typeList.count();
    return controls;
}

// START goes off first and comes back only through the view's startEnabled. The status is posted
// last because WMPortStatus, when no run is busy, works out the progress from recognisedCount_,
// which ApplyRefreshView sets.
void TMainForm::RefreshOnce() {
    ++refreshCount_;
    Control<QPushButton>(*this, "ExecuteBtn").setEnabled(false);
    Control<QProgressBar>(*this, "ProgressBar1").setValue(0);
    const RefreshView view = station::RefreshDevices(settings_, CurrentRefreshControls(), memory_);
    ApplyRefreshView(view);
    PostPortStatus();
}

// Images, counts and the START state are applied at every stage. The controls that depend on the
// batch change only at stage Full; otherwise they keep what an earlier refresh gave them.
void TMainForm::ApplyRefreshView(const RefreshView& view) {
    for (int i = 0; i < records::kStationPortCount; ++i) {
        SetPortNodeImage(i, view.portImages[static_cast<std::size_t>(i)]);
    }
    // With no colour given, the caption goes back to the window-text colour, which also clears the
    // red of a removal.
    SetCaptionColour(Control<QPushButton>(*this, "SafeRmBtn"),
                     view.safeRemoveGreen ? "green" : nullptr);
    if (view.statusLabelHidden) {
        HideStatusLabel();
    }
    recognisedCount_ = view.recognisedCount;
    lastRefreshReady_ = view.refreshReady;
    if (view.stage == RefreshStage::NoDevices) {
        Control<QLabel>(*this, "USB3Panel").hide();
    }
    if (view.stage == RefreshStage::Full) {
        ApplyBatchGroups(view);
    }
    Control<QPushButton>(*this, "ExecuteBtn").setEnabled(view.startEnabled);
}

// Some of these settings work in one direction only: EnableUSBFirst is hidden but not shown again
// here, and String3Edit is enabled but not disabled. The order matters where a handler is called,
// since it has to find the controls already set.
void TMainForm::ApplyBatchGroups(const RefreshView& view) {
    if (view.parallelFamily) {
        Control<QCheckBox>(*this, "EnableUSBFirst").hide();
    }
    if (view.string3EditEnabled) {
        Control<QLineEdit>(*this, "String3Edit").setEnabled(true);
    }
    ApplyForcedTicks(view);
    ApplyEepromTypeList(view);
    // Called by hand once the type list has its new items and index, so that it works on the new
    // selection.
    EEPROMTypeChange();
    auto& timerEdit = Control<QLineEdit>(*this, "TimerEdit");
    timerEdit.setVisible(view.timerEditShown);
    if (view.timerEditShown) {
        timerEdit.setText(QString::fromStdString(view.timerEditText));
    }
    Control<QGroupBox>(*this, "GroupBox3").setVisible(view.fwGroupShown);
    // The condition asks whether the view holds a value, not whether that value is true. A held
    // false disables both controls, while no value leaves them as they are.
    if (view.loadFwEnabled) {
        Control<QPushButton>(*this, "LoadFWButton").setEnabled(*view.loadFwEnabled);
        Control<QLineEdit>(*this, "FwFileNameEdit").setEnabled(*view.loadFwEnabled);
    }
    if (view.flashTypeGroupShown) {
        Control<QGroupBox>(*this, "GroupBox4").setVisible(*view.flashTypeGroupShown);
    }
    ApplyUsb3(view);
    Control<QLineEdit>(*this, "OddSizeEdit").setVisible(view.oddSizeEditShown);
    ApplyThirdString(view.stringCSupported);
    Control<QCheckBox>(*this, "ManuProdSosctlchk").setVisible(view.stringSourceCtlShown);
    Control<QCheckBox>(*this, "InquirySosctlchk").setVisible(view.stringSourceCtlShown);
    // Changing a box's visibility emits no click, so both click handlers are run by hand.
    InquirySosctlchkClick();
    ManuProdSosctlchkClick();
    ApplyDiskOperations(view.diskOpsEnabled);
}

// A batch that refuses a step unticks its box; a later batch that allows
// it gets the operator's choice back.
void TMainForm::ApplyForcedTicks(const RefreshView& view) {
    auto& eepromBox = Control<QCheckBox>(*this, "EEPROMCheckBox");
    auto& eepromGroup = Control<QGroupBox>(*this, "GroupBox2");
    if (view.mixedFamilyRefused) {
        eepromGroup.hide();
        groupBox2HiddenByRefresh_ = true;
        eepromUpdateForced_.Force(eepromBox, true);
    } else {
        // The group is shown again only if a refresh hid it; one hidden for another reason stays
        // hidden. The exchange clears the flag, so the showing happens once per hiding.
        if (std::exchange(groupBox2HiddenByRefresh_, false)) {
            eepromGroup.show();
        }
        eepromUpdateForced_.Release(eepromBox);
    }
    auto& fwUpdateBox = Control<QCheckBox>(*this, "FWUpdateCheckBox");
    // There is a third case: when the update is not forced off but the firmware group is hidden,
    // the box is neither forced nor released. A force from an earlier batch then lasts until a
    // batch shows the group again.
    if (view.fwUpdateForcedOff) {
        fwUpdateForced_.Force(fwUpdateBox, false);
    } else if (view.fwGroupShown) {
        fwUpdateForced_.Release(fwUpdateBox);
    }
}

void TMainForm::ApplyEepromTypeList(const RefreshView& view) {
    auto& typeList = Control<QComboBox>(*this, "EEPROMType");
    typeList.setVisible(view.eepromTypeShown);
    // Without items in the view the list keeps those it has, and only the index below changes.
    if (view.eepromTypeItems) {
        typeList.clear();
        for (const std::string& item : *view.eepromTypeItems) {
            typeList.addItem(QString::fromStdString(item));
        }
    }
    // Must follow the refill: clearing drops the selection, and the first item added to an empty
    // list becomes the current one.
    typeList.setCurrentIndex(view.eepromTypeIndex);
    // The operator can't change the type here; the refresh chooses it.
    typeList.setEnabled(false);
}

// The panel says "USB 3.0" in blue only when usb3AllLinks is set, and "USB 2.0" in red otherwise.
// While hidden, it keeps its old text and colour.
void TMainForm::ApplyUsb3(const RefreshView& view) {
    auto& panel = Control<QLabel>(*this, "USB3Panel");
    panel.setVisible(view.usb3Shown);
    Control<QCheckBox>(*this, "enU3CheckBox").setVisible(view.usb3Shown);
    if (view.usb3Shown) {
        panel.setText(view.usb3AllLinks ? "USB 3.0" : "USB 2.0");
        SetCaptionColour(panel, view.usb3AllLinks ? "blue" : "red");
    }
    if (view.revisionEditShown) {
        Control<QLineEdit>(*this, "RevisionEdit").setVisible(*view.revisionEditShown);
    }
}

// With a third string the mapping box is ticked and locked. Without one it is unlocked but keeps
// its tick, so a tick set for an earlier batch stays until someone clears it.
void TMainForm::ApplyThirdString(bool supported) {
    auto& mapBox = Control<QCheckBox>(*this, "StrA2DiskStrChk");
    auto& stringC = Control<QLineEdit>(*this, "StringCEdit");
    auto& stringB = Control<QLineEdit>(*this, "StringBEdit");
    mapBox.setEnabled(!supported);
    if (supported) {
        mapBox.setChecked(true);
    }
    // The place is worked out from StringCEdit, which does not move, so repeated refreshes do not
    // make StringBEdit drift. With StringCEdit at y = 100, StringBEdit goes to 124 when the third
    // string is supported and to 113 when it is not.
    const int below = supported ? kStringBBelowStringC : kStringBInStringCPlace;
    stringB.move(stringB.x(), stringC.y() + below);
    stringC.setVisible(supported);
    Control<QLabel>(*this, "StrALabel").setText(supported ? "   HDD.String" : "Manuf.String");
}

// The capacity list is also under the settings lock: a refresh gives it
// back only to an unlocked station.
void TMainForm::ApplyDiskOperations(bool enabled) {
    batchAllowsDiskOps_ = enabled;
    for (const char* name : kDiskOperationControls) {
        Control<QWidget>(*this, name).setEnabled(enabled);
    }
    // The loop has just set this list as well, so this call must come after it; the other way
    // round, a locked station would end up with the list enabled.
    Control<QWidget>(*this, "CapChkCmbx").setEnabled(enabled && settingsUnlocked_);
}

}  // namespace station::window
