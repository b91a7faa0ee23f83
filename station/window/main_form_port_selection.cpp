// The port tree's selection and the double click that opens the
// device-information window of the selected port.
#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

#include "records/port_record.h"
#include "records/run_locks.h"
#include "station/device_information.h"
#include "station/run_messages.h"
#include "station/window/control_lookup.h"
#include "station/window/detail_form.h"
#include "station/window/main_form.h"

namespace station::window {

void TMainForm::ConnectPortSelection() {
    auto& tree = Control<QTreeWidget>(*this, "TreeView1");
    auto& list = Control<QTreeWidget>(*this, "ListView1");
    connect(&tree, &QTreeWidget::clicked, this, &TMainForm::TreeView1Click);
    connect(&tree, &QTreeWidget::doubleClicked, this, &TMainForm::DblClickBtnClick);
    connect(&list, &QTreeWidget::doubleClicked, this, &TMainForm::DblClickBtnClick);
    connect(&Control<QPushButton>(*this, "DblClickBtn"), &QPushButton::clicked, this,
            &TMainForm::DblClickBtnClick);
}

// A click that leaves no node selected keeps the port chosen before.
void TMainForm::TreeView1Click() {
    auto& tree = Control<QTreeWidget>(*this, "TreeView1");
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        if (tree.topLevelItem(i)->isSelected()) {
            records::SelectedPort = i + 1;
            return;
        }
    }
}

// The list's rows only show the ports: the port shown is always the tree's.
// Outside RD mode the drive letter is still taken afresh.
void TMainForm::DblClickBtnClick() {
    if (records::ActivePortCount == 0) {
        return;
    }
    const bool rdMode = Control<QCheckBox>(*this, "RDCheck").isChecked();
    if (records::SelectedPort > 0) {
        if (RefreshSelectedDriveLetter() && rdMode) {
            detailForm_->show();
        }
    } else if (rdMode) {
        ShowPlainMessage(kSelectPortFirstText);
    }
}

}  // namespace station::window
