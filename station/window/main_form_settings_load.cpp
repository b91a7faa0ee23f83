// The settings record shown in the controls: what a settings file loaded.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "records/fixed_text.h"
#include "station/settings_file.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"
#include "station/window/settings_controls.h"

namespace station::window {

using namespace settings_controls;

void TMainForm::ShowSettings() {
    for (const BoxField& box : kBoxFields) {
        Control<QCheckBox>(*this, box.control).setChecked(settings_.*box.field != 0);
    }
    for (const EditField& edit : kEditFields) {
        Control<QLineEdit>(*this, edit.control).setText(TextFrom(edit.text(settings_)));
    }
    ShowSerialEdits();
    Control<QComboBox>(*this, "FmtTypeComboBox").setCurrentIndex(settings_.DiskFormat);
    Control<QComboBox>(*this, "CapChkCmbx")
        .setCurrentIndex(IndexOfValue(records::CapacityTable, settings_.Capacity));
    Control<QLineEdit>(*this, "FreeSpaceEdit").setText(QString::number(settings_.FreeSpace));
    Control<QPushButton>(*this, "ExecuteBtn").setText(records::MPAutorun != 0 ? "AUTO" : "START");
    UpdateYieldDisplay();
}

void TMainForm::ShowSerialEdits() {
    for (const EditField& edit : kSerialEdits) {
        Control<QLineEdit>(*this, edit.control).setText(TextFrom(edit.text(settings_)));
    }
}

}  // namespace station::window
