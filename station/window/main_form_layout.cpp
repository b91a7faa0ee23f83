/*
 * Builds the main window's control tree from the top down: four stacked areas first, then each
 * area's or group's contents by its own builder. Their heights, 304 + 268 + 51 + 20, fill the
 * 643-pixel client area.
 */
#include "station/window/main_form_layout.h"

#include "station/window/control_table.h"
#include "station/window/main_form_layout_parts.h"

namespace station::window {
namespace {

// The four areas, top to bottom: settings, ports, buttons, status bar.
constexpr ControlSpec kAreas[] = {
    {"Panel1", ControlKind::Panel, "", 0, 0, 1080, 304},
    {"Panel2", ControlKind::Panel, "", 0, 304, 1080, 268},
    {"Panel3", ControlKind::Panel, "", 0, 572, 1080, 51},
    {"StatusBar1", ControlKind::Panel, "", 0, 623, 1080, 20},
};

}  // namespace

void BuildMainFormLayout(QWidget& form) {
    BuildControls(form, kAreas);
    QWidget& panel1 = Child(form, "Panel1");
    // Goes before the group builders, which look up their parents inside Panel1 by name.
    BuildSettingsArea(panel1);
    BuildEepromGroup(Child(panel1, "GroupBox2"));
    BuildVerifyGroup(Child(panel1, "EEVerifyGroup"));
    BuildFirmwareGroups(panel1);
    BuildCopyGroup(Child(panel1, "GroupBox5"));
    BuildPortArea(Child(form, "Panel2"));
    BuildButtonArea(Child(form, "Panel3"));
    BuildDebugPanel(Child(panel1, "DebugPanel"));
    BuildStatusBar(Child(form, "StatusBar1"));
}

}  // namespace station::window
