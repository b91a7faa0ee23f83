#pragma once
#include <QDialog>
#include <functional>

class QLabel;

namespace station::window {

// The result window: one large PASS or FAIL at the end of a run. Created
// once and shown and hidden, never recreated.
class TPassForm : public QDialog {
    Q_OBJECT

  public:
    explicit TPassForm(QWidget* parent = nullptr);

    int allPassed = 0;               // set by the run before ShowResult: non-zero PASS, zero FAIL
    void ShowResult();               // visible, raised, PASS or FAIL label
    std::function<void()> onClosed;  // the main window moves its focus then

    // Closing (the title bar, Escape) hides the window, then onClosed.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;  // centred on the desktop

  private:
    QLabel* passLabel_;
    QLabel* failLabel_;
};

}  // namespace station::window
