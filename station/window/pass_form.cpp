/*
 * Shows the outcome of a run in a reusable fixed-size dialog. Two labels lie on top of each other,
 * and each showing makes just one of them visible according to allPassed. Closing hides the dialog
 * and then tells the owner through onClosed.
 */
#include "station/window/pass_form.h"

#include <QLabel>

#include "station/window/main_form_layout.h"

namespace station::window {
namespace {

constexpr int kWidth = 308;
constexpr int kHeight = 146;
constexpr int kResultPixels = 96;

// A label over the whole client area; it takes no clicks, so a click on
// the window does nothing.
QLabel* ResultLabel(QDialog& form, const char* name, const char* text, const QColor& colour) {
    auto* label = new QLabel(QString::fromLatin1(text), &form);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(0, 0, kWidth, kHeight);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(StationFont(kResultPixels, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

TPassForm::TPassForm(QWidget* parent)
    : QDialog(parent),
      passLabel_(ResultLabel(*this, "passLabel", "PASS", QColor(0, 160, 0))),
      failLabel_(ResultLabel(*this, "failLabel", "FAIL", Qt::red)) {
    setObjectName(QStringLiteral("PassForm"));
    setWindowTitle(QStringLiteral("Result"));
    setFixedSize(kWidth, kHeight);
    failLabel_->hide();
}

// The labels are switched before show, so the previous result does not flash up. When the window
// is already open, show changes nothing, and raise and activateWindow bring it forward.
void TPassForm::ShowResult() {
    passLabel_->setVisible(allPassed != 0);
    failLabel_->setVisible(allPassed == 0);
    show();
    raise();
    activateWindow();
}

void TPassForm::done(int result) {
    QDialog::done(result);
    // The base call has already hidden the dialog, so the callback can move the focus elsewhere.
    // An unset std::function would throw if called, hence the test.
    if (onClosed) {
        onClosed();
    }
}

void TPassForm::showEvent(QShowEvent* event) {
    CentreOnScreen(*this);
    QDialog::showEvent(event);
}

}  // namespace station::window
