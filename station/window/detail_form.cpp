/*
 * Shows what is known of the selected port's device in a fixed-size dialog. The constructor builds
 * the panel and its edits from two tables; each showing then runs FormShow, which takes a snapshot
 * of the port records, reads the device's information and writes it into the edits. The table
 * kFieldTexts links edit names to members of DeviceInformation and serves both reading and writing
 * the edits.
 */
#include "station/window/detail_form.h"

#include <QLineEdit>

#include "records/port_record.h"
#include "station/device_information.h"
#include "station/window/control_lookup.h"
#include "station/window/control_table.h"
#include "station/window/main_form_layout.h"

namespace station::window {
namespace {

using enum ControlKind;

// The size leaves the same margin all round the panel: 575 - 6 - 563 = 6 at the right and 298 - 6
// - 286 = 6 at the bottom.
constexpr int kWidth = 575;
constexpr int kHeight = 298;
constexpr int kFontPixels = 11;

// The panel has a table of its own because it must exist before kFields can be built inside it.
constexpr ControlSpec kPanel[] = {
    {"DetailPanel", Panel, "", 6, 6, 563, 286},
};

// Two columns of read-only edits; String3Edit (the serial number) is not
// shown.
constexpr ControlSpec kFields[] = {
    {"VendorIDEdit", Edit, "Vendor ID", 134, 16, 140, 22, kReadOnly},
    {"ProductIDEdit", Edit, "Product ID", 134, 52, 140, 22, kReadOnly},
    {"ChipIDEdit", Edit, "ChipID ", 134, 88, 140, 22, kReadOnly},
    {"FwVerEdit", Edit, "Firmware Ver. ", 134, 124, 140, 22, kReadOnly},
    {"SFlashTypeEdit", Edit, "Flash Type", 134, 160, 140, 22, kReadOnly},
    {"DeviceTypeEdit", Edit, "Device Type", 134, 196, 140, 22, kReadOnly},
    {"String3Edit", Edit, "Serial Number String ", 134, 232, 140, 22, kReadOnly | kHidden},
    {"StringAEdit", Edit, "Manufacture String ", 412, 16, 140, 22, kReadOnly},
    {"StringBEdit", Edit, "USB Product String ", 412, 52, 140, 22, kReadOnly},
    {"ModNumEdit", Edit, "Disk Name", 412, 88, 140, 22, kReadOnly},
    {"DiskLetterEdit", Edit, "Disk Letter ", 412, 124, 140, 22, kReadOnly},
    {"HDCapEdit", Edit, "HDD Capacity ", 412, 160, 140, 22, kReadOnly},
    {"HDDFWRevEdit", Edit, "HDD FW Rev.", 412, 196, 140, 22, kReadOnly},
};

// Which text each edit shows.
struct FieldText {
    // Has to be the name of an edit in kFields; Control stops the program for any other name.
    const char* edit;
    // A pointer to member, so one loop can reach each text by its row.
    std::string DeviceInformation::*text;
};
// Rows are matched by name, so their order need not follow kFields. An edit without a row here
// would stay empty.
constexpr FieldText kFieldTexts[] = {
    {"VendorIDEdit", &DeviceInformation::vendorId},
    {"ProductIDEdit", &DeviceInformation::productId},
    {"ChipIDEdit", &DeviceInformation::chipId},
    {"StringAEdit", &DeviceInformation::manufacturer},
    {"FwVerEdit", &DeviceInformation::firmwareVersion},
    {"SFlashTypeEdit", &DeviceInformation::flashType},
    {"StringBEdit", &DeviceInformation::product},
    {"String3Edit", &DeviceInformation::serial},
    {"ModNumEdit", &DeviceInformation::diskName},
    {"DiskLetterEdit", &DeviceInformation::diskLetter},
    {"HDCapEdit", &DeviceInformation::capacity},
    {"HDDFWRevEdit", &DeviceInformation::driveFirmware},
    {"DeviceTypeEdit", &DeviceInformation::deviceType},
};

// Collects the texts now in the edits, which FormShow hands to ReadDeviceInformation together with
// the port's record.
DeviceInformation ShownFields(const QWidget& form) {
    DeviceInformation shown;
    for (const FieldText& field : kFieldTexts) {
        shown.*field.text = Control<QLineEdit>(form, field.edit).text().toStdString();
    }
    return shown;
}

void ShowFields(QWidget& form, const DeviceInformation& info) {
    for (const FieldText& field : kFieldTexts) {
        Control<QLineEdit>(form, field.edit).setText(QString::fromStdString(info.*field.text));
    }
}

}  // namespace

TDetailForm::TDetailForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DetailForm"));
    setWindowTitle(QStringLiteral("Device Information"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kWidth, kHeight);
    // Set before the controls are built: they inherit the font, and AddCaption measures each
    // caption's width with it. A later change would leave the labels at the old widths.
    setFont(StationFont(kFontPixels, false));
    BuildControls(*this, kPanel);
    BuildControls(Child(*this, "DetailPanel"), kFields);
}

void TDetailForm::FormShow() {
    const auto ports = records::PortRecords.SnapshotAll();
    // SelectedPort counts from 1, so port 1 is index 0. A selection of 0 gives -1 and fails the
    // range test, and the edits then keep their earlier texts.
    const std::int32_t index = records::SelectedPort - 1;
    if (index >= 0 && index < static_cast<std::int32_t>(ports.size())) {
        const auto& record = ports[static_cast<std::size_t>(index)];
        ShowFields(*this, ReadDeviceInformation(record, ShownFields(*this)));
    }
    // Done even without a valid selection, as it depends on the snapshot of all ports and not on
    // the selected one.
    Control<QLineEdit>(*this, "HDDFWRevEdit").setEnabled(DriveFirmwareEnabled(ports));
}

void TDetailForm::showEvent(QShowEvent* event) {
    // Filled and placed before the base class handles the event, so that the dialog does not first
    // appear with old texts.
    FormShow();
    CentreOnScreen(*this);
    QDialog::showEvent(event);
}

}  // namespace station::window
