#pragma once
// The production log: text files in the folder "log" beside the program,
// named after the day the program started ("20240304_000.txt", then _001
// ...), one tab-separated line per recognised port and run, CR LF line ends.
// A file that has reached 83000 bytes at the start of a run's writing is
// left for the next number; a run's lines always go to one file, so a file
// can grow past the limit.
//
// Only the UI thread writes the log, once per run, after the run's workers
// have ended. Other stations are kept out of the folder for the program's
// whole life by the log folder's lock (log_folder_lock.h), which the
// program takes before it reads the yield counters.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "station/live_values.h"

namespace station {

inline constexpr std::int32_t kLogSizeLimit = 83000;

inline constexpr std::string_view kLogHeader =
    "  No.\t  Date\t   Time\t VID/PID/ManuStr/ProdStr/SN\t vfVIDPID\t vfManuStr\t vfProdStr\t "
    "vfDiskName\t vfVol.\t vfHDDFWRev.\t Part.\tFormat\tR/W\tSpeed\tSW Copy\tFolderCompare\t"
    "F/W\tEEPROM\t Usb3.0Check\t FW Check\tResult\r\n";
static_assert(kLogHeader.size() == 202);

inline constexpr std::string_view kLogOpenError = "Fail to open/create log file!";

// What one run logs.
struct LogRun {
    // The port records as the run left them; one line per record with
    // isBridge set, also for ports that got no worker.
    std::array<records::PortRecord, records::kStationPortCount> ports{};
    // The settings copy each port's worker was given (its job's), by port
    // index; nullptr for a port that got no worker. With MPEEPROMToLog the
    // log shows the identity from here, so each port shows what it was
    // programmed with rather than the main window's values after the run's
    // serial increments.
    std::array<const records::ProductionSettings*, records::kStationPortCount> jobSettings{};
    std::int32_t activePortCount = 0;
    // The main window's controls that decide columns: "Map to HDD String"
    // (the logged manufacturer) and the label and drive-firmware check boxes.
    LiveControls controls;
};

class ProductionLog {
  public:
    // Program start, once the log folder exists: fixes the day's file name
    // from the local date and the number of the file to go on with (the
    // last of the unbroken row from 000, or the next when that one is full).
    // Creates no file.
    static ProductionLog SetUp();

    // Appends one line per recognised port to the current file, moving on
    // to the next number first when the current one is full, and creating
    // the file with its header when it does not exist. `settings` is the
    // main window's record at the end of the run. When the file cannot be
    // opened, created or written: shows "Fail to open/create log file!"
    // (caption "Error"), leaves what the file held before as it was, and
    // returns false; the run then ends.
    bool WriteRun(const records::ProductionSettings& settings, const LogRun& run);

    std::filesystem::path FileOf(std::int32_t number) const;
    const std::filesystem::path& currentLogFile() const { return currentLogFile_; }
    std::int32_t logIndex() const { return logIndex_; }
    std::int32_t logSizeLimit() const { return logSizeLimit_; }

  private:
    std::filesystem::path folder_;
    std::string date_;  // "%04d%02d%02d" of the day the program started
    std::filesystem::path currentLogFile_;
    std::int32_t logSizeLimit_ = kLogSizeLimit;
    std::int32_t logIndex_ = 0;
};

// The line of port `index` with sequence number `number`, as WriteRun
// writes it.
std::string LogLine(const records::ProductionSettings& settings, const LogRun& run,
                    std::size_t index, std::int32_t number, const platform::LocalTime& time);

}  // namespace station
