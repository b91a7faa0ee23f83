#pragma once
// The station's main window: the settings panels, the port tree and list,
// the buttons and the status bar, over the station core. It is the run's
// host (the core's ProductionRun drives it while the workers run), keeps
// the settings record, re-scans the devices on device-change events, and
// counts the yield from the port records.
//
// Start-up is two steps: the constructor builds the controls; Start() does
// what must succeed before the operator sees the window (settings and yield
// counters, the first device refresh, the log) and says whether the station
// may go on.
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/eeprom_editing.h"
#include "platform/device_events.h"
#include "platform/host/exclusive_file_lock.h"
#include "records/production_settings.h"
#include "station/device_change_timer.h"
#include "station/device_refresh.h"
#include "station/production_log.h"
#include "station/production_run.h"
#include "station/run_host.h"
#include "station/window/forced_tick.h"
#include "station/window/window_dialogs.h"

class QCloseEvent;
class QTimer;

namespace station::window {

class TDetailForm;
class TPassForm;
class WaitAnimation;

class TMainForm final : public QWidget, public RunHost {
    Q_OBJECT
  public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Loads the settings file at iniPath (the program folder's
    // "QZMassProd.ini" unless given), the first device picture, the
    // caption and the device-change events. False when the station must
    // end (its message has been shown).
    bool Start(std::optional<std::filesystem::path> iniPath = std::nullopt);

    WindowDialogs& dialogs() { return dialogs_; }
    TPassForm& passForm() { return *passForm_; }
    TDetailForm& detailForm() { return *detailForm_; }
    const records::ProductionSettings& settings() const { return settings_; }
    // A run, or a removal of the devices, is in progress.
    bool busy() const { return removing_ || (run_ && run_->busy()); }
    std::int32_t recognisedCount() const { return recognisedCount_; }
    // Device refreshes done since start (the first included).
    int refreshCount() const { return refreshCount_; }
    // --- load ---
    // The settings file the window loads and saves: the last one chosen
    // with "Load INI" or "Save INI".
    const std::filesystem::path& iniPath() const { return iniPath_; }
    // ---
    // The outcome of the last START.
    std::optional<RunOutcome> lastOutcome() const { return lastOutcome_; }

    // RunHost.
    LiveValues CollectLiveValues() override;
    void PostPortStatus() override;
    void ProcessMessages() override;
    void SetPanelsEnabled(bool enabled) override;
    void HideStatusLabel() override;
    void ShowRunProgress(int percent) override;
    void StartWaitAnimation() override;
    void StopWaitAnimation() override;
    void SetPortNodeImage(int portIndex, int image) override;
    void ShowSerials(const std::string& stringA, const std::string& stringB,
                     const std::string& string3) override;
    void ShowResultWindow(bool allPassed) override;
    void ShowResultLabel(bool allPassed) override;
    bool ResultWindowVisible() override;
    void FocusStart() override;
    void SafeRemoveAll() override;
    void RefreshDevices() override;

  public slots:
    void ExecuteBtnClick();
    void RefreshBtnClick();
    void ResetYieldBtnClick();
    void WMPortStatus();
    // --- load ---
    void INILoadBtnClick();
    void INISaveBtnClick();

    // --- handlers ---
    // The settings panels' handlers; the refresh and the settings loader
    // run some of them as a click would.
  public:
    void CloseBtnClick();
    void EEPROM_Update_Checked();
    void Format_Checked();
    void FFsFmtChange();
    void LoadFWButtonClick();
    // senderTag: 0 "Firmware Update", 1 "Firmware Check".
    void FWUpdateCheckBoxClick(int senderTag);
    void Q413FlashTypeChange();
    void CapChkCmbxChange();
    void TimerEditChange();
    void FmtSecPerClusCboxChange();
    void EEPROMVerifyBoxClick();
    void StrBFromDiskSNChkClick();
    void StringCEditChange();
    void BtnStopTestClick();
    void cbCloneProductClick();
    void InquirySosctlchkClick();
    void ManuProdSosctlchkClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ConnectPanelHandlers();
    void ConnectFirmwareHandlers();
    void FormKeyPress(const QWidget& receiver, int key);
    void ShowFlashTypeGroupForBatch();
    void SetFirmwareFileControlsEnabled(bool enabled);
    void StartAfterFirmwareOff();
    void CheckFirmwareOfBatch(const std::string& fileName);

    // --- animation ---
  public:
    WaitAnimation& waitAnimation() { return *waitAnimation_; }
  public slots:
    // The port tree's click: SelectedPort follows its selected node.
    void TreeView1Click();
    // A double click on the port tree or list (and the hidden DblClickBtn):
    // the selected port's drive letter afresh and, in RD mode, its
    // device information.
    void DblClickBtnClick();
    // --- removal ---
    void SafeRmBtnClick();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void QueueDeviceEvent(const platform::DeviceEvent& event);
    Q_INVOKABLE void TakeDeviceEvents();
    void WMDeviceChange(const platform::DeviceEvent& event);
    void WMTimer();
    void OnTick();
    void RefreshOnce();
    void ApplyRefreshView(const RefreshView& view);
    void ApplyBatchGroups(const RefreshView& view);
    void ApplyEepromTypeList(const RefreshView& view);
    void ApplyUsb3(const RefreshView& view);
    void ApplyThirdString(bool supported);
    void ApplyDiskOperations(bool enabled);
    void ApplyForcedTicks(const RefreshView& view);
    RefreshControls CurrentRefreshControls() const;

    // --- load ---
    // The record and the setting globals into the controls, in the
    // loader's order (main_form_settings_load.cpp).
    void ShowSettings();
    void ShowStationSettings();
    void ShowStepSettings();
    void ShowClusterSize();
    void ShowFormatSettings();
    void ShowEepromSettings(std::uint8_t loadedFlashType);
    void ShowIdentitySettings();
    void ShowVerifySettings();
    void ConnectIniButtons();
    void LoadChosenSettings();
    // ---
    void ShowSerialEdits();
    void CollectSettings(records::ProductionSettings& settings) const;
    void CollectControls(LiveControls& controls) const;
    records::ProductionSettings SettingsToSave() const;
    void SetOverallProgress(int percent);
    void UpdateYieldDisplay();
    void FillPortList(const std::array<records::PortRecord, records::kStationPortCount>& ports);
    void SaveAtClose();

    // --- unlock ---
    void RDCheckClick();
    bool PasswordAccepted();
    void LockSettings();
    void UnlockSettings();
    // --- removal ---
    void SafeRemoveDevices();
    void WaitForRemoval();

    WindowDialogs dialogs_;
    std::unique_ptr<TPassForm> passForm_;
    std::unique_ptr<TDetailForm> detailForm_;
    records::ProductionSettings settings_{};
    std::filesystem::path iniPath_;
    std::optional<ProductionLog> log_;
    std::optional<ProductionRun> run_;
    std::optional<RunOutcome> lastOutcome_;

    RefreshMemory memory_;
    std::int32_t recognisedCount_ = 0;
    bool lastRefreshReady_ = false;
    bool refreshing_ = false;
    bool groupBox2HiddenByRefresh_ = false;
    bool refreshPending_ = false;
    bool autoRunWanted_ = false;
    int refreshCount_ = 0;
    ForcedTick eepromUpdateForced_;
    ForcedTick fwUpdateForced_;

    DeviceChangeTimer rescanTimer_;
    QTimer* tick_ = nullptr;
    platform::DeviceEventSubscription deviceEvents_;
    std::mutex pendingEventsLock_;
    std::deque<platform::DeviceEvent> pendingEvents_;
    std::atomic<bool> portStatusPending_{false};
    std::unique_ptr<platform::host::ExclusiveFileLock> folderLock_;
    bool started_ = false;
    bool savedAtClose_ = false;

    // --- collect ---
  public:
    // The type list's handler: applies the selected table to the image and
    // shows what it changed. The refresh and the loader call it too.
    void EEPROMTypeChange();
    // Collects the settings into the record; when they cannot be used for a
    // START (forStart) or a save, shows why and returns true.
    bool CollectRefused(bool forStart);

  private:
    void ConnectSettingsCollection();
    void LimitEditsToFields();
    void ConnectEepromEdits();
    template <typename Call>
    void RunEepromEditor(const QObject* source, Call call);
    void SyncEepromEditor(const QObject* source);
    void ShowEepromEditor();
    void ShowEepromTexts();
    void ShowEepromFlags(const bridge::EepromPanelFlags& flags);
    bridge::EepromPanelFlags ShownEepromFlags() const;
    std::optional<std::string> CollectRefusal(bool forStart) const;
    void CollectChoices(records::ProductionSettings& settings) const;
    void CollectIdentity(records::ProductionSettings& settings) const;
    void CollectLayout(records::ProductionSettings& settings) const;
    void CollectVerifyIdentity(records::ProductionSettings& settings) const;

    bridge::EepromEditor eepromEditor_{settings_};
    // --- unlock ---
    std::filesystem::path unlockPath_;
    bool settingsUnlocked_ = false;
    bool batchAllowsDiskOps_ = true;
    // --- animation ---
    void ConnectPortSelection();
    std::unique_ptr<WaitAnimation> waitAnimation_;
    // --- removal ---
    bool removing_ = false;
};

}  // namespace station::window
