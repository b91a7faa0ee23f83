#pragma once
// A station with its main window on a simulated world: twenty station
// ports, a bridge of chip type 4 with an ATA disk on as many as asked, a
// program folder of its own holding "QZMassProd.ini" (every step the
// default bridge passes), the pattern file and a software image, the
// virtual clock, and every message box answered by its first button and
// recorded.
//
//   WindowStation station(run_test::Bridges(20));
//   ASSERT_TRUE(station.Start());
//   station.Click("ExecuteBtn");
#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "records/fixed_text.h"
#include "records/production_settings.h"
#include "station/settings_file.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"
#include "tests/station/run_station.h"
#include "tests/support/all_steps.h"
#include "tests/support/sim_world.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/world_text.h"

namespace window_test {

namespace fs = std::filesystem;

using SettingsEdit = std::function<void(records::ProductionSettings&)>;

class WindowStation {
  public:
    explicit WindowStation(const std::string& worldText, const SettingsEdit& edit = {},
                           bool writeSettingsFile = true)
        : sim_(support::ParseWorldText(support::WorldSection("window") + worldText, "window-test"),
               support::Boxes::Recorded, support::kVirtualClock, "qz-window-") {
        sim_.platform().simSystem().setProgramFolder(folder());
        Write("RWPattern.txt", run_test::PatternText(0));
        Write("image/setup.exe", "MZ setup");
        Write("image/readme.txt", "read me");
        if (writeSettingsFile) {
            records::ProductionSettings settings;
            support::AllStepsOn(settings, folder() / "RWPattern.txt");
            records::CopyText(settings.SwImgPath, (folder() / "image").string());
            settings.MPResetWait = 10;
            settings.EEPROMRetry = 3;
            if (edit) {
                edit(settings);
            }
            station::SaveIniSettings(folder() / "QZMassProd.ini", settings);
        }
        form_ = std::make_unique<station::window::TMainForm>();
        platform::installDialogs(&form_->dialogs());
        form_->dialogs().setBoxPresenter([this](const platform::MessageRequest& request) {
            boxes_.push_back(request);
            return platform::FirstButtonAnswer(request.buttons);
        });
    }
    ~WindowStation() {
        form_.reset();
        platform::installDialogs(&sim_.dialogs());
    }
    WindowStation(const WindowStation&) = delete;
    WindowStation& operator=(const WindowStation&) = delete;

    bool Start() { return form_->Start(); }

    station::window::TMainForm& form() { return *form_; }
    sim::World& world() { return sim_.world(); }
    sim::VirtualClock& clock() { return sim_.clock(); }
    const fs::path& folder() const { return sim_.folder(); }

    template <typename T>
    T& Control(const char* name) {
        return station::window::Control<T>(*form_, name);
    }
    void Click(const char* button) {
        QTest::mouseClick(&Control<QAbstractButton>(button), Qt::LeftButton);
    }

    // Lets the window's tick look at the clock and the device changes.
    void Tick() {
        QTest::qWait(60);
        QCoreApplication::processEvents();
    }
    // The window takes what happened so far at the time it happened, then
    // the virtual clock moves on and the window's tick looks again.
    void Elapse(std::uint32_t milliseconds) {
        Tick();
        clock().elapse(milliseconds);
        Tick();
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes_) {
            texts.push_back(box.text);
        }
        return texts;
    }
    void Write(const fs::path& name, const std::string& bytes) {
        sim_.environment().write(name, bytes);
    }

  private:
    support::SimWorld sim_;
    std::unique_ptr<station::window::TMainForm> form_;
    std::vector<platform::MessageRequest> boxes_;
};

}  // namespace window_test
