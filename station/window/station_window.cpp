/*
 * Runs the station's Qt session from start to exit. It builds the application object, then the
 * main form, hands the form's dialogs to the platform layer, and enters the event loop only if the
 * form starts. On the way out the form is destroyed first and its dialogs are uninstalled after
 * it.
 */
#include "station/window/station_window.h"

#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "platform/platform.h"
#include "station/station_lifecycle.h"
#include "station/window/main_form.h"
#include "station/window/main_form_layout.h"

namespace station::window {
namespace {

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return value != nullptr && *value != '\0';
}

// An exception must not cross the event loop; one that reaches here ends
// the station after saying what it was.
class StationApplication final : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            std::cerr << "QZMassProd: " << error.what() << '\n';
        } catch (...) {
            std::cerr << "QZMassProd: an unknown error ended the station\n";
        }
        // Reached only from a catch, since the try returns. abort does not unwind, so the teardown
        // in RunStationWindow is skipped.
        std::abort();
    }
};

}  // namespace

bool DisplayAvailable() {
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
           EnvironmentSet("QT_QPA_PLATFORM");
}

int RunStationWindow(int argc, char** argv) {
    // Qt needs the application object before the first widget; declared ahead of the form, it also
    // outlives it.
    StationApplication application(argc, argv);
    QApplication::setApplicationName(
        QString::fromUtf8(kApplicationTitle.data(), static_cast<int>(kApplicationTitle.size())));
    UseStationFont();
    auto mainForm = std::make_unique<TMainForm>();
    platform::installDialogs(&mainForm->dialogs());
    // Stays 1 when Start returns false; the teardown below still runs.
    int status = 1;
    if (mainForm->Start()) {
        mainForm->show();
        CentreOnScreen(*mainForm);
        status = QApplication::exec();
    }
    // Its last saves may still have something to say.
    mainForm.reset();
    platform::installDialogs(nullptr);
    return status;
}

}  // namespace station::window
