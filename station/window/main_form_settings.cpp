// The settings record shown in the controls and collected back from them:
// the step boxes, the lists and the texts a run reads.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <span>

#include "records/fixed_text.h"
#include "station/settings_file.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"

namespace station::window {
namespace {

using Settings = records::ProductionSettings;

// Ties a check box to its field in the record. Showing and collecting both walk the same table, so
// a new row works in both directions.
struct BoxField {
    const char* control;
    std::int32_t Settings::*field;
};

constexpr BoxField kBoxFields[] = {
    {"PartitionCheckBox", &Settings::EnPartition},
    {"FormatCheckBox", &Settings::EnFormat},
    {"RWTestCheckBox", &Settings::EnRWTest},
    {"EEPROMCheckBox", &Settings::EnEEPROMUpdate},
    {"EEPROMVerifyBox", &Settings::EnVenderCheck},
    {"enU3CheckBox", &Settings::EnUSB30Check},
    {"Writetwoflashchk", &Settings::EnWriteTwoFlashes},
    {"cbCloneProduct", &Settings::EnCloneProduct},
    {"FWUpdateCheckBox", &Settings::EnFWUpdate},
    {"FWCheckBox", &Settings::EnFWCheck},
    {"SWCopyChkBox", &Settings::EnSWCopy},
    {"enFolderCPChk", &Settings::EnFolderCompare},
    {"bAdvCompareChk", &Settings::bAdvenceCompare},
};

// The text fields are arrays of different sizes, so their member pointers have different types and
// can't share a table. A function that returns a span gives them one common type.
struct EditField {
    const char* control;
    std::span<const char> (*text)(const Settings&);
};

// Makes one function per field. The span points into the record passed in, so it must not outlive
// that record.
template <auto Field>
std::span<const char> TextOf(const Settings& settings) {
    return settings.*Field;
}

constexpr EditField kEditFields[] = {
    {"VolumeLabeledEdit", &TextOf<&Settings::DiskLabel>},
    {"FwFileNameEdit", &TextOf<&Settings::FwFileName>},
    {"SwImgPathEdit", &TextOf<&Settings::SwImgPath>},
    {"DstISOEdit", &TextOf<&Settings::SwDstFolder>},
};

// Kept apart from the other edits so that ShowSerialEdits can write these three again on their
// own.
constexpr EditField kSerialEdits[] = {
    {"StringAEdit", &TextOf<&Settings::StringA>},
    {"StringBEdit", &TextOf<&Settings::StringB>},
    {"String3Edit", &TextOf<&Settings::String3>},
};

QString TextFrom(std::span<const char> field) {
    return QString::fromStdString(std::string(records::FieldText(field)));
}

// Visible and enabled by the control's own flags, whatever its panel shows.
bool OwnShown(const QWidget& control) {
    // isVisible() and isEnabled() would also report the state of the parents. A box inside a
    // hidden group still counts as shown here, as long as it was not hidden or disabled itself.
    return !control.isHidden() && !control.testAttribute(Qt::WA_ForceDisabled);
}

}  // namespace

// Copies the record into the controls, overwriting whatever the operator has typed or ticked there
// and not yet collected.
void TMainForm::ShowSettings() {
    for (const BoxField& box : kBoxFields) {
        // Any non-zero value shows as a tick, but the collection writes back exactly 1.
        Control<QCheckBox>(*this, box.control).setChecked(settings_.*box.field != 0);
    }
    for (const EditField& edit : kEditFields) {
        Control<QLineEdit>(*this, edit.control).setText(TextFrom(edit.text(settings_)));
    }
    ShowSerialEdits();
    Control<QComboBox>(*this, "FmtTypeComboBox").setCurrentIndex(settings_.DiskFormat);
    // The record holds the capacity's value, the list only a position. Both directions translate
    // through CapacityTable, so the list's items must stand in the table's order.
    Control<QComboBox>(*this, "CapChkCmbx")
        .setCurrentIndex(IndexOfValue(records::CapacityTable, settings_.Capacity));
    Control<QLineEdit>(*this, "FreeSpaceEdit").setText(QString::number(settings_.FreeSpace));
    Control<QPushButton>(*this, "ExecuteBtn").setText(records::MPAutorun != 0 ? "AUTO" : "START");
    UpdateYieldDisplay();
}

// Shows the serial texts again without touching the step boxes, the lists or the other edits.
void TMainForm::ShowSerialEdits() {
    for (const EditField& edit : kSerialEdits) {
        Control<QLineEdit>(*this, edit.control).setText(TextFrom(edit.text(settings_)));
    }
}

// A list that selects nothing leaves the record's value as it is.
void TMainForm::CollectSettings(Settings& settings) const {
    for (const BoxField& box : kBoxFields) {
        settings.*box.field = Control<QCheckBox>(*this, box.control).isChecked() ? 1 : 0;
    }
    const int fileSystem = Control<QComboBox>(*this, "FmtTypeComboBox").currentIndex();
    // An empty selection is -1, which the cast to a byte would turn into 255.
    if (fileSystem >= 0) {
        settings.DiskFormat = static_cast<std::uint8_t>(fileSystem);
    }
    const int capacity = Control<QComboBox>(*this, "CapChkCmbx").currentIndex();
    // The upper bound matters too: a list with more items than the table would otherwise read past
    // its end.
    if (capacity >= 0 && static_cast<std::size_t>(capacity) < records::CapacityTable.size()) {
        settings.Capacity = records::CapacityTable[static_cast<std::size_t>(capacity)];
    }
}

// Gathers what a run needs to know beyond the record, chiefly whether a step's box is shown and
// enabled, which its tick alone does not tell.
void TMainForm::CollectControls(LiveControls& controls) const {
    controls.eraseFlashTicked = Control<QCheckBox>(*this, "cbEraseFlash").isChecked();
    controls.hddFwRevCheckShown = OwnShown(Control<QCheckBox>(*this, "vfHDDFWRevChk"));
    controls.volLabelCheckShown = OwnShown(Control<QCheckBox>(*this, "vfVolLabelChk"));
    controls.partitionBoxShown = OwnShown(Control<QCheckBox>(*this, "PartitionCheckBox"));
    controls.formatBoxShown = OwnShown(Control<QCheckBox>(*this, "FormatCheckBox"));
    controls.rwTestBoxShown = OwnShown(Control<QCheckBox>(*this, "RWTestCheckBox"));
    controls.swCopyBoxShown = OwnShown(Control<QCheckBox>(*this, "SWCopyChkBox"));
    controls.folderCompareBoxShown = OwnShown(Control<QCheckBox>(*this, "enFolderCPChk"));
    const auto& mapBox = Control<QCheckBox>(*this, "StrA2DiskStrChk");
    controls.strA2DiskStrTicked = mapBox.isChecked();
    // Asks only whether the box is hidden. ApplyThirdString disables it when the batch supports a
    // third string, and OwnShown would then report it as not shown.
    controls.strA2DiskStrShown = !mapBox.isHidden();
    controls.strA2SnTicked = Control<QCheckBox>(*this, "StrA2SNChk").isChecked();
    controls.cloneProductTicked = Control<QCheckBox>(*this, "cbCloneProduct").isChecked();
    // Passed on as it is, so it is -1 when no file system is selected.
    controls.formatTypeIndex = Control<QComboBox>(*this, "FmtTypeComboBox").currentIndex();
    controls.swImgPathText = Control<QLineEdit>(*this, "SwImgPathEdit").text().toStdString();
    controls.eepromFamily = memory_.eepromFamily;
    controls.eepromTypeIndex = Control<QComboBox>(*this, "EEPROMType").currentIndex();
    controls.enableUsbFirstTicked = Control<QCheckBox>(*this, "EnableUSBFirst").isChecked();
}

// What a refresh forced off is saved as the operator left it.
Settings TMainForm::SettingsToSave() const {
    // Works on a copy, so saving does not change the settings in use.
    Settings settings = settings_;
    CollectSettings(settings);
    const auto& eepromBox = Control<QCheckBox>(*this, "EEPROMCheckBox");
    // Must come after the collection, which has just stored the box's present tick. If a refresh
    // unticked a box the operator had ticked, the collection writes 0 and this line puts the 1
    // back.
    settings.EnEEPROMUpdate = eepromUpdateForced_.SavedTick(eepromBox) ? 1 : 0;
    const auto& fwUpdateBox = Control<QCheckBox>(*this, "FWUpdateCheckBox");
    settings.EnFWUpdate = fwUpdateForced_.SavedTick(fwUpdateBox) ? 1 : 0;
    return settings;
}

}  // namespace station::window
