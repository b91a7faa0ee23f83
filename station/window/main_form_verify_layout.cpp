#include "station/window/control_table.h"
#include "station/window/main_form_layout_parts.h"

namespace station::window {
namespace {

using enum ControlKind;

// EEVerifyGroup "EEPROM Verify Setting": the identity the run compares;
// the last three fields are compared only when their box is ticked.
constexpr ControlSpec kVerifyGroup[] = {
    {"vfVIDEdit", Edit, "VID", 126, 20, 56, 22},
    {"vfPIDEdit", Edit, "PID", 218, 20, 58, 22},
    {"vfStringAEdit", Edit, "Manuf. String ", 126, 46, 150, 22},
    {"vfStringBEdit", Edit, "USB Prod.String ", 126, 72, 150, 22},
    {"vfDiskNameChk", CheckBox, "Disk Name", 10, 99, 112, 20},
    {"vfDiskNameEdit", Edit, "", 126, 98, 150, 22},
    {"vfVolLabelChk", CheckBox, "Volume Label", 10, 125, 112, 20},
    {"vfVolumnLabelEdit", Edit, "", 126, 124, 150, 22},
    {"vfHDDFWRevChk", CheckBox, "HDD FW Rev.", 10, 151, 112, 20},
    {"vfHDDFWRevEdit", Edit, "", 126, 150, 150, 22},
};

}  // namespace

void BuildVerifyGroup(QWidget& group) {
    BuildControls(group, kVerifyGroup);
}

}  // namespace station::window
