#include <QLineEdit>

#include "station/window/control_table.h"
#include "station/window/main_form_layout_parts.h"

namespace station::window {
namespace {

using enum ControlKind;

// GroupBox2 "EEPROM Setting": identity edits on the left, their options on
// the right. VendorStrEdit, ProdStrEdit and StrALabel (Map to HDD String)
// take StringAEdit's row when that box is ticked; StringBEdit sits 24 pixels
// below StringCEdit, which the third string's support moves it up to.
constexpr ControlSpec kEepromGroup[] = {
    {"EEPROMType", ComboBox, "Type 1|Type 2|Type 3", 126, 20, 150, 22},
    {"StrA2SNChk", CheckBox, "Map to S/N", 284, 21, 180, 20},
    {"VendorIDEdit", Edit, "VID", 126, 44, 56, 22},
    {"ProductIDEdit", Edit, "PID", 218, 44, 58, 22},
    {"StrA2DiskStrChk", CheckBox, "Map to HDD String", 284, 45, 180, 20},
    {"StringAEdit", Edit, "Manuf. String ", 126, 68, 150, 22},
    {"StrALabel", Label, "Manuf.String", 6, 72, 116, 16, kHidden | kAlignRight},
    {"VendorStrEdit", Edit, "", 126, 68, 58, 22, kHidden},
    {"ProdStrEdit", Edit, "", 188, 68, 88, 22, kHidden},
    {"StrAAutoInc", CheckBox, "Auto Increase", 284, 69, 180, 20},
    {"StringCEdit", Edit, "Manuf.String ", 126, 92, 150, 22},
    {"StringBEdit", Edit, "USB Prod.String ", 126, 116, 150, 22},
    {"StrBFromDiskSNChk", CheckBox, "From HDD SN", 284, 117, 180, 20},
    {"Panel4", Panel, "", 4, 140, 462, 70},
    {"TimerEdit", Edit, "Standby Timer(Min.)", 126, 214, 60, 22},
    {"RevisionEdit", Edit, "Product Revision", 396, 214, 68, 22},
    {"OddSizeEdit", Edit, "ODD Size(MB)", 126, 240, 60, 22},
    {"ManuProdSosctlchk", CheckBox, "Manu_Prod String Source Ctrl", 10, 268, 222, 20},
    {"InquirySosctlchk", CheckBox, "Inquiry String Source Ctrl", 240, 268, 224, 20},
};

// Panel4: the serial number string and what goes with it (hidden as a
// whole with table Type 1).
constexpr ControlSpec kSerialPanel[] = {
    {"String3Edit", Edit, "S/N String ", 122, 2, 150, 22},
    {"Str3AutoInc", CheckBox, "Auto Increase", 280, 3, 176, 20},
    {"maxSNEdit", Edit, "Max S/N ", 122, 25, 150, 22},
    {"EnableUSBFirst", CheckBox, "Enable USB before Detect Device ", 6, 48, 300, 20},
};

// The edits' Tag: which field one shared change handler writes.
struct ControlTag {
    const char* name;
    int tag;
};
constexpr ControlTag kTags[] = {
    {"StringAEdit", 0}, {"StringBEdit", 1}, {"String3Edit", 2},  {"VendorStrEdit", 3},
    {"ProdStrEdit", 4}, {"StringCEdit", 5}, {"VendorIDEdit", 0}, {"ProductIDEdit", 1},
};

// The standby timer takes at most eight digits.
constexpr int kTimerEditMaxLength = 8;

}  // namespace

void BuildEepromGroup(QWidget& group) {
    BuildControls(group, kEepromGroup);
    BuildControls(Child(group, "Panel4"), kSerialPanel);
    for (const ControlTag& tag : kTags) {
        Child(group, tag.name).setProperty("tag", tag.tag);
    }
    static_cast<QLineEdit&>(Child(group, "TimerEdit")).setMaxLength(kTimerEditMaxLength);
}

}  // namespace station::window
