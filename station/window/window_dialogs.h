#pragma once
// The station's dialogs as windows. Any thread may ask: a port worker's box
// is shown on the window thread while the worker waits for the answer, as
// the operator expects (one box per question, the port held until it is
// answered). The window thread must keep handling events meanwhile, which
// the run does while its workers run.
#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "platform/dialogs.h"
#include "station/window/file_filter.h"

class QWidget;

namespace station::window {

class WindowDialogs final : public QObject, public platform::Dialogs {
    Q_OBJECT
  public:
    // Shows one box on the window thread and returns the answer; tests
    // replace it to answer without a person.
    using BoxPresenter = std::function<platform::MessageAnswer(const platform::MessageRequest&)>;

    // Shows one file chooser on the window thread (Open or Save) and
    // returns the chosen name; tests replace it to choose without a person.
    using FilePresenter = std::function<std::optional<std::string>(
        const platform::FileDialogRequest&, FileDialogMode)>;

    explicit WindowDialogs(QWidget* owner);

    platform::MessageAnswer messageBox(const platform::MessageRequest& request) override;
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& initial, bool masked) override;
    std::optional<std::string> openFileName(const platform::FileDialogRequest& request) override;
    std::optional<std::string> saveFileName(const platform::FileDialogRequest& request) override;
    std::optional<std::string> chooseFolder(const std::string& title) override;

    void setBoxPresenter(BoxPresenter presenter) { presenter_ = std::move(presenter); }
    void setFilePresenter(FilePresenter presenter) { filePresenter_ = std::move(presenter); }

    // The box as a person sees it: a modal message box with the request's
    // caption, text, icon and buttons.
    static platform::MessageAnswer ShowMessageBox(QWidget* owner,
                                                  const platform::MessageRequest& request);
    // The chooser as a person sees it: a modal Qt file dialog set up by
    // SetUpFileDialog.
    static std::optional<std::string> ShowFileDialog(QWidget* owner,
                                                     const platform::FileDialogRequest& request,
                                                     FileDialogMode mode);

  private:
    // Runs `call` on the window thread and waits for it.
    void OnWindowThread(const std::function<void()>& call);

    QWidget* owner_;
    BoxPresenter presenter_;
    FilePresenter filePresenter_;
};

}  // namespace station::window
