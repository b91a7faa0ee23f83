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
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "records/chip_traits.h"
#include "records/chip_type.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "station/run_context.h"

namespace station::worker {

using records::PortRecord;
using records::StepState;
using StepField = StepState PortRecord::*;

inline constexpr std::size_t kConfigBlockBytes = 256;
// The configuration block the newest chips' download carries.
inline constexpr std::size_t kDownloadConfigBytes = 4096;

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
inline constexpr std::int32_t kProgressFirmwareCheck = 10;
inline constexpr std::int32_t kProgressFirmwareUpdate = 15;
inline constexpr std::int32_t kProgressAtEnd = 100;

// Chip types that report a USB 3.0 link (13, 19 to 25).
bool HasUsb3Link(records::ChipType chipType);

// The only message of the programming steps.
inline constexpr std::string_view kAllocationFailedText = "Error: Failed to allocate memory!";
inline constexpr std::string_view kAllocationFailedCaption = "Error";

// How a chip family's update ended: with its result, or with the worker
// sent straight to its end (a failed erase before a restart, a bridge that
// did not come back), its states already set.
enum class UpdateOutcome { Pass, Fail, ToEnd };

inline UpdateOutcome OutcomeOf(int result) {
    return result != 0 ? UpdateOutcome::Pass : UpdateOutcome::Fail;
}

// The newest chips' sequence: what it found out of the bridge on the way.
struct NewestChipState {
    bool romState = true;
    bool downloadOk = true;
    bool identityOk = true;
    bool standbyOk = true;
    bool identityWanted = false;
    bool clone = false;
    // The power-condition page, when it was read before a restart.
    bool pageRead = false;
    bool standbyFlag = false;
    std::int32_t minutes = 0;
};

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

    // The firmware check and programming steps, in their order.
    void CheckFirmware();
    void ApplyChipOptions();
    bool PrepareFlash();
    void RunCombinedUpdate(bool prepared);
    void UpdateFirmwareSeparately();
    void UpdateEepromSeparately();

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

    // The combined update path: the firmware copy, the family's update by
    // its CombinedUpdateRoute, the final restart of a clone product, and the
    // states of the updates that were on.
    bool MakeFirmwareCopy();
    UpdateOutcome RunFamilyUpdate(bool fw, bool ee, bool prepared);
    UpdateOutcome UpdateNewerFlash(bool fw, bool ee, records::CombinedUpdateRoute route);
    UpdateOutcome UpdateNewerFlashC000Ext(bool fw, bool ee);
    bool BuildBlockForUpdate(bool fw, bool ee);
    bool ReadBackConfigBlock(const char* path, records::ChipType chipType,
                             records::ConfigBlockReadBack readBack);
    UpdateOutcome UpdateWb1K(bool fw, bool ee);
    UpdateOutcome UpdateSpi48K(bool fw, bool ee);
    UpdateOutcome UpdateParallelFlash(bool fw, bool ee);
    bool RestartCloneAtEnd(bool updated);
    bool SetStandbyAfterRestart();
    void FinishCombinedUpdate(bool updated, bool fw, bool ee);
    // The disk-resident configuration of a bridge whose memory takes no writes.
    bool WriteConfigToDisk(records::ChipType chipType, bool d2);
    // The chip options of step 11, with the drive's INQUIRY texts filled in
    // first when the manufacturer text names the drive.
    void ApplyOptionsToCopy(const std::string& path, records::ChipType chipType);
    void FillDriveInquiryTexts(const std::string& path);

    // The descriptor block: the three USB strings into the local image.
    void WriteDescriptorBlock(records::ChipType chipType);

    // The newest chips' sequence (chip types 21 to 24). The parts return
    // false when the worker goes straight to its end.
    UpdateOutcome RunNewestChipSequence(bool fw, bool ee);
    bool DownloadBoth();
    bool RestampConfiguration();
    bool DownloadFirmwareOnly();
    bool TakeCloneIdentity(std::span<const std::uint8_t> buffer);
    bool EraseAndRestartToRom(bool firmwareOn, bool eepromOn);
    bool IsVersion2() const;
    bool SetStandbyTimer();
    bool ReadDeviceIdentity(std::span<std::uint8_t> buffer);
    void TakeInquiryTexts(std::span<const std::uint8_t> buffer);
    void TakeIdentityTexts(std::span<const std::uint8_t> buffer);
    void TakeVpdIdentity();
    void ReadPowerCondition();
    bool ReadDeviceImage();
    void StampImage(std::span<std::uint8_t> image, bool clone, bool manuProdSource,
                    bool inquirySource);
    bool WriteIdentityBlock();
    std::span<std::uint8_t> FirmwareCopy();
    std::span<std::uint8_t> WorkBuffer();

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
    // The copy, for the steps that fill its identity fields.
    records::ProductionSettings& ownCopy() { return job_.settings; }

    records::PortJob& job_;  // its settings are the worker's own copy
    const RunContext& context_;
    std::array<std::uint8_t, records::kEepromImageBytes> localImage_{};
    std::array<std::uint8_t, kConfigBlockBytes> configBlock_{};
    bool failed_ = false;
    // The combined path's copy of the firmware file, kFirmwareImageBytes
    // long; freed at the worker's end.
    std::unique_ptr<std::uint8_t[]> firmwareCopy_;
    // Chip types 21 to 24: the device's image, the download's configuration
    // block and what the sequence found.
    std::unique_ptr<std::uint8_t[]> workBuffer_;
    std::array<std::uint8_t, kDownloadConfigBytes> downloadConfig_{};
    NewestChipState newest_;
    // This port's own generator of the identity block's random byte.
    std::minstd_rand random_;
};

// Whether a step with this enable setting and check box runs: the setting
// on, and the box both visible and enabled.
inline bool Gate(std::int32_t enabled, bool boxShown) {
    return enabled != 0 && boxShown;
}

// Windows 7 or 8, where formatting raises a system dialog to be closed.
bool SystemRaisesFormatPopup();

}  // namespace station::worker
