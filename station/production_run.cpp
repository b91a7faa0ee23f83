#include "station/production_run.h"

#include <chrono>
#include <memory>

#include "records/chip_traits.h"
#include "records/fixed_text.h"
#include "records/run_locks.h"
#include "station/messages.h"
#include "station/run_messages.h"
#include "station/run_tie_up.h"
#include "station/software_image_path.h"
#include "station/yield_counter_file.h"

namespace station {
namespace {

using records::PortRecord;
using records::StepState;

constexpr std::int32_t kFormatRetriesPerPort = 5;

bool AnyStepChosen(const LiveValues& live) {
    const auto& s = live.settings;
    const int chosen = (live.controls.eraseFlashTicked ? 1 : 0) + s.EnPartition + s.EnFormat +
                       s.EnRWTest + s.EnEEPROMUpdate + s.EnFWUpdate + s.EnVenderCheck +
                       s.EnUSB30Check + s.EnSWCopy + s.EnFWCheck + s.EnFolderCompare;
    return chosen != 0;
}

}  // namespace

int RunExitStatus(RunOutcome outcome, bool allPassed) {
    if (outcome != RunOutcome::Finished) {
        return kRunNotFinishedStatus;
    }
    return allPassed ? 0 : kRunFailedStatus;
}

ProductionRun::ProductionRun(RunHost& host, ProductionLog& log) : host_(host), log_(log) {}

const records::ProductionSettings* ProductionRun::jobSettings(std::int32_t portIndex) const {
    if (!records::IsPortIndex(portIndex)) {
        return nullptr;
    }
    const auto& settings = jobSettings_[static_cast<std::size_t>(portIndex)];
    return settings ? &*settings : nullptr;
}

RunOutcome ProductionRun::ExecuteBtnClick() {
    host_.SetPanelsEnabled(false);
    host_.HideStatusLabel();
    busy_ = true;
    live_ = host_.CollectLiveValues();
    const RunOutcome outcome = PreconditionsMet() ? RunProduction() : RunOutcome::NotStarted;
    busy_ = false;
    host_.SetPanelsEnabled(true);
    if (!host_.ResultWindowVisible()) {
        host_.FocusStart();
    }
    return outcome;
}

bool ProductionRun::PreconditionsMet() const {
    return AnyStepChosen(live_) && !FlashNullRefused() && !SoftwareImageRefused() &&
           !FirmwareNameRefused();
}

// A chip type 25 bridge without firmware has nothing in its flash to keep:
// it can only be programmed whole.
bool ProductionRun::FlashNullRefused() const {
    const auto& s = live_.settings;
    if (s.EnEEPROMUpdate + s.EnFWUpdate == 2) {
        return false;
    }
    for (const PortRecord& record : records::PortRecords.SnapshotAll()) {
        if (record.isBridge != 0 && record.hasFirmware == 0 &&
            records::ChipTraitsOf(record.chipType).wholeUpdateWithoutFirmware) {
            ShowPlainMessage(kFlashNullText);
            return true;
        }
    }
    return false;
}

// The image's folder must exist, and the source the workers get must fit
// their settings field whole (a cut path would name another folder).
bool ProductionRun::SoftwareImageRefused() const {
    if (live_.settings.EnSWCopy == 0) {
        return false;
    }
    const std::string& typed = live_.controls.swImgPathText;
    const bool fits = SoftwareImageSource(typed).size() < sizeof live_.settings.SwImgPath;
    if (IsExistingFolder(FolderPart(typed)) && fits) {
        return false;
    }
    ShowPlainMessage(kSoftwareImagePathError);
    return true;
}

bool ProductionRun::FirmwareNameRefused() const {
    const auto& s = live_.settings;
    if ((s.EnFWUpdate == 0 && s.EnFWCheck == 0) || !records::FieldText(s.FwFileName).empty()) {
        return false;
    }
    ShowUnownedMessage(kFirmwareNameText, kWarningCaption);
    return true;
}

RunOutcome ProductionRun::RunProduction() {
    recognisedCount_ = 0;
    allPassed_ = false;
    jobSettings_ = {};
    const TieUpResult tieUp = ScanAndTieUp(host_);
    if (tieUp.bridgeDevices == 0) {
        return RunOutcome::NoBridges;
    }
    recognisedCount_ = tieUp.recognisedCount;
    records::ActivePortCount = recognisedCount_;
    records::ResetBarrierCount = recognisedCount_;
    if (recognisedCount_ == 0) {
        return RunOutcome::NoBridges;
    }
    StartRun();
    if (!Prepare(tieUp.firstChipType)) {
        Abort();
        return RunOutcome::Aborted;
    }
    StartWorkers();
    WaitForWorkers();
    const auto& s = live_.settings;
    host_.ShowSerials(std::string(records::FieldText(s.StringA)),
                      std::string(records::FieldText(s.StringB)),
                      std::string(records::FieldText(s.String3)));
    firmware_.Free();
    if (!WriteLog()) {
        return RunOutcome::LogFailed;
    }
    ShowResult();
    if (records::MPSafeRemove != 0) {
        host_.SafeRemoveAll();
    }
    return RunOutcome::Finished;
}

void ProductionRun::StartRun() {
    records::FormatRetryCount = kFormatRetriesPerPort * recognisedCount_;
    host_.ShowRunProgress(0);
    host_.ProcessMessages();
    host_.StartWaitAnimation();
    serials_ = RunSerials{};
}

// The preparation stopped the run before any worker started.
void ProductionRun::Abort() {
    firmware_.Free();
    host_.StopWaitAnimation();
    host_.RefreshDevices();
}

void ProductionRun::StartWorkers() {
    workers_.emplace();
    bool serialsLeft =
        live_.settings.EnEEPROMUpdate == 0 || !AnySerialUsedUp(live_.settings, usedUpSerials_);
    for (std::int32_t i = 0; i < records::kStationPortCount; ++i) {
        if (records::PortRecords.Snapshot(i)->isBridge == 0) {
            continue;
        }
        if (!serialsLeft || SerialAboveMaximum(live_.settings)) {
            StopAtMaximumSerial(i);
            return;
        }
        StartWorker(i);
        if (live_.settings.EnEEPROMUpdate != 0) {
            serialsLeft = AdvanceSerials(serials_, live_.settings);
            if (!serialsLeft) {
                NoteUsedUpSerials(live_.settings, usedUpSerials_);
            }
        }
    }
}

// Each worker gets its own copy of the settings as they are now, so each
// port gets the serial numbers of its turn.
bool ProductionRun::StartWorker(std::int32_t portIndex) {
    auto job = std::make_unique<records::PortJob>();
    job->portIndex = portIndex;
    job->settings = live_.settings;
    jobSettings_[static_cast<std::size_t>(portIndex)] = live_.settings;
    if (workers_->Start(std::move(job), context_)) {
        return true;
    }
    // No thread for this port: it fails as a worker that could not begin.
    records::PortRecords.Update(portIndex, [](PortRecord& record) {
        record.result = -1;
        record.yieldResult = -1;
    });
    host_.PostPortStatus();
    return false;
}

// This port and the later ones get no worker; the ports already started
// finish, and every recognised port is logged.
void ProductionRun::StopAtMaximumSerial(std::int32_t portIndex) {
    ShowError(kSerialMaximumText, std::string(kErrorCaption), false);
    records::PortRecords.Update(portIndex, [](PortRecord& record) {
        record.eepromState = StepState::Fail;
        record.result = -1;
    });
    host_.PostPortStatus();
}

void ProductionRun::WaitForWorkers() {
    while (workers_->RunningCount() > 0) {
        host_.ProcessMessages();
        workers_->WaitForAnEnd(std::chrono::milliseconds(kRunPumpIdleMs));
    }
    workers_->JoinAll();
    workers_.reset();
    host_.StopWaitAnimation();
    // The workers' last postings may still be queued: they count the yield,
    // which numbers the log lines.
    host_.ProcessMessages();
}

bool ProductionRun::WriteLog() {
    LogRun run;
    run.ports = records::PortRecords.SnapshotAll();
    for (std::size_t i = 0; i < run.ports.size(); ++i) {
        run.jobSettings[i] = jobSettings(static_cast<std::int32_t>(i));
    }
    run.activePortCount = records::ActivePortCount;
    run.controls = live_.controls;
    // The window's record now: its yield counters have counted this run.
    // They number the lines, so they are on disk first: a kill between the
    // two leaves a gap in the numbers, never a number given out twice. The
    // lines are written even when the counters could not be.
    const LiveValues now = host_.CollectLiveValues();
    const bool counted = SaveYieldCounters(now.settings);
    if (!log_.WriteRun(now.settings, run) || !counted) {
        return false;
    }
    allPassed_ = true;
    for (const PortRecord& record : run.ports) {
        if (record.isBridge != 0 && record.result == -1) {
            allPassed_ = false;
        }
    }
    return true;
}

void ProductionRun::ShowResult() const {
    const std::int32_t passLabel = records::MPPassLabel;
    if (passLabel == 0) {
        host_.ShowResultWindow(allPassed_);
    } else if (passLabel > 0) {
        host_.ShowResultLabel(allPassed_);
    }
}

}  // namespace station
