// The settings panels' handlers: which groups show, which controls are
// enabled, the boxes that exclude each other, and the settings taken over
// at once from a list or an edit.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bridge/eeprom_image.h"
#include "bridge/eeprom_templates.h"
#include "records/production_settings.h"
#include "station/run_messages.h"
#include "station/standby_minutes.h"
#include "station/window/control_lookup.h"
#include "station/window/edit_filters.h"
#include "station/window/main_form.h"
#include "station/window/settings_controls.h"

namespace station::window {
namespace {

using settings_controls::OwnShown;

// Positions in FmtTypeComboBox, compared with its currentIndex: the list's entries must keep this
// order, NTFS at 0 and FAT32 at 1, or the label limit and the cluster choice apply to the wrong
// file system.
constexpr int kFat32Index = 1;
constexpr int kNtfsIndex = 0;
constexpr int kFat32LabelChars = 11;
constexpr std::string_view kFat32LabelText = "FAT32 only support Volume label 11 characters!";
constexpr std::string_view kFat32LabelCaption = "Message";
constexpr int kStringCChars = 30;
// Position 29 lies just before the last character of a full 30-character text.
constexpr int kStringCCaret = kStringCChars - 1;

constexpr const char* kNumberEdits[] = {"TimerEdit", "RevisionEdit", "OddSizeEdit"};

// toggled fires on every change of state, also when code calls setChecked, but not when the state
// stays the same. The boxes that untick each other rely on both: the other box's handler runs, and
// the chain then ends.
void ConnectBox(TMainForm& form, const char* name, void (TMainForm::*handler)()) {
    QObject::connect(&Control<QCheckBox>(form, name), &QCheckBox::toggled, &form,
                     [&form, handler] { (form.*handler)(); });
}

// textChanged also fires when code sets the text, so a handler that corrects its own edit can be
// entered again from inside itself and must settle on the second pass.
void ConnectEdit(TMainForm& form, const char* name, void (TMainForm::*handler)()) {
    QObject::connect(&Control<QLineEdit>(form, name), &QLineEdit::textChanged, &form,
                     [&form, handler] { (form.*handler)(); });
}

// activated fires only when the operator picks an entry, not when code moves the index. Code that
// depends on the handler's effect has to call it directly, as ShowFlashTypeGroupForBatch does with
// Q413FlashTypeChange.
void ConnectList(TMainForm& form, const char* name, void (TMainForm::*handler)()) {
    QObject::connect(&Control<QComboBox>(form, name), &QComboBox::activated, &form,
                     [&form, handler] { (form.*handler)(); });
}

// The table entry at a list's position; none when it selects nothing.
template <typename Table>
std::optional<typename Table::value_type> EntryAt(const Table& table, int index) {
    // The sign is tested before the cast, since -1 as size_t would become a huge number. With a
    // table of 4 entries, positions 0 to 3 give a value and 4 gives none.
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) {
        return std::nullopt;
    }
    return table[static_cast<std::size_t>(index)];
}

// Controls enabled exactly while the source box is ticked, when the batch
// offers the box; all enabled when it does not.
void FollowSourceBox(const TMainForm& form, const char* box,
                     std::initializer_list<const char*> controls) {
    const auto& source = Control<QCheckBox>(form, box);
    const bool enabled = !OwnShown(source) || source.isChecked();
    for (const char* name : controls) {
        Control<QWidget>(form, name).setEnabled(enabled);
    }
}

}  // namespace

void TMainForm::ConnectPanelHandlers() {
    connect(&Control<QPushButton>(*this, "CloseBtn"), &QPushButton::clicked, this,
            &TMainForm::CloseBtnClick);
    connect(&Control<QPushButton>(*this, "RefreshBtn"), &QPushButton::clicked, this,
            &TMainForm::RefreshBtnClick);
    connect(&Control<QPushButton>(*this, "BtnStopTest"), &QPushButton::clicked, this,
            &TMainForm::BtnStopTestClick);
    ConnectBox(*this, "EEPROMCheckBox", &TMainForm::EEPROM_Update_Checked);
    ConnectBox(*this, "FormatCheckBox", &TMainForm::Format_Checked);
    ConnectBox(*this, "EEPROMVerifyBox", &TMainForm::EEPROMVerifyBoxClick);
    ConnectBox(*this, "StrBFromDiskSNChk", &TMainForm::StrBFromDiskSNChkClick);
    ConnectBox(*this, "cbCloneProduct", &TMainForm::cbCloneProductClick);
    ConnectBox(*this, "InquirySosctlchk", &TMainForm::InquirySosctlchkClick);
    ConnectBox(*this, "ManuProdSosctlchk", &TMainForm::ManuProdSosctlchkClick);
    ConnectEdit(*this, "VolumeLabeledEdit", &TMainForm::FFsFmtChange);
    ConnectEdit(*this, "TimerEdit", &TMainForm::TimerEditChange);
    ConnectEdit(*this, "StringCEdit", &TMainForm::StringCEditChange);
    ConnectList(*this, "FmtTypeComboBox", &TMainForm::FFsFmtChange);
    ConnectList(*this, "Q413FlashComboBox", &TMainForm::Q413FlashTypeChange);
    ConnectList(*this, "CapChkCmbx", &TMainForm::CapChkCmbxChange);
    ConnectList(*this, "FmtSecPerClusCbox", &TMainForm::FmtSecPerClusCboxChange);
    for (const char* name : kNumberEdits) {
        TimerEditKeyPress(Control<QLineEdit>(*this, name));
    }
    ConnectFirmwareHandlers();
}

