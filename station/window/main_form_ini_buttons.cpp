// "Load INI" and "Save INI": another settings file into the window, and the
// window's settings into a file of the operator's choice. The file chosen
// in either becomes the window's settings file (iniPath), which the exit
// saves again.
#include <QPushButton>
#include <exception>
#include <string>

#include "platform/platform.h"
#include "station/run_messages.h"
#include "station/settings_file.h"
#include "station/window/control_lookup.h"
#include "station/window/main_form.h"
#include "station/window/main_form_layout.h"

namespace station::window {
namespace {

constexpr char kLoadTitle[] = "Load INI";
constexpr char kSaveTitle[] = "Save INI";

// An empty initial folder opens the chooser in the program folder.
platform::FileDialogRequest SettingsFileRequest(const char* title) {
    return {title, kSettingsFileFilter, kSettingsFileSuffix, {}};
}

// No exception may cross the event loop: the operator reads what failed
// and the window goes on as it was.
template <typename Action>
void Guarded(Action&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        ShowPlainMessage(error.what());
    }
}

}  // namespace

void TMainForm::ConnectIniButtons() {
    connect(&Control<QPushButton>(*this, "INILoadBtn"), &QPushButton::clicked, this,
            &TMainForm::INILoadBtnClick);
    connect(&Control<QPushButton>(*this, "INISaveBtn"), &QPushButton::clicked, this,
            &TMainForm::INISaveBtnClick);
}

// Not while a run or a removal is busy: the load ends with a refresh.
void TMainForm::INILoadBtnClick() {
    if (busy()) {
        return;
    }
    Guarded([this] {
        const auto chosen =
            platform::current().dialogs().openFileName(SettingsFileRequest(kLoadTitle));
        if (!chosen) {
            return;
        }
        iniPath_ = *chosen;
        LoadChosenSettings();
        RefreshBtnClick();
    });
}

// The loader has said what went wrong in every case but the log folder.
// A yield file that cannot be trusted stops the load before the settings
// file is read, as at start-up; the window keeps its settings and the
// counters it had, and goes on: the exit writes those counters back, so the
// count goes on from where this station was rather than from zero.
void TMainForm::LoadChosenSettings() {
    switch (LoadIniSettings(iniPath_, settings_)) {
        case SettingsLoad::Loaded:
            ShowSettings();
            break;
        case SettingsLoad::Missing:
            UpdateYieldDisplay();  // the counters were loaded all the same
            break;
        case SettingsLoad::LogFolderFailed:
            ShowPlainMessage(kLogFolderError);
            break;
        case SettingsLoad::YieldFileUnreadable:
            break;
    }
}

// The settings are collected also when the chooser is then cancelled;
// settings the collection would have to cut or guess are refused before
// the chooser opens. What a refresh forced off is saved as the operator
// left it, as at the exit. A file that cannot be written is reported by
// the writer and stays as it was.
void TMainForm::INISaveBtnClick() {
    Guarded([this] {
        if (CollectRefused(false)) {
            return;
        }
        const auto chosen =
            platform::current().dialogs().saveFileName(SettingsFileRequest(kSaveTitle));
        if (!chosen) {
            return;
        }
        iniPath_ = *chosen;
        (void)SaveIniSettings(iniPath_, SettingsToSave());
    });
}

}  // namespace station::window
