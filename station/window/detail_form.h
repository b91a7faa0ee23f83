#pragma once
#include <QDialog>

namespace station::window {

// The device-information window of the selected port: thirteen read-only
// labelled edits, always on top. It is filled each time it becomes visible
// and does not follow the port while it stays open.
class TDetailForm : public QDialog {
    Q_OBJECT

  public:
    explicit TDetailForm(QWidget* parent = nullptr);

    // Fills the edits from SelectedPort's record and its bridge.
    void FormShow();

  protected:
    void showEvent(QShowEvent* event) override;  // filled, centred on the screen
};

}  // namespace station::window
