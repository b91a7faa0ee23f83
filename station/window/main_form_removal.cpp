// Safe removal of every recognised bridge: the Safe Remove button and the
// run's removal after a run. The bridges are removed side by side on
// threads of their own while the window keeps handling events; the station
// counts as busy until they have all ended, so nothing that starts a run,
// refreshes the devices or closes the station can act in the middle.
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "records/port_record.h"
#include "records/run_locks.h"
#include "station/run_messages.h"
#include "station/safe_removal.h"
#include "station/window/caption_colour.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"

namespace station::window {
namespace {

constexpr std::string_view kNotAllRemovedText = "Unable to remove all device!";
constexpr std::string_view kNotAllRemovedCaption = "Warning";
// How often the waiting window looks whether the removal threads have ended.
constexpr int kRemovalLookMs = 10;

}  // namespace

// A click the removal's own wait lets through (or one during a run) is not
// a second removal.
void TMainForm::SafeRmBtnClick() {
    if (busy()) {
        return;
    }
    SafeRemoveDevices();
}

// The caption is red while the removal runs; the refresh afterwards makes
// it green when nothing is left, and the window-text colour otherwise.
void TMainForm::SafeRemoveDevices() {
    if (records::ActivePortCount == 0) {
        return;
    }
    auto& button = Control<QPushButton>(*this, "SafeRmBtn");
    SetCaptionColour(button, "red");
    button.repaint();
    WaitForRemoval();
    RefreshDevices();
    if (records::ActivePortCount != 0) {
        ShowUnownedMessage(kNotAllRemovedText, kNotAllRemovedCaption,
                           platform::MessageIcon::Warning);
    }
}

// The window handles its events until every removal thread has ended; a
// timer of its own wakes it to look, so no thread needs to reach the window.
void TMainForm::WaitForRemoval() {
    removing_ = true;
    Control<QPushButton>(*this, "ExecuteBtn").setEnabled(false);
    QTimer look;
    look.start(kRemovalLookMs);
    {
        SafeRemoval removal(records::PortRecords.SnapshotAll(), records::ActivePortCount, {});
        while (!removal.Ended()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    removing_ = false;
}

}  // namespace station::window
