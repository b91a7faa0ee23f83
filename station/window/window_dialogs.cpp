/*
 * Answers the platform layer's questions with Qt dialogs. Each request goes through
 * OnWindowThread, which runs it at once or queues it to the thread this object lives in and
 * blocks, and the result comes back in a local captured by reference. Message boxes and the open
 * and save choosers pass through replaceable presenters, while text input and the folder chooser
 * call Qt directly. Two tables translate button sets to Qt and clicked buttons back to answers.
 */
#include "station/window/window_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <array>
#include <utility>

namespace station::window {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

struct ButtonSet {
    MessageButtons buttons;
    QMessageBox::StandardButtons standard;
};

constexpr std::array<ButtonSet, 6> kButtonSets = {{
    {MessageButtons::Ok, QMessageBox::Ok},
    {MessageButtons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel},
    {MessageButtons::YesNo, QMessageBox::Yes | QMessageBox::No},
    {MessageButtons::YesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
    {MessageButtons::RetryCancel, QMessageBox::Retry | QMessageBox::Cancel},
    {MessageButtons::AbortRetryIgnore,
     QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
}};

struct AnswerOf {
    QMessageBox::StandardButton button;
    MessageAnswer answer;
};

// Has a row for each button that kButtonSets can show. A button added there needs one here too, or
// a click on it ends in AnswerOfButton's fallback.
constexpr std::array<AnswerOf, 7> kAnswers = {{
    {QMessageBox::Ok, MessageAnswer::Ok},
    {QMessageBox::Cancel, MessageAnswer::Cancel},
    {QMessageBox::Yes, MessageAnswer::Yes},
    {QMessageBox::No, MessageAnswer::No},
    {QMessageBox::Retry, MessageAnswer::Retry},
    {QMessageBox::Abort, MessageAnswer::Abort},
    {QMessageBox::Ignore, MessageAnswer::Ignore},
}};

QMessageBox::StandardButtons StandardButtonsOf(MessageButtons buttons) {
    for (const ButtonSet& set : kButtonSets) {
        if (set.buttons == buttons) {
            return set.standard;
        }
    }
    // A set without a row still gets one button, so the box can be answered.
    return QMessageBox::Ok;
}

// Closing a box by its title bar answers as its escape button would.
MessageAnswer AnswerOfButton(int button, MessageButtons buttons) {
    for (const AnswerOf& entry : kAnswers) {
        if (entry.button == button) {
            return entry.answer;
        }
    }
    // Reached only when exec returned a value with no row in kAnswers.
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    // None comes here through its break. With no default case, a compiler that checks enum
    // switches can point out an enumerator added later.
    return QMessageBox::NoIcon;
}

std::optional<std::string> Chosen(const QString& path) {
    // Qt's choosers give an empty path when cancelled; callers see nullopt instead, never an empty
    // name.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace

// The owner is kept as a pointer for the dialogs but is not made this object's QObject parent, so
// it does not delete it. The constructing thread becomes the one OnWindowThread targets, so
// construct this on the window thread.
WindowDialogs::WindowDialogs(QWidget* owner)
    : owner_(owner),
      presenter_([owner](const platform::MessageRequest& request) {
          return ShowMessageBox(owner, request);
      }),
      filePresenter_([owner](const platform::FileDialogRequest& request, FileDialogMode mode) {
          return ShowFileDialog(owner, request, mode);
      }) {}

MessageAnswer WindowDialogs::ShowMessageBox(QWidget* owner,
                                            const platform::MessageRequest& request) {
    // A request without an owner gives a box with no parent; exec still waits for its answer.
    QMessageBox box(IconOf(request.icon), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), StandardButtonsOf(request.buttons),
                    request.hasOwner ? owner : nullptr);
    return AnswerOfButton(box.exec(), request.buttons);
}

void WindowDialogs::OnWindowThread(const std::function<void()>& call) {
    // A blocking queued call to the caller's own thread would deadlock, so there the call is made
    // directly.
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    // The caller sleeps until the window thread's event loop has run the call, which keeps the
    // locals captured by reference alive. If the window thread were itself waiting for this caller
    // without handling events, neither would go on.
    QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
}

MessageAnswer WindowDialogs::messageBox(const platform::MessageRequest& request) {
    // Stands only if the call below does not run; otherwise the presenter's answer replaces it.
    MessageAnswer answer = platform::FirstButtonAnswer(request.buttons);
    OnWindowThread([&] { answer = presenter_(request); });
    return answer;
}

std::optional<std::string> WindowDialogs::inputBox(const std::string& caption,
                                                   const std::string& prompt,
                                                   const std::string& initial, bool masked) {
    std::optional<std::string> typed;
    OnWindowThread([&] {
        bool accepted = false;
        const QString text = QInputDialog::getText(owner_, QString::fromStdString(caption),
                                                   QString::fromStdString(prompt),
                                                   masked ? QLineEdit::Password : QLineEdit::Normal,
                                                   QString::fromStdString(initial), &accepted);
        // The flag, not the text, tells OK from Cancel: an empty text confirmed with OK returns an
        // empty string, Cancel returns nullopt.
        if (accepted) {
            typed = text.toStdString();
        }
    });
    return typed;
}

std::optional<std::string> WindowDialogs::ShowFileDialog(QWidget* owner,
                                                         const platform::FileDialogRequest& request,
                                                         FileDialogMode mode) {
    QFileDialog dialog(owner);
    SetUpFileDialog(dialog, request, mode);
    // The list is checked before front() is called, which is undefined on an empty one.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return Chosen(dialog.selectedFiles().front());
}

std::optional<std::string> WindowDialogs::openFileName(const platform::FileDialogRequest& request) {
    std::optional<std::string> chosen;
    // Differs from saveFileName only in the mode, so one replaced presenter serves both.
    OnWindowThread([&] { chosen = filePresenter_(request, FileDialogMode::Open); });
    return chosen;
}

std::optional<std::string> WindowDialogs::saveFileName(const platform::FileDialogRequest& request) {
    std::optional<std::string> chosen;
    OnWindowThread([&] { chosen = filePresenter_(request, FileDialogMode::Save); });
    return chosen;
}

std::optional<std::string> WindowDialogs::chooseFolder(const std::string& title) {
    std::optional<std::string> chosen;
    OnWindowThread([&] {
        // setFilePresenter has no effect here: this chooser appears even when the others are
        // replaced.
        chosen = Chosen(QFileDialog::getExistingDirectory(owner_, QString::fromStdString(title)));
    });
    return chosen;
}

}  // namespace station::window
