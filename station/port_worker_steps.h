#pragma once
// Inside the port worker: one object per worker thread, one member function
// per step. Private to the worker's files (port_worker.cpp and the
// worker_*_steps.cpp files); the station uses PortWorkerThreadProc.
//
// The worker writes its port's record through PortRecords.Update, one change
// at a time, and reads it back as a snapshot: the path and drive letter can
// change under it (a restart, a step that finds the letter), so it never
// keeps them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "records/chip_type.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "station/run_context.h"

namespace station::worker {

using records::PortRecord;
using records::StepState;
using StepField = StepState PortRecord::*;

// Steps 10 to 14 (firmware check, chip options, flash preparation, the
// combined and separate update paths) are not built yet. Until they are,
// this gate stays off and RunFirmwareSteps does nothing.
inline constexpr bool kFirmwareStepsBuilt = false;

inline constexpr std::size_t kConfigBlockBytes = 256;

// Attempts and waits of the steps.
inline constexpr int kVolumeLabelLetterAttempts = 51;
inline constexpr int kPartitionLetterAttempts = 101;
inline constexpr std::uint32_t kLetterRetryMs = 1000;
inline constexpr std::uint32_t kAfterChipEraseMs = 500;
inline constexpr int kFormatPopupCloseCalls = 601;
inline constexpr std::uint32_t kFormatPopupCloseMs = 5;
inline constexpr int kEndPopupCloseCalls = 101;
inline constexpr std::uint32_t kEndPopupCloseMs = 2;
inline constexpr int kRwTestFlushes = 10;
inline constexpr int kCopyFlushes = 3;
inline constexpr int kEndFlushes = 3;
inline constexpr std::int32_t kWarmUpPassMB = 2;
inline constexpr std::uint32_t kUsb3MinimumPassMB = 256;

// Progress added after each step, whether it ran or not.
inline constexpr std::int32_t kProgressAtStart = 5;
inline constexpr std::int32_t kProgressPartition = 25;
inline constexpr std::int32_t kProgressFormat = 35;
inline constexpr std::int32_t kProgressRwTest = 10;
inline constexpr std::int32_t kProgressSwCopy = 5;
inline constexpr std::int32_t kProgressFolderCompare = 5;
inline constexpr std::int32_t kProgressAtEnd = 100;

// Chip types that report a USB 3.0 link (13, 19 to 25).
bool HasUsb3Link(records::ChipType chipType);

class PortWorker {
  public:
    PortWorker(records::PortJob& job, const RunContext& context);

    // The whole sequence, from the start to the end.
    void Run();

    // Steps, in their order. EraseFlash returns false when the worker goes
    // straight to the end.
    void Start();
    bool EraseFlash();
    void QueryUsb3Link();
    void VerifyIdentity();
    void CheckUsb3();
    void Partition();
    void Format();
    void RwTest();
    void CopySoftware();
    void CompareFolders();
    void RunFirmwareSteps();
    void End();

  private:
    // Identity verification's checks; each returns the bits of its failure.
    records::VerifyMask CheckIdentifiers(const PortRecord& record) const;
    records::VerifyMask CheckStrings(const PortRecord& record) const;
    records::VerifyMask CheckDrive(const PortRecord& record) const;
    records::VerifyMask CheckVolumeLabel();
    // Up to `attempts` GetDiskLetter calls with a wait after every miss (the
    // last one too); true, with the letter stored, on the first success.
    bool FindLetterWithWaitAfter(int attempts);
    // Up to 101 waits, each followed by a GetDiskLetter call.
    bool FindLetterAfterPartition();
    int FormatFoundVolume(char letter);
    bool JudgeFreeSpace(StepField field);
    bool RunRwPasses(const PortRecord& record);
    bool MeasureSpeeds(char letter, std::uint32_t sizeMB);
    bool SpeedsBelowThresholds() const;
    void CloseFormatPopup() const;
    std::optional<std::string> VolumeFolder(char letter) const;

    // The port's record.
    PortRecord Record() const;
    std::string Path() const;
    char DriveLetter() const;
    template <typename Edit>
    void Change(Edit&& edit) {
        records::PortRecords.Update(job_.portIndex, std::forward<Edit>(edit));
    }
    void SetState(StepField field, StepState state);
    // A step whose gate is shut leaves its state 0 (false).
    bool GateOpen(StepField field, bool open);
    // GetDiskLetter once; a letter found is stored, with hasDriveLetter = 1.
    bool TakeDiskLetter(const std::string& path);
    // Fail a step: its state -1 and the failed flag set.
    void FailStep(StepField field);
    void AddProgress(std::int32_t percent);
    void Post() const;
    void Flush(int times) const;

    // Where the settings come from: the job's copy, or the live values; the
    // station switches from the run's snapshot of them.
    const records::ProductionSettings& copy() const { return job_.settings; }
    const records::ProductionSettings& live() const { return context_.live.settings; }
    const LiveControls& controls() const { return context_.live.controls; }
    const StationSwitches& switches() const { return context_.switches; }

    records::PortJob& job_;  // its settings are the worker's own copy
    const RunContext& context_;
    std::array<std::uint8_t, records::kEepromImageBytes> localImage_{};
    std::array<std::uint8_t, kConfigBlockBytes> configBlock_{};
    bool failed_ = false;
};

// Whether a step with this enable setting and check box runs: the setting
// on, and the box both visible and enabled.
inline bool Gate(std::int32_t enabled, bool boxShown) {
    return enabled != 0 && boxShown;
}

// Windows 7 or 8, where formatting raises a system dialog to be closed.
bool SystemRaisesFormatPopup();

}  // namespace station::worker
