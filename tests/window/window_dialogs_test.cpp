// Message boxes as the operator sees them: asked from any thread, shown on
// the window thread, answered by a click.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "station/window/window_dialogs.h"
#include "tests/window/window_test_support.h"

namespace window_test {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageRequest;
using station::window::WindowDialogs;

// Presses the named button of the box that is open, once it is.
void PressWhenOpen(QMessageBox::StandardButton button, QString* seenText, QString* seenCaption) {
    // The shot is queued before the box exists and fires inside the event loop that runs while the
    // box waits. The captures are copies because this call has returned by then; the two strings
    // pointed to must still be alive.
    QTimer::singleShot(10, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is up yet, so another 10 ms shot is armed.
        if (box == nullptr) {
            PressWhenOpen(button, seenText, seenCaption);
            return;
        }
        *seenText = box->text();
        *seenCaption = box->windowTitle();
        // Text and caption are read first, since the click closes the box. The box must offer this
        // button: button() gives null for one it lacks.
        box->button(button)->click();
    });
}

// One row: the buttons asked for, the one pressed and the answer expected. Apart from Ok, no row
// presses the first button named, so a fixed first-button answer would fail.
struct AnswerCase {
    MessageButtons buttons;
    QMessageBox::StandardButton pressed;
    MessageAnswer answer;
};

TEST(WindowDialogsTest, TheBoxShowsTheRequestAndGivesThePressedButton) {
    const AnswerCase cases[] = {
        {MessageButtons::Ok, QMessageBox::Ok, MessageAnswer::Ok},
        {MessageButtons::YesNo, QMessageBox::No, MessageAnswer::No},
        {MessageButtons::RetryCancel, QMessageBox::Cancel, MessageAnswer::Cancel},
        {MessageButtons::AbortRetryIgnore, QMessageBox::Ignore, MessageAnswer::Ignore},
    };
    QWidget owner;
    for (const AnswerCase& c : cases) {
        QString text;
        QString caption;
        // Armed before the call below, which returns only once the box is answered.
        PressWhenOpen(c.pressed, &text, &caption);
        const MessageAnswer answer = WindowDialogs::ShowMessageBox(
            &owner, MessageRequest{"Write failed. Retry?", "Port 3", c.buttons,
                                   platform::MessageIcon::Warning, true});
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(text, "Write failed. Retry?");
        EXPECT_EQ(caption, "Port 3");
    }
}

TEST(WindowDialogsTest, AWorkersBoxIsShownOnTheWindowThreadWhileTheWorkerWaits) {
    QWidget owner;
    WindowDialogs dialogs(&owner);
    std::atomic<bool> onWindowThread{false};
    const std::thread::id windowThread = std::this_thread::get_id();
    // Stands in for a real box, so no click is needed. No differs from the initial Ok in answer,
    // so it must have come from here.
    dialogs.setBoxPresenter([&](const MessageRequest& request) {
        onWindowThread = std::this_thread::get_id() == windowThread;
        return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    });
    std::atomic<bool> answered{false};
    MessageAnswer answer = MessageAnswer::Ok;

    std::thread worker([&] {
        answer =
            dialogs.messageBox(MessageRequest{"Compare failed", "Port 9", MessageButtons::YesNo,
                                              platform::MessageIcon::Question, true});
        // Set last, so the loop below ends only after answer is written.
        answered = true;
    });
    // The worker's request is served by this thread's events; joining straight away would leave
    // both threads waiting.
    while (!answered) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();

    EXPECT_TRUE(onWindowThread);
    EXPECT_EQ(answer, MessageAnswer::No);
}

}  // namespace
}  // namespace window_test
