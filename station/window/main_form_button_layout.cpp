#include <QLabel>

#include "station/window/control_table.h"
#include "station/window/main_form_layout.h"
#include "station/window/main_form_layout_parts.h"

namespace station::window {
namespace {

using enum ControlKind;

// Panel3: the operator's buttons, the wait strip, the yield counter and the
// run's result texts. StatusEdit shares StatusLabel's place: both start
// hidden and are hidden together.
constexpr ControlSpec kButtonArea[] = {
    {"RefreshBtn", Button, "Refresh", 6, 12, 80, 28, kBold},
    {"ExecuteBtn", Button, "START", 90, 12, 80, 28, kBold},
    {"SafeRmBtn", Button, "Safe Remove", 174, 12, 96, 28, kBold},
    {"CloseBtn", Button, "Close", 274, 12, 80, 28, kBold},
    {"WaitPanel", Panel, "", 360, 2, 141, 48},
    {"YieldEdit", Edit, "Pass/Total", 570, 15, 76, 22},
    {"ResetYieldBtn", Button, "Reset", 650, 12, 56, 28},
    {"StatusLabel", Label, "", 712, 2, 130, 48, kHidden | kBold},
    {"StatusEdit", Edit, "Status ", 762, 15, 80, 22, kHidden | kReadOnly},
    {"USB3Panel", Label, "USB2.0", 848, 4, 150, 44, kHidden | kFramed | kRed | kBold},
    {"DblClickBtn", Button, "DblClickBtn", 1002, 12, 72, 28, kHidden},
};

// WaitPanel: the strip's picture (never shown itself; its size is the
// panel's) and the area a 145-pixel window of it is drawn into.
constexpr ControlSpec kWaitPanel[] = {
    {"Image1", Label, "", 0, 0, 141, 16, kHidden},
};
constexpr QRect kPaintBoxGeometry(0, 16, 145, 17);

// DebugPanel: test loop controls, not shown to operators.
constexpr ControlSpec kDebugPanel[] = {
    {"BtnStopTest", Button, "Stop Test", 4, 4, 70, 24},
    {"btnStartTest2", Button, "Start Test", 76, 4, 70, 24},
    {"lbTestLoopCnt", Label, "Loop Count", 4, 32, 142, 16},
    {"cbStopOnFailure", CheckBox, "StopOnFail", 4, 52, 142, 20, kChecked},
    {"cbFWUpdateNoReset", CheckBox, "FW no reset", 4, 76, 142, 20},
};

constexpr int kStatusLabelPixels = 40;
constexpr int kUsb3PanelPixels = 32;

void SetPixelSize(QWidget& control, int pixels) {
    QFont font = control.font();
    font.setPixelSize(pixels);
    control.setFont(font);
}

}  // namespace

void BuildButtonArea(QWidget& panel3) {
    BuildControls(panel3, kButtonArea);
    SetPixelSize(Child(panel3, "StatusLabel"), kStatusLabelPixels);
    SetPixelSize(Child(panel3, "USB3Panel"), kUsb3PanelPixels);
    static_cast<QLabel&>(Child(panel3, "StatusLabel")).setAlignment(Qt::AlignCenter);
    QWidget& waitPanel = Child(panel3, "WaitPanel");
    BuildControls(waitPanel, kWaitPanel);
    static_cast<QLabel&>(Child(waitPanel, "Image1")).setPixmap(WaitStripImage());
    auto* paintBox = new QWidget(&waitPanel);
    paintBox->setObjectName(QStringLiteral("PaintBox1"));
    paintBox->setGeometry(kPaintBoxGeometry);
}

void BuildDebugPanel(QWidget& panel) {
    BuildControls(panel, kDebugPanel);
}

}  // namespace station::window
