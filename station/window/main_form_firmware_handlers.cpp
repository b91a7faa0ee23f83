// The firmware boxes and file, the Refresh and Close buttons, and the key
// the window sees before its controls.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "bridge/firmware_file_check.h"
#include "platform/platform.h"
#include "records/fixed_text.h"
#include "records/production_settings.h"
#include "records/run_locks.h"
#include "station/device_refresh.h"
#include "station/run_messages.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"
#include "station/window/pass_form.h"
#include "station/window/settings_controls.h"

namespace station::window {
namespace {

constexpr int kFwUpdateTag = 0;
constexpr int kFwCheckTag = 1;
constexpr std::string_view kFirmwareDialogTitle = "Load F/W File";
constexpr std::string_view kFirmwareDialogFilter = "BinaryFile|*.bin|All Files|*.*";

std::string FirmwareFileName(const records::ProductionSettings& settings) {
    return std::string(records::FieldText(settings.FwFileName));
}

}  // namespace

void TMainForm::ConnectFirmwareHandlers() {
    connect(&Control<QPushButton>(*this, "LoadFWButton"), &QPushButton::clicked, this,
            &TMainForm::LoadFWButtonClick);
    connect(&Control<QCheckBox>(*this, "FWUpdateCheckBox"), &QCheckBox::toggled, this,
            [this] { FWUpdateCheckBoxClick(kFwUpdateTag); });
    connect(&Control<QCheckBox>(*this, "FWCheckBox"), &QCheckBox::toggled, this,
            [this] { FWUpdateCheckBoxClick(kFwCheckTag); });
    // Keys go to the focused control; the window looks at each one first.
    // Its controls' events only: the window's own queue also carries the
    // calls other threads hand over, which are none of the filter's business.
    for (QWidget* control : findChildren<QWidget*>()) {
        control->installEventFilter(this);
    }
}

void TMainForm::CloseBtnClick() {
    close();
}

// Not while a run or a removal is busy: the refresh would rescan ports in
// the middle of either.
void TMainForm::RefreshBtnClick() {
    if (busy()) {
        return;
    }
    Control<QLineEdit>(*this, "StatusEdit").hide();
    HideStatusLabel();
    SetOverallProgress(0);
    Control<QProgressBar>(*this, "ProgressBar1").hide();
    passForm_->hide();
    RefreshDevices();
    if (!ResultWindowVisible()) {
        FocusStart();
    }
}

// The file dialog starts in the program folder; a file that does not suit
// the attached chips keeps its name but refuses START.
void TMainForm::LoadFWButtonClick() {
    const auto chosen = platform::current().dialogs().openFileName(platform::FileDialogRequest{
        std::string(kFirmwareDialogTitle), std::string(kFirmwareDialogFilter), {}, {}});
    if (!chosen) {
        return;
    }
    auto& edit = Control<QLineEdit>(*this, "FwFileNameEdit");
    edit.setText(QString::fromStdString(*chosen));
    records::CopyText(settings_.FwFileName, edit.text().toStdString());
    if (records::ActivePortCount == 0 || edit.text().isEmpty()) {
        return;
    }
    CheckFirmwareOfBatch(edit.text().toStdString());
}

void TMainForm::CheckFirmwareOfBatch(const std::string& fileName) {
    if (bridge::CheckFirmwareFile(fileName.c_str(), records::ReferenceChip) != 0) {
        RefreshDevices();
        return;
    }
    Control<QPushButton>(*this, "ExecuteBtn").setEnabled(false);
    ShowPlainMessage(kFirmwareFileText);
}

// The box just ticked wins; unticking the other runs this once more for it.
void TMainForm::FWUpdateCheckBoxClick(int senderTag) {
    auto& update = Control<QCheckBox>(*this, "FWUpdateCheckBox");
    auto& check = Control<QCheckBox>(*this, "FWCheckBox");
    if (update.isChecked() || check.isChecked()) {
        SetFirmwareFileControlsEnabled(true);
        if (senderTag == kFwUpdateTag && update.isChecked()) {
            check.setChecked(false);
        } else if (senderTag == kFwCheckTag && check.isChecked()) {
            update.setChecked(false);
        }
        ShowFlashTypeGroupForBatch();
        const std::string fileName = FirmwareFileName(settings_);
        if (records::ActivePortCount != 0 && !fileName.empty()) {
            CheckFirmwareOfBatch(fileName);
        }
        return;
    }
    SetFirmwareFileControlsEnabled(false);
    auto& flashGroup = Control<QGroupBox>(*this, "GroupBox4");
    if (records::ParallelFamilyPresent != 0 &&
        Control<QCheckBox>(*this, "EEPROMCheckBox").isChecked()) {
        flashGroup.show();
        return;
    }
    flashGroup.hide();
    StartAfterFirmwareOff();
}

void TMainForm::SetFirmwareFileControlsEnabled(bool enabled) {
    Control<QPushButton>(*this, "LoadFWButton").setEnabled(enabled);
    Control<QLineEdit>(*this, "FwFileNameEdit").setEnabled(enabled);
}

// Without firmware steps START may be given back, but only as far as the
// last refresh allowed the batch (capacity, device count): the automatic
// start arms itself from the refresh, never from here.
void TMainForm::StartAfterFirmwareOff() {
    auto& start = Control<QPushButton>(*this, "ExecuteBtn");
    if (records::MPAutorun != 0) {
        start.setEnabled(false);
    } else if (records::MPDevCount == 0 || records::MPDevCount == recognisedCount_) {
        start.setEnabled(lastRefreshReady_);
    }
}

// The digit zero removes every device safely, from any control of the
// window; the key still reaches the control. Each key is looked at once,
// at the control it is meant for.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    const auto& receiver = static_cast<const QWidget&>(*watched);
    if (receiver.window() == this) {
        FormKeyPress(receiver, static_cast<const QKeyEvent&>(*event).key());
    }
    return false;
}

void TMainForm::FormKeyPress(const QWidget& receiver, int key) {
    const QWidget* focused = focusWidget();
    if (key != Qt::Key_0 || &receiver != (focused != nullptr ? focused : this)) {
        return;
    }
    const auto& removeButton = Control<QPushButton>(*this, "SafeRmBtn");
    if (!Control<QCheckBox>(*this, "RDCheck").isChecked() && !busy() &&
        !removeButton.testAttribute(Qt::WA_ForceDisabled)) {
        SafeRmBtnClick();
    }
}

}  // namespace station::window