// Ticking the EEPROM box unticks EEPROMVerifyBox, whose own handler then hides EEVerifyGroup. The
// flash type group serves the firmware update as well, so unticking hides it only if that box is
// off too or the batch has no parallel family.
void TMainForm::EEPROM_Update_Checked() {
    auto& settingsGroup = Control<QGroupBox>(*this, "GroupBox2");
    auto& flashGroup = Control<QGroupBox>(*this, "GroupBox4");
    if (Control<QCheckBox>(*this, "EEPROMCheckBox").isChecked()) {
        settingsGroup.show();
        ShowFlashTypeGroupForBatch();
        Control<QCheckBox>(*this, "EEPROMVerifyBox").setChecked(false);
    } else if (records::ParallelFamilyPresent != 0 &&
               Control<QCheckBox>(*this, "FWUpdateCheckBox").isChecked()) {
        settingsGroup.hide();
        flashGroup.show();
    } else {
        settingsGroup.hide();
        flashGroup.hide();
        // With the group hidden no flash type may linger from an earlier choice; the branch above
        // keeps the type because the firmware update still needs it.
        records::ParallelFlashType = records::kParallelFlashTypeNone;
    }
    Control<QCheckBox>(*this, "EnableUSBFirst").hide();
}

// The parallel flash of the QZ60413 family is chosen only for such a batch.
void TMainForm::ShowFlashTypeGroupForBatch() {
    auto& flashGroup = Control<QGroupBox>(*this, "GroupBox4");
    if (records::ParallelFamilyPresent != 0) {
        flashGroup.show();
        // The type may have been reset to none while the group was hidden, so it is read again
        // from the entry the list still shows.
        Q413FlashTypeChange();
    } else {
        flashGroup.hide();
        records::ParallelFlashType = records::kParallelFlashTypeNone;
    }
}

void TMainForm::Format_Checked() {
    const bool format = Control<QCheckBox>(*this, "FormatCheckBox").isChecked();
    Control<QLineEdit>(*this, "VolumeLabeledEdit").setEnabled(format);
    Control<QComboBox>(*this, "FmtTypeComboBox").setEnabled(format);
    // The partition box is overwritten at each toggle of the format box, in both directions; its
    // own tick does not act back on the format box here.
    Control<QCheckBox>(*this, "PartitionCheckBox").setChecked(format);
}

// Serves both the label edit and the file system list, so a label typed under NTFS is checked
// against the FAT32 limit as soon as FAT32 is picked.
void TMainForm::FFsFmtChange() {
    const int fileSystem = Control<QComboBox>(*this, "FmtTypeComboBox").currentIndex();
    if (fileSystem == kFat32Index &&
        CutToLength(Control<QLineEdit>(*this, "VolumeLabeledEdit"), kFat32LabelChars)) {
        ShowUnownedMessage(kFat32LabelText, kFat32LabelCaption);
    }
    auto& clusterList = Control<QComboBox>(*this, "FmtSecPerClusCbox");
    if (fileSystem != kNtfsIndex) {
        clusterList.hide();
    } else if (settings_.clusterOptionShown >= 1) {
        clusterList.show();
    }
}

// An empty list position (-1) stands for no flash type.
void TMainForm::Q413FlashTypeChange() {
    const int index = Control<QComboBox>(*this, "Q413FlashComboBox").currentIndex();
    // The list position is itself the stored type: the second entry stores 1. Without the test, -1
    // would be cast to 255.
    records::ParallelFlashType =
        index < 0 ? records::kParallelFlashTypeNone : static_cast<std::uint8_t>(index);
}

void TMainForm::CapChkCmbxChange() {
    const int index = Control<QComboBox>(*this, "CapChkCmbx").currentIndex();
    // The list position indexes CapacityTable directly, so the list must be filled in the table's
    // order. A position outside the table leaves the previous capacity in place.
    if (const auto capacity = EntryAt(records::CapacityTable, index)) {
        settings_.Capacity = *capacity;
    }
}

