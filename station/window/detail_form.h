#pragma once
#include <QDialog>

namespace station::window {

// The device-information window of the selected port: thirteen read-only
// labelled edits, always on top. Its filling on show comes with the port
// selection; this is its layout.
class TDetailForm : public QDialog {
    Q_OBJECT

  public:
    explicit TDetailForm(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;  // centred on the screen
};

}  // namespace station::window
