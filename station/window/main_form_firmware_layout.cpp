#include "station/window/control_table.h"
#include "station/window/main_form_layout_parts.h"

namespace station::window {
namespace {

using enum ControlKind;

// GroupBox3 "F/W Update". The file controls start disabled: neither
// firmware box starts ticked.
constexpr ControlSpec kFirmwareGroup[] = {
    {"FWUpdateCheckBox", CheckBox, "Firmware Update", 10, 20, 196, 20},
    {"FWCheckBox", CheckBox, "Firmware Check", 8, 42, 116, 20},
    {"cbEraseFlash", CheckBox, "Erase Flash", 126, 42, 88, 20, kHidden},
    {"LoadFWButton", Button, "Load F/W File", 10, 66, 196, 24, kDisabled},
    {"FwFileNameEdit", Edit, "", 10, 94, 196, 22, kDisabled},
};

// GroupBox4: the parallel flash of the QZ60413 family.
constexpr ControlSpec kFlashTypeGroup[] = {
    {"Q413FlashComboBox", ComboBox, "ATMELAT 49BV512|PMC OM39LV512|SST SST39LF512 ", 10, 20, 196,
     22},
};

}  // namespace

void BuildFirmwareGroups(QWidget& panel1) {
    QWidget& firmware = Child(panel1, "GroupBox3");
    BuildControls(firmware, kFirmwareGroup);
    Child(firmware, "FWUpdateCheckBox").setProperty("tag", 0);
    Child(firmware, "FWCheckBox").setProperty("tag", 1);
    BuildControls(Child(panel1, "GroupBox4"), kFlashTypeGroup);
}

}  // namespace station::window
