#pragma once
// The production run: what the START button sets off. One pass of
// production over every recognised bridge plugged into the station.
//
// ExecuteBtnClick checks the preconditions with the window's controls just
// collected, then the run scans the ports again, prepares on the window
// thread what every port shares (the configuration-memory image with its
// IDs, strings and serial number, the read/write pattern, the firmware
// file, the software image and the folder-compare baseline), starts one
// worker thread per recognised port in port order, advancing the serial
// numbers after each start, handles the window's events until every worker
// has ended, writes one log line per port and shows the overall result.
//
// The main window owns one ProductionRun for its whole life and calls it on
// its own thread only; the run reaches the window through its RunHost.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/chip_type.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "station/firmware_image.h"
#include "station/live_values.h"
#include "station/production_log.h"
#include "station/run_context.h"
#include "station/run_host.h"
#include "station/run_serials.h"
#include "station/run_workers.h"

namespace station {

inline constexpr std::string_view kFlashNullText =
    "Flash is NULL, must be update EEPROM and Firmware together!";
inline constexpr std::string_view kFirmwareNameText =
    "Please make sure the correct firmware filename!";
inline constexpr std::string_view kWarningCaption = "Warning";
inline constexpr std::string_view kErrorCaption = "Error";

// How long the window thread idles between two passes over its events
// while workers run, unless a worker ends first.
inline constexpr std::uint32_t kRunPumpIdleMs = 10;

enum class RunOutcome {
    NotStarted,  // no step chosen, or a precondition refused the run
    NoBridges,   // the scan found no recognised bridge
    Aborted,     // the preparation stopped (pattern file, firmware file)
    LogFailed,   // the workers ran, but the log or the yield counters could not be written
    Finished,
};

// The exit status of a run without windows, for scripts and CI: 0 when the
// run finished and every port passed, kRunFailedStatus when it finished
// with a failed port, kRunNotFinishedStatus when it did not finish.
inline constexpr int kRunNotFinishedStatus = 1;
inline constexpr int kRunFailedStatus = 2;
int RunExitStatus(RunOutcome outcome, bool allPassed);

class ProductionRun {
  public:
    ProductionRun(RunHost& host, ProductionLog& log);
    ProductionRun(const ProductionRun&) = delete;
    ProductionRun& operator=(const ProductionRun&) = delete;

    // The START handler: preconditions, the run, the window back to idle.
    RunOutcome ExecuteBtnClick();

    // The window ignores device changes and keys while this is set.
    bool busy() const { return busy_; }

    // What the last run left. settings() is the window's record as the run
    // changed it (serials advanced, SwImgPath prepared, folder counts).
    const records::ProductionSettings& settings() const { return live_.settings; }
    // The settings copy port portIndex's worker was given; none for a port
    // that got no worker.
    const records::ProductionSettings* jobSettings(std::int32_t portIndex) const;
    std::int32_t recognisedCount() const { return recognisedCount_; }
    bool allPassed() const { return allPassed_; }

  private:
    RunOutcome RunProduction();
    bool PreconditionsMet() const;
    bool FlashNullRefused() const;
    bool SoftwareImageRefused() const;
    bool FirmwareNameRefused() const;

    void StartRun();
    bool Prepare(records::ChipType firstChipType);
    void PrepareEepromImage(records::ChipType firstChipType);
    bool LoadRwPattern();
    bool LoadFirmwareFile();
    void PrepareSoftwareImage();
    void CountMasterTree();
    void Abort();

    void StartWorkers();
    bool StartWorker(std::int32_t portIndex);
    void StopAtMaximumSerial(std::int32_t portIndex);
    void WaitForWorkers();
    bool WriteLog();
    void ShowResult() const;

    RunHost& host_;
    ProductionLog& log_;
    bool busy_ = false;
    // The pattern file RwPatternBuffers holds, so that a changed
    // WriteFileName is loaded again.
    std::string patternFile_;
    // Serials an earlier run used up; they stay in the settings after it.
    UsedUpSerials usedUpSerials_;

    // One run's state, made afresh by each run.
    LiveValues live_;
    std::int32_t recognisedCount_ = 0;
    RunSerials serials_;
    FirmwareImage firmware_;
    RunContext context_;
    std::array<std::optional<records::ProductionSettings>, records::kStationPortCount>
        jobSettings_{};
    std::optional<RunWorkers> workers_;
    bool allPassed_ = false;
};

}  // namespace station
