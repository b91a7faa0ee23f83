// The port list, the progress and the yield display: rebuilt from the
// records' snapshots on every port-status posting.
#include <QBrush>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include "station/port_list_rows.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"
#include "station/yield_counter_file.h"

namespace station::window {
namespace {

QColor ColourOf(CellStyle style) {
    switch (style) {
        case CellStyle::Failed:
            return Qt::red;
        case CellStyle::Passed:
            return Qt::blue;
        case CellStyle::Plain:
            break;
    }
    return Qt::black;
}

void StyleCell(QTreeWidgetItem& item, int column) {
    const CellStyle style = CellStyleOf(item.text(column).toStdString());
    QFont font = item.font(column);
    font.setBold(style != CellStyle::Plain);
    item.setFont(column, font);
    item.setForeground(column, QBrush(ColourOf(style)));
}

QTreeWidgetItem* RowItem(const PortListRow& row) {
    auto* item = new QTreeWidgetItem;
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
        const int c = static_cast<int>(column);
        item->setText(c, QString::fromStdString(row.cells[column]));
        if (c > 0) {
            item->setTextAlignment(c, Qt::AlignCenter);
            StyleCell(*item, c);
        }
    }
    return item;
}

}  // namespace

// Posted by workers, the run and the refresh. It counts each finished port
// into the yield once and saves the counters at once, so a crash later in
// the shift loses none of them.
void TMainForm::WMPortStatus() {
    portStatusPending_ = false;
    if (CountYield(records::PortRecords, settings_)) {
        (void)SaveYieldCounters(settings_);
    }
    const auto ports = records::PortRecords.SnapshotAll();
    FillPortList(ports);
    const std::int32_t recognised = busy() ? run_->recognisedCount() : recognisedCount_;
    if (const auto progress = OverallProgress(ports, recognised)) {
        SetOverallProgress(*progress);
    }
    UpdateYieldDisplay();
}

void TMainForm::FillPortList(
    const std::array<records::PortRecord, records::kStationPortCount>& ports) {
    PortListOptions options;
    options.showRwPerf = records::ShowRWPerf != 0;
    options.firmwareCheckColumn = settings_.EnFWCheck != 0;
    const auto rows = BuildPortListRows(ports, options);
    auto& list = Control<QTreeWidget>(*this, "ListView1");
    list.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        list.addTopLevelItem(RowItem(rows[i]));
        if (ports[i].isBridge != 0) {
            SetPortNodeImage(static_cast<int>(i), 1);
        }
    }
}

void TMainForm::SetOverallProgress(int percent) {
    Control<QProgressBar>(*this, "ProgressBar1").setValue(percent);
    auto& panel = Control<QLabel>(*this, "StatusPanel2");
    panel.setText(QString("%1%").arg(percent));
    panel.repaint();
}

void TMainForm::UpdateYieldDisplay() {
    Control<QLineEdit>(*this, "YieldEdit").setText(QString::fromStdString(YieldText(settings_)));
}

}  // namespace station::window
