#include <QProgressBar>

#include "station/window/control_table.h"
#include "station/window/main_form_layout_parts.h"

namespace station::window {
namespace {

using enum ControlKind;

// Status bar: an empty panel, the progress panel (the bar lies over it) and
// the percent.
constexpr ControlSpec kStatusPanels[] = {
    {"StatusPanel0", Label, "", 0, 0, 360, 20, kFramed},
    {"StatusPanel1", Label, "", 360, 0, 260, 20, kFramed},
    {"StatusPanel2", Label, "0%", 620, 0, 50, 20, kFramed},
};

// Pure blue, as the station has always drawn its progress.
constexpr char kProgressStyle[] =
    "QProgressBar { border: 1px solid #808080; background: #ffffff; }"
    "QProgressBar::chunk { background: #0000ff; }";

}  // namespace

void BuildStatusBar(QWidget& statusBar) {
    BuildControls(statusBar, kStatusPanels);
    QWidget& progressPanel = Child(statusBar, "StatusPanel1");
    auto* bar = new QProgressBar(&progressPanel);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setStyleSheet(QString::fromLatin1(kProgressStyle));
    bar->setGeometry(progressPanel.rect());
    bar->hide();
}

}  // namespace station::window
