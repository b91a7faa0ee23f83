#include "station/window/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "bridge/drive_identity.h"
#include "platform/platform.h"
#include "records/fixed_text.h"
#include "station/live_values.h"
#include "station/log_folder_lock.h"
#include "station/run_messages.h"
#include "station/settings_unlock.h"
#include "station/station_lifecycle.h"
#include "station/station_paths.h"
#include "station/window/control_lookup.h"
#include "station/window/detail_form.h"
#include "station/window/main_form_layout.h"
#include "station/window/pass_form.h"
#include "station/window/wait_animation.h"
#include "station/yield_counter_file.h"

namespace station::window {
namespace {

constexpr int kClientWidth = 1080;
constexpr int kClientHeight = 643;
// How often the window looks for device changes and its rescan time.
constexpr int kTickMs = 20;

constexpr std::string_view kCloseWhileBusyText =
    "A production run is in progress. Close the station when it has ended.";
constexpr std::string_view kCloseWhileRemovingText =
    "The devices are being removed. Close the station when the removal has ended.";

// The switches that only a settings file may set, off for every new window.
void ClearStationSwitches() {
    for (auto* flag : {&records::EnOver2TBMulLun, &records::EnMultiSec, &records::QZ845PWMode,
                       &records::MPSafeRemove, &records::MPPassLabel, &records::MPEEPROMToLog,
                       &records::MPEEPROMAtHDD, &records::MPSnAToZ, &records::MPHalvoryCustomer}) {
        flag->store(0);
    }
}

// exFAT where the system formatter makes it: on Windows from Vista SP1 on,
// and on every other system the station runs on.
bool ExFatOffered() {
    if (!platform::current().system().osVersion().isWindowsFamily) {
        return true;
    }
    return bridge::IsWindowsVista() != 0 ? bridge::IsWindowsVistaSp1() != 0
                                         : bridge::IsWindows7OrLater() != 0;
}

std::uint64_t NowMs() {
    return platform::current().clock().nowMs();
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent),
      dialogs_(this),
      passForm_(std::make_unique<TPassForm>()),
      detailForm_(std::make_unique<TDetailForm>()) {
    setObjectName("MainForm");
    setFixedSize(kClientWidth, kClientHeight);
    BuildMainFormLayout(*this);
    tick_ = new QTimer(this);
    connect(tick_, &QTimer::timeout, this, &TMainForm::OnTick);
    connect(&Control<QPushButton>(*this, "ExecuteBtn"), &QPushButton::clicked, this,
            &TMainForm::ExecuteBtnClick);
    connect(&Control<QPushButton>(*this, "ResetYieldBtn"), &QPushButton::clicked, this,
            &TMainForm::ResetYieldBtnClick);
    ConnectIniButtons();
    ConnectPanelHandlers();
    connect(&Control<QCheckBox>(*this, "RDCheck"), &QCheckBox::toggled, this,
            &TMainForm::RDCheckClick);
    connect(&Control<QPushButton>(*this, "SafeRmBtn"), &QPushButton::clicked, this,
            &TMainForm::SafeRmBtnClick);
    passForm_->onClosed = [this] { FocusStart(); };
    ConnectSettingsCollection();
    waitAnimation_ = std::make_unique<WaitAnimation>(Control<QFrame>(*this, "WaitPanel"));
    ConnectPortSelection();
}

TMainForm::~TMainForm() {
    deviceEvents_.reset();
    if (started_) {
        SaveAtClose();
    }
}

bool TMainForm::Start(std::optional<std::filesystem::path> iniPath) {
    ClearStationSwitches();
    if (ExFatOffered()) {
        Control<QComboBox>(*this, "FmtTypeComboBox").addItem("exFAT");
    }
    memory_ = RefreshMemory{};
    settings_ = records::ProductionSettings{};
    iniPath_ = iniPath.value_or(DefaultSettingsPath());
    if (!EnsureLogFolder()) {
        ShowPlainMessage(kLogFolderError);
        return false;
    }
    folderLock_ = LockLogFolder();
    if (!folderLock_) {
        return false;
    }
    const SettingsLoad load = LoadStartupSettings(iniPath_, settings_);
    if (load == SettingsLoad::YieldFileUnreadable || load == SettingsLoad::LogFolderFailed) {
        return false;
    }
    ShowSettings();
    RefreshDevices();
    SetOverallProgress(0);
    Control<QFrame>(*this, "WaitPanel").hide();
    log_.emplace(ProductionLog::SetUp());
    run_.emplace(*this, *log_);
    started_ = true;
    // The create handler's part: device changes, then the caption.
    deviceEvents_ = platform::current().deviceEvents().subscribe(
        [this](const platform::DeviceEvent& event) { QueueDeviceEvent(event); });
    setWindowTitle(QString::fromStdString(VersionCaption()));
    tick_->start(kTickMs);
    unlockPath_ = DefaultUnlockPath();
    RDCheckClick();
    return true;
}

// --- Device changes and the one-shot rescan ----------------------------------

// Events come from any thread; the window takes them on its own, in order,
// through a queue behind the station's own lock.
void TMainForm::QueueDeviceEvent(const platform::DeviceEvent& event) {
    {
        std::lock_guard<std::mutex> hold(pendingEventsLock_);
        pendingEvents_.push_back(event);
    }
    QMetaObject::invokeMethod(this, "TakeDeviceEvents", Qt::QueuedConnection);
}

void TMainForm::TakeDeviceEvents() {
    std::deque<platform::DeviceEvent> events;
    {
        std::lock_guard<std::mutex> hold(pendingEventsLock_);
        events.swap(pendingEvents_);
    }
    for (const platform::DeviceEvent& event : events) {
        WMDeviceChange(event);
    }
}

void TMainForm::WMDeviceChange(const platform::DeviceEvent& event) {
    const DeviceChangeReaction reaction =
        rescanTimer_.OnDeviceChange(event, busy(), records::MPSafeRemove, NowMs());
    if (reaction.hideResultWindow) {
        passForm_->hide();
    }
    if (reaction.armed) {
        Control<QPushButton>(*this, "ExecuteBtn").setEnabled(false);
    }
}

void TMainForm::OnTick() {
    platform::current().deviceEvents().poll();
    // A rescan that comes due during a run waits for its end.
    if (!busy() && rescanTimer_.TakeDue(NowMs())) {
        WMTimer();
    }
}

void TMainForm::WMTimer() {
    autoRunWanted_ = true;
    RefreshDevices();
}

// Never inside itself: a request made while one runs (a box it shows lets
// the timer and the handlers run) is done once when it ends. Only a
// finished refresh may start a run.
void TMainForm::RefreshDevices() {
    if (refreshing_) {
        refreshPending_ = true;
        return;
    }
    refreshing_ = true;
    do {
        refreshPending_ = false;
        RefreshOnce();
    } while (refreshPending_);
    refreshing_ = false;
    if (!std::exchange(autoRunWanted_, false)) {
        return;
    }
    if (!ResultWindowVisible()) {
        FocusStart();
    }
    if (records::MPAutorun != 0 && records::AutoRunReady != 0 && !busy()) {
        ExecuteBtnClick();
    }
}

// --- Buttons -------------------------------------------------------------------

void TMainForm::ExecuteBtnClick() {
    if (!run_ || busy() || refreshing_) {
        return;
    }
    if (CollectRefused(true)) {
        return;
    }
    lastOutcome_ = run_->ExecuteBtnClick();
    if (*lastOutcome_ != RunOutcome::NotStarted) {
        recognisedCount_ = run_->recognisedCount();
    }
}

void TMainForm::ResetYieldBtnClick() {
    settings_.TotalTestCount = 0;
    settings_.NumberOfPass = 0;
    UpdateYieldDisplay();
    (void)SaveYieldCounters(settings_);
}

// --- The run's host ------------------------------------------------------------

LiveValues TMainForm::CollectLiveValues() {
    LiveValues live = LiveValuesOf(settings_);
    CollectSettings(live.settings);
    CollectControls(live.controls);
    live.isWindows2000 = bridge::IsWindows2000() != 0;
    return live;
}

void TMainForm::PostPortStatus() {
    // Every posting rebuilds the whole list from the records, so one that
    // waits already stands for the later ones.
    if (!portStatusPending_.exchange(true)) {
        QMetaObject::invokeMethod(this, "WMPortStatus", Qt::QueuedConnection);
    }
}

void TMainForm::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TMainForm::SetPanelsEnabled(bool enabled) {
    for (const char* panel : {"Panel1", "Panel2", "Panel3"}) {
        Control<QWidget>(*this, panel).setEnabled(enabled);
    }
}

void TMainForm::HideStatusLabel() {
    Control<QLabel>(*this, "StatusLabel").hide();
}

void TMainForm::ShowRunProgress(int percent) {
    Control<QProgressBar>(*this, "ProgressBar1").show();
    SetOverallProgress(percent);
}

void TMainForm::StartWaitAnimation() {
    waitAnimation_->Start();
}

void TMainForm::StopWaitAnimation() {
    waitAnimation_->Stop();
}

void TMainForm::SetPortNodeImage(int portIndex, int image) {
    auto& tree = Control<QTreeWidget>(*this, "TreeView1");
    if (QTreeWidgetItem* node = tree.topLevelItem(portIndex)) {
        node->setIcon(0, PortImage(image));
        node->setData(0, Qt::UserRole, image);
    }
}

void TMainForm::ShowSerials(const std::string& stringA, const std::string& stringB,
                            const std::string& string3) {
    records::CopyText(settings_.StringA, stringA);
    records::CopyText(settings_.StringB, stringB);
    records::CopyText(settings_.String3, string3);
    ShowSerialEdits();
}

void TMainForm::ShowResultWindow(bool allPassed) {
    passForm_->allPassed = allPassed ? 1 : 0;
    passForm_->ShowResult();
}

void TMainForm::ShowResultLabel(bool allPassed) {
    auto& label = Control<QLabel>(*this, "StatusLabel");
    label.setText(allPassed ? "Pass" : "Fail");
    label.setStyleSheet(allPassed ? "color: blue;" : "color: red;");
    label.show();
}

bool TMainForm::ResultWindowVisible() {
    return passForm_->isVisible();
}

void TMainForm::FocusStart() {
    auto& start = Control<QPushButton>(*this, "ExecuteBtn");
    if (!start.isHidden() && start.isEnabled()) {
        start.setFocus();
    } else {
        Control<QPushButton>(*this, "RefreshBtn").setFocus();
    }
}

// After a run that asks for it: the run is still busy, so the button's
// guard does not apply (main_form_removal.cpp).
void TMainForm::SafeRemoveAll() {
    SafeRemoveDevices();
}

// --- Life of the window ----------------------------------------------------------

// Ending the workers in the middle of a flash or configuration write would
// leave bridges half programmed: the station closes only when idle.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (busy()) {
        ShowUnownedMessage(removing_ ? kCloseWhileRemovingText : kCloseWhileBusyText,
                           kApplicationTitle);
        event->ignore();
        return;
    }
    tick_->stop();
    waitAnimation_->Stop();
    deviceEvents_.reset();
    passForm_->hide();
    detailForm_->hide();
    if (started_) {
        SaveAtClose();
    }
    event->accept();
}

// Focus goes to START when the window comes to the front, not on every
// paint, so an edit being typed in keeps it.
void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !ResultWindowVisible()) {
        FocusStart();
    }
}

void TMainForm::SaveAtClose() {
    if (std::exchange(savedAtClose_, true)) {
        return;
    }
    (void)SaveAtExit(iniPath_, SettingsToSave());
}

}  // namespace station::window
