// The settings record shown in the controls after a settings file was
// loaded, section by section in the loader's order. A box or an edit set
// here runs its own handler when its state changes (they are connected to
// toggled and textChanged), so the couplings between the steps end as the
// last one set decides; a list position set here runs none.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "records/fixed_text.h"
#include "station/settings_file.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"
#include "station/window/settings_controls.h"

namespace station::window {

using namespace settings_controls;

namespace {

constexpr std::string_view kDefaultModel = "QZ";
constexpr char kFreeSpaceUnchecked[] = "Don't Care";
// The type list is fixed on its third entry (TableType 3).
constexpr int kFixedEepromType = 2;
// The INQUIRY identity a mapped StringA fills: 8 characters of vendor,
// then 16 of product.
constexpr qsizetype kVendorChars = 8;
constexpr qsizetype kProductChars = 16;

void Tick(const QWidget& form, const char* box, bool ticked) {
    Control<QCheckBox>(form, box).setChecked(ticked);
}

void Show(const QWidget& form, const char* edit, const QString& text) {
    Control<QLineEdit>(form, edit).setText(text);
}

void ShowField(const QWidget& form, const char* edit, std::span<const char> field) {
    Show(form, edit, TextFrom(field));
}

// A position the list does not offer selects nothing; the record keeps its
// value, which the collection leaves as it is.
void Select(const QWidget& form, const char* list, int position) {
    auto& combo = Control<QComboBox>(form, list);
    combo.setCurrentIndex(position >= 0 && position < combo.count() ? position : -1);
}

// 8-bit positions are signed, so 0xFF selects nothing.
int SignedPosition(std::uint8_t value) {
    return static_cast<std::int8_t>(value);
}

QString FreeSpaceText(const Settings& settings) {
    if (settings.EnFreeSpaceCheck == 0 || settings.FreeSpace == 0) {
        return kFreeSpaceUnchecked;
    }
    return QString::number(settings.FreeSpace);
}

}  // namespace

void TMainForm::ShowSettings() {
    ShowStationSettings();
    ShowStepSettings();
    ShowEepromSettings();
    ShowIdentitySettings();
    ShowVerifySettings();
    UpdateYieldDisplay();
}

// The model panel, the "RD Version" box and the START button's caption.
void TMainForm::ShowStationSettings() {
    auto& modelPanel = Control<QLabel>(*this, "ProdModalPanel");
    const QString model = TextFrom(settings_.ProductModel);
    modelPanel.setText(model);
    modelPanel.setVisible(model.toStdString() != kDefaultModel);
    Control<QCheckBox>(*this, "RDCheck").setVisible(settings_.MPVersion != 0);
    Control<QPushButton>(*this, "ExecuteBtn").setText(records::MPAutorun != 0 ? "AUTO" : "START");
}

void TMainForm::ShowStepSettings() {
    Select(*this, "CapChkCmbx", IndexOfValue(records::CapacityTable, settings_.Capacity));
    Show(*this, "FreeSpaceEdit", FreeSpaceText(settings_));
    Tick(*this, "PartitionCheckBox", settings_.EnPartition != 0);
    Tick(*this, "cbCloneProduct", settings_.EnCloneProduct != 0);
    ShowClusterSize();
    ShowFormatSettings();
    Tick(*this, "RWTestCheckBox", settings_.EnRWTest != 0);
    Tick(*this, "EEPROMCheckBox", settings_.EnEEPROMUpdate != 0);
    Control<QGroupBox>(*this, "GroupBox2").setVisible(settings_.EnEEPROMUpdate != 0);
    Tick(*this, "FWUpdateCheckBox", settings_.EnFWUpdate != 0);
    Tick(*this, "SWCopyChkBox", settings_.EnSWCopy != 0);
    ShowField(*this, "SwImgPathEdit", settings_.SwImgPath);
    ShowField(*this, "DstISOEdit", settings_.SwDstFolder);
    Tick(*this, "FWCheckBox", settings_.EnFWCheck != 0);
    Tick(*this, "enFolderCPChk", settings_.EnFolderCompare != 0);
    Tick(*this, "bAdvCompareChk", settings_.bAdvenceCompare != 0);
}

// The list shows only when the file names a cluster size (the loader has
// kept it only where the file system offers it).
void TMainForm::ShowClusterSize() {
    auto& list = Control<QComboBox>(*this, "FmtSecPerClusCbox");
    list.setVisible(settings_.clusterOptionShown != 0);
    if (settings_.clusterOptionShown != 0) {
        Select(*this, "FmtSecPerClusCbox",
               IndexOfValue(records::ClusterSizeTable, settings_.FmtSecPerClus));
    }
}

// A file system the list does not offer here (exFAT where the system
// cannot make it) selects nothing and stays in the record.
void TMainForm::ShowFormatSettings() {
    Tick(*this, "FormatCheckBox", settings_.EnFormat != 0);
    const bool formatTicked = Control<QCheckBox>(*this, "FormatCheckBox").isChecked();
    Control<QLineEdit>(*this, "VolumeLabeledEdit").setEnabled(formatTicked);
    Control<QComboBox>(*this, "FmtTypeComboBox").setEnabled(formatTicked);
    Select(*this, "FmtTypeComboBox", SignedPosition(settings_.DiskFormat));
    ShowField(*this, "VolumeLabeledEdit", settings_.DiskLabel);
    ShowField(*this, "FwFileNameEdit", settings_.FwFileName);
}

void TMainForm::ShowEepromSettings() {
    auto& typeList = Control<QComboBox>(*this, "EEPROMType");
    Select(*this, "EEPROMType", kFixedEepromType);
    typeList.setEnabled(false);
    Select(*this, "Q413FlashComboBox", SignedPosition(records::ParallelFlashType));
    Tick(*this, "StrA2DiskStrChk", settings_.MapToHDName != 0);
    auto& fromDiskSerial = Control<QCheckBox>(*this, "StrBFromDiskSNChk");
    fromDiskSerial.setVisible(settings_.StrBFromHDSN == 1);
    fromDiskSerial.setChecked(settings_.StrBFromHDSN == 1);
    auto& maxSerial = Control<QLineEdit>(*this, "maxSNEdit");
    maxSerial.setVisible(records::CheckMaxSn != 0);
    if (records::CheckMaxSn != 0) {
        maxSerial.setText(TextFrom(settings_.StringMaxSn));
    }
    Tick(*this, "ManuProdSosctlchk", settings_.EnManuProdStrSourceCtl != 0);
    Tick(*this, "InquirySosctlchk", settings_.EnInquiryStrSourceCtl != 0);
    EEPROMTypeChange();
}

void TMainForm::ShowIdentitySettings() {
    ShowField(*this, "VendorIDEdit", settings_.VenderID);
    ShowField(*this, "ProductIDEdit", settings_.ProductID);
    Show(*this, "TimerEdit", QString::number(settings_.StandbyTimer));
    ShowField(*this, "RevisionEdit", settings_.ProductRevsion);
    Show(*this, "OddSizeEdit", QString::number(settings_.ODDSize));
    const QString stringA = TextFrom(settings_.StringA);
    if (Control<QCheckBox>(*this, "StrA2DiskStrChk").isChecked()) {
        Show(*this, "VendorStrEdit", stringA.left(kVendorChars));
        Show(*this, "ProdStrEdit", stringA.mid(kVendorChars, kProductChars));
    } else {
        Show(*this, "StringAEdit", stringA);
    }
    ShowField(*this, "StringBEdit", settings_.StringB);
    ShowField(*this, "String3Edit", settings_.String3);
    ShowField(*this, "StringCEdit", settings_.StringC);
    Tick(*this, "Str3AutoInc", settings_.String3Inc != 0);
    Control<QCheckBox>(*this, "EnableUSBFirst").hide();
}

void TMainForm::ShowVerifySettings() {
    Tick(*this, "EEPROMVerifyBox", settings_.EnVenderCheck != 0);
    Control<QGroupBox>(*this, "EEVerifyGroup").setVisible(settings_.EnVenderCheck != 0);
    ShowField(*this, "vfVIDEdit", settings_.VerifyVenderID);
    ShowField(*this, "vfPIDEdit", settings_.VerifyProductID);
    ShowField(*this, "vfStringAEdit", settings_.VerifyStringA);
    ShowField(*this, "vfStringBEdit", settings_.VerifyStringB);
    ShowField(*this, "vfDiskNameEdit", settings_.DiskName);
    ShowField(*this, "vfVolumnLabelEdit", settings_.VolumeLabel);
    Tick(*this, "vfDiskNameChk", settings_.EnCheckDiskName != 0);
    Tick(*this, "vfVolLabelChk", settings_.EnCheckVolLabel != 0);
    ShowField(*this, "vfHDDFWRevEdit", settings_.HDDFwRev);
    Tick(*this, "vfHDDFWRevChk", settings_.EnCheckHDDFwRev != 0);
    Tick(*this, "enU3CheckBox", settings_.EnUSB30Check != 0);
}

void TMainForm::ShowSerialEdits() {
    for (const EditField& edit : kSerialEdits) {
        Control<QLineEdit>(*this, edit.control).setText(TextFrom(edit.text(settings_)));
    }
}

}  // namespace station::window