void TMainForm::FmtSecPerClusCboxChange() {
    if (Control<QComboBox>(*this, "FmtTypeComboBox").currentIndex() == kFat32Index) {
        // FAT32 stores 0 whatever entry is picked; for other file systems the position selects
        // from ClusterSizeTable, and one outside the table changes nothing.
        settings_.FmtSecPerClus = 0;
        return;
    }
    const int index = Control<QComboBox>(*this, "FmtSecPerClusCbox").currentIndex();
    if (const auto clusterBytes = EntryAt(records::ClusterSizeTable, index)) {
        settings_.FmtSecPerClus = *clusterBytes;
    }
}

// Minutes beyond what the batch's standby byte carries would wrap round to
// a short time: the edit shows, and the setting keeps, the most it holds.
void TMainForm::TimerEditChange() {
    auto& edit = Control<QLineEdit>(*this, "TimerEdit");
    if (edit.text().isEmpty()) {
        settings_.StandbyTimer = 0;
        return;
    }
    const auto minutes = DecimalValue(edit.text());
    if (!minutes) {
        // The setting keeps its last valid value while the edit holds text that is no number.
        ShowPlainMessage("'" + edit.text().toStdString() + "' is not a valid integer value");
        return;
    }
    const std::int32_t limit = StandbyMinutesLimit();
    // The setting is stored before the text is corrected. With a limit of 20, typing 30 stores 20
    // and sets the text to "20"; that change enters this handler again, where 20 is not above the
    // limit, and it ends there.
    settings_.StandbyTimer = std::min(*minutes, limit);
    if (*minutes > limit) {
        edit.setText(QString::number(limit));
    }
}

void TMainForm::EEPROMVerifyBoxClick() {
    auto& verifyGroup = Control<QGroupBox>(*this, "EEVerifyGroup");
    if (Control<QCheckBox>(*this, "EEPROMVerifyBox").isChecked()) {
        // Unticking runs EEPROM_Update_Checked at once, so GroupBox2 is already hidden when the
        // verify group appears.
        Control<QCheckBox>(*this, "EEPROMCheckBox").setChecked(false);
        verifyGroup.show();
    } else {
        verifyGroup.hide();
    }
}

// The product string comes from the drive's serial number, or from the
// edit unless that holds nothing.
void TMainForm::StrBFromDiskSNChkClick() {
    const auto& fromDisk = Control<QCheckBox>(*this, "StrBFromDiskSNChk");
    auto& stringB = Control<QLineEdit>(*this, "StringBEdit");
    // isHidden asks about the box itself, where isVisible would also be false whenever a parent is
    // hidden. A tick left on a hidden box does not count.
    const bool useDisk = !fromDisk.isHidden() && fromDisk.isChecked();
    stringB.setEnabled(!useDisk);
    const bool noText = bridge::IsNullText(stringB.text().toStdString()) != 0;
    // The image gets the no-string index only when the disk is not the source and the edit holds
    // nothing; with the disk as source an empty edit still gets the product index.
    const std::uint8_t index =
        useDisk || !noText ? bridge::kIndexProduct : bridge::kIndexNoProductString;
    const auto offset = settings_.EepromLayout[records::EepromLayoutEntry::productIndexOffset];
    // The offset is signed and depends on the loaded layout: a negative one, or one past the
    // image's end, writes nothing.
    if (offset >= 0 && static_cast<std::size_t>(offset) < settings_.EepromImage.size()) {
        settings_.EepromImage[static_cast<std::size_t>(offset)] = index;
    }
}

void TMainForm::StringCEditChange() {
    auto& edit = Control<QLineEdit>(*this, "StringCEdit");
    if (CutToLength(edit, kStringCChars)) {
        edit.setCursorPosition(kStringCCaret);
    }
}

// Nothing in a run reacts to the debug panel's stop.
void TMainForm::BtnStopTestClick() {}

// The box's state is read where it matters: the refresh, the collection
// and the run.
void TMainForm::cbCloneProductClick() {}

void TMainForm::InquirySosctlchkClick() {
    // While this box is offered but unticked the three controls are disabled; when it is not
    // offered they stay enabled whatever its tick.
    FollowSourceBox(*this, "InquirySosctlchk", {"VendorStrEdit", "ProdStrEdit", "StrALabel"});
}

void TMainForm::ManuProdSosctlchkClick() {
    FollowSourceBox(*this, "ManuProdSosctlchk", {"StringCEdit", "StringBEdit"});
}

}  // namespace station::window
