#pragma once
// The station's dialogs as windows. Any thread may ask: a port worker's box
// is shown on the window thread while the worker waits for the answer, as
// the operator expects (one box per question, the port held until it is
// answered). The window thread must keep handling events meanwhile, which
// the run does while its workers run.
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dialogs.h"

class QWidget;

namespace station::window {

class WindowDialogs final : public QObject, public platform::Dialogs {
    Q_OBJECT
  public:
    // Shows one box on the window thread and returns the answer; tests
    // replace it to answer without a person.
    using BoxPresenter = std::function<platform::MessageAnswer(const platform::MessageRequest&)>;

    explicit WindowDialogs(QWidget* owner);

    platform::MessageAnswer messageBox(const platform::MessageRequest& request) override;
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& initial, bool masked) override;
    std::optional<std::string> openFileName(const std::string& title,
                                            const std::string& filter) override;
    std::optional<std::string> saveFileName(const std::string& title,
                                            const std::string& filter) override;
    std::optional<std::string> chooseFolder(const std::string& title) override;

    void setBoxPresenter(BoxPresenter presenter) { presenter_ = std::move(presenter); }

    // The box as a person sees it: a modal message box with the request's
    // caption, text, icon and buttons.
    static platform::MessageAnswer ShowMessageBox(QWidget* owner,
                                                  const platform::MessageRequest& request);

    // Runs the calls other threads handed over, on the window thread.
    Q_INVOKABLE void RunPendingCalls();

  private:
    // Runs `call` on the window thread and waits for it.
    void OnWindowThread(const std::function<void()>& call);

    QWidget* owner_;
    BoxPresenter presenter_;
    std::mutex callsLock_;
    std::deque<std::function<void()>> pendingCalls_;
};

}  // namespace station::window
