/*
 * Picks the day's numbered log file at program start and appends each run's lines to it. SetUp has
 * to come first, because it fixes the folder, date and number that WriteRun continues from.
 * WriteRun moves to the next number when the file is full, builds the whole text in memory and
 * writes it in one call. The length noted on opening lets a failed write be cut off again.
 */
#include "station/production_log.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/platform.h"
#include "station/messages.h"
#include "station/station_paths.h"

namespace station {
namespace {

// Bounds the search in SetUp, which tries the numbers 0 to 99999.
constexpr std::int32_t kFileNumbers = 100000;
// These come after a first attempt, so an existing file is tried up to seven times with at most
// six waits of 10 ms.
constexpr int kOpenRetries = 6;
constexpr std::uint32_t kOpenRetryMs = 10;

struct FileCloser {
    // The result of fclose is lost here, which is why WriteAndClose closes the file itself.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool Exists(const std::filesystem::path& file) {
    std::error_code error;
    // With the error_code form a failed query reads as "not there" instead of throwing.
    return std::filesystem::exists(file, error);
}

// Appending never truncates, so nothing a file held can be lost by opening it.
File OpenToAppend(const std::filesystem::path& file) {
    // Binary mode keeps the CR LF line ends as they are in the text; Windows text mode would add a
    // second CR.
    return File(std::fopen(file.string().c_str(), "ab"));
}

// Another program may hold the file for a moment: a few short retries.
File OpenExisting(const std::filesystem::path& file) {
    File opened = OpenToAppend(file);
    for (int retry = 0; !opened && retry < kOpenRetries; ++retry) {
        platform::current().clock().sleepMs(kOpenRetryMs);
        opened = OpenToAppend(file);
    }
    return opened;
}

struct OpenLog {
    File file;
    bool created = false;     // the header goes first
    std::int64_t length = 0;  // bytes before this run's
};

std::optional<OpenLog> Open(const std::filesystem::path& path) {
    OpenLog log;
    // This has to be asked before opening, since append mode creates a missing file.
    log.created = !Exists(path);
    log.file = log.created ? OpenToAppend(path) : OpenExisting(path);
    // The seek makes ftell give the file's length; the position right after opening for append
    // need not be the end.
    if (!log.file || std::fseek(log.file.get(), 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    log.length = std::ftell(log.file.get());
    if (log.length < 0) {
        return std::nullopt;
    }
    return log;
}

bool WriteAndClose(OpenLog& log, const std::string& text) {
    // Each of the three calls runs even if an earlier one failed, so the file is closed in every
    // case. Buffered data may fail only at the flush or the close, so all three results count.
    // release() keeps the deleter from closing the file a second time.
    const bool written = std::fwrite(text.data(), 1, text.size(), log.file.get()) == text.size();
    const bool flushed = std::fflush(log.file.get()) == 0;
    const bool closed = std::fclose(log.file.release()) == 0;
    return written && flushed && closed;
}

// A write that failed part way leaves the file as it was before this run:
// no half line, and a new file does not stay behind without its lines.
void TakeBack(const OpenLog& log, const std::filesystem::path& path) {
    std::error_code error;
    if (log.created) {
        std::filesystem::remove(path, error);
        return;
    }
    // Only a longer file is cut; resizing a shorter one would lengthen it with zeros.
    if (std::filesystem::is_regular_file(path, error) &&
        std::filesystem::file_size(path, error) > static_cast<std::uintmax_t>(log.length)) {
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(log.length), error);
    }
}

std::int64_t FileSize(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // A missing file gives -1, which is below the size limit, so SetUp keeps that number.
    return error ? -1 : static_cast<std::int64_t>(size);
}

bool Fail() {
    ShowError(std::string(kLogOpenError), "Error", true);
    return false;
}

std::string RunText(const records::ProductionSettings& settings, const LogRun& run,
                    const platform::LocalTime& time) {
    std::string text;
    std::int32_t k = 0;
    for (std::size_t i = 0; i < run.ports.size(); ++i) {
        if (run.ports[i].isBridge == 1) {
            ++k;
            // TotalTestCount must already include this run. With a total of 50 and 3 active ports,
            // the lines get 50 - 3 + 1 = 48, then 49 and 50.
            const std::int32_t number = settings.TotalTestCount - run.activePortCount + k;
            text += LogLine(settings, run, i, number, time);
        }
    }
    return text;
}

}  // namespace

ProductionLog ProductionLog::SetUp() {
    ProductionLog log;
    log.folder_ = LogFolder();
    const platform::LocalTime today = platform::current().clock().localTime();
    char date[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d", today.year, today.month, today.day);
    log.date_ = date;

    std::int32_t n = 0;
    // Stops at the first gap: with 000 and 002 present, n is 1 and the log goes on in 000.
    while (n < kFileNumbers && Exists(log.FileOf(n))) {
        ++n;
    }
    // With 000 to 002 present, n is 3 and start is 2; with no file, max keeps start at 0 instead
    // of -1. If 002 already holds 83000 bytes, the next step makes it 3.
    std::int32_t start = n == kFileNumbers ? kFileNumbers : std::max(n - 1, 0);
    if (FileSize(log.FileOf(start)) >= log.logSizeLimit_) {
        ++start;
    }
    log.logIndex_ = start;
    log.currentLogFile_ = log.FileOf(start);
    return log;
}

std::filesystem::path ProductionLog::FileOf(std::int32_t number) const {
    char name[64];
    // Three digits are a minimum: 7 gives "_007" and 1000 gives "_1000".
    std::snprintf(name, sizeof name, "%s_%03d.txt", date_.c_str(), number);
    return folder_ / name;
}

bool ProductionLog::WriteRun(const records::ProductionSettings& settings, const LogRun& run) {
    auto log = Open(currentLogFile_);
    if (!log) {
        return Fail();
    }
    // A file of 82999 bytes still takes the whole run; one of 83000 does not.
    if (log->length >= logSizeLimit_) {
        // Closes the full file before the next one is opened.
        log.reset();
        ++logIndex_;
        currentLogFile_ = FileOf(logIndex_);
        log = Open(currentLogFile_);
        if (!log) {
            return Fail();
        }
    }
    // Taken once, so all lines of a run carry the same time.
    const platform::LocalTime time = platform::current().clock().localTime();
    const std::string text =
        (log->created ? std::string(kLogHeader) : std::string()) + RunText(settings, run, time);
    if (!WriteAndClose(*log, text)) {
        // WriteAndClose has closed the file by now, so it can be removed or resized.
        TakeBack(*log, currentLogFile_);
        return Fail();
    }
    return true;
}

}  // namespace station
