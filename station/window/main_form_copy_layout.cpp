#include "station/window/control_table.h"
#include "station/window/main_form_layout_parts.h"

namespace station::window {
namespace {

using enum ControlKind;

// GroupBox5: the software image copied to each disk and its compare.
constexpr ControlSpec kCopyGroup[] = {
    {"SWCopyChkBox", CheckBox, "SW Copy", 10, 18, 80, 20},
    {"enFolderCPChk", CheckBox, "Folder Compare", 92, 18, 118, 20},
    {"bAdvCompareChk", CheckBox, "Advance Compare", 10, 40, 196, 20},
    {"SwImgPathEdit", Edit, "Src. Dir.", 72, 64, 134, 22},
    {"DstISOEdit", Edit, "Dest. Dir. ", 72, 88, 134, 22},
};

}  // namespace

void BuildCopyGroup(QWidget& group) {
    BuildControls(group, kCopyGroup);
}

}  // namespace station::window
