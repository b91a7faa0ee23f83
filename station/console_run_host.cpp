/*
 * Carries a production run on a text stream in place of windows. The run takes a copy of live_ as
 * its settings and posts port changes through an atomic flag; ProcessMessages then counts the
 * yield into the same live_.settings that ShowSerials writes its strings to. ConsoleDialogs prints
 * message boxes under its own lock, and PrintPortStates turns the shared port records into a
 * table.
 */
#include "station/console_run_host.h"

#include <cstdio>
#include <iomanip>
#include <string_view>
#include <utility>

#include "records/chip_type.h"
#include "records/fixed_text.h"
#include "records/port_record.h"
#include "station/port_list_rows.h"

namespace station {
namespace {

using records::FieldText;
using records::StepState;

// The list's text of a state, "-" where the list shows nothing.
std::string_view Cell(StepState state) {
    // The dash keeps an empty state visible as a column of its own.
    const std::string_view text = records::StepStateListText(state);
    return text.empty() ? "-" : text;
}

// One decimal each, read before write: 98.46 and 87.5 give "98.5/87.5".
std::string Speeds(const records::PortRecord& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f/%.1f", static_cast<double>(r.readSpeed),
                  static_cast<double>(r.writeSpeed));
    return text;
}

// setw holds for the next item only and is repeated for each column, while std::left stays in
// force until changed. The widths must match those of the heading in PrintPortStates.
void PrintPortLine(std::ostream& out, std::size_t index, const records::PortRecord& r) {
    out << std::right << std::setw(4) << index + 1 << "  " << std::left << std::setw(5)
        << records::ChipNumberOf(r.chipType) << std::setw(15) << FieldText(r.serial);
    // Same order as the step names in PrintPortStates; a step added to one list needs its place in
    // the other.
    for (const StepState state : {r.verifyState, r.partitionState, r.formatState, r.rwState,
                                  r.swCopyState, r.folderCompareState, r.eepromState}) {
        out << std::setw(10) << Cell(state);
    }
    out << std::setw(13) << Speeds(r) << Cell(static_cast<StepState>(r.result)) << '\n';
}

}  // namespace

ConsoleRunHost::ConsoleRunHost(std::ostream& out, LiveValues live)
    : out_(out), live_(std::move(live)) {}

// The port list's yield count: each finished port once.
void ConsoleRunHost::ProcessMessages() {
    // Takes and clears the flag in one step before counting, so a status posted during the count
    // is kept for the next call. Several posts before a call end in a single count.
    if (posted_.exchange(false)) {
        CountYield(records::PortRecords, live_.settings);
    }
}

void ConsoleRunHost::StartWaitAnimation() {
    out_ << "Running the ports ...\n" << std::flush;
}

void ConsoleRunHost::StopWaitAnimation() {
    out_ << "All ports have ended.\n" << std::flush;
}

void ConsoleRunHost::ShowSerials(const std::string& stringA, const std::string& stringB,
                                 const std::string& string3) {
    // Stored in live_, so the next CollectLiveValues hands these strings out again.
    records::CopyText(live_.settings.StringA, stringA);
    records::CopyText(live_.settings.StringB, stringB);
    records::CopyText(live_.settings.String3, string3);
}

void ConsoleRunHost::ShowResultWindow(bool allPassed) {
    out_ << "Result: " << (allPassed ? "PASS" : "FAIL") << '\n';
}

void ConsoleRunHost::ShowResultLabel(bool allPassed) {
    out_ << "Result: " << (allPassed ? "Pass" : "Fail") << '\n';
}

void ConsoleRunHost::SafeRemoveAll() {
    out_ << "Safe removal is the window's; the console leaves the devices attached.\n";
}

void ConsoleRunHost::RefreshDevices() {
    out_ << "The run stopped before its workers started.\n";
}

platform::MessageAnswer ConsoleDialogs::messageBox(const platform::MessageRequest& request) {
    // Boxes may come from several threads; the lock keeps the lines of two boxes apart.
    std::lock_guard<std::mutex> hold(lock_);
    out_ << "[" << request.caption << "] " << request.text << '\n' << std::flush;
    return platform::FirstButtonAnswer(request.buttons);
}

void PrintPortStates(std::ostream& out) {
    out << "Port  " << std::left << std::setw(5) << "Chip" << std::setw(15) << "Serial";
    for (const char* step : {"Verify", "Part.", "Format", "R/W", "SW Copy", "Compare", "EEPROM"}) {
        out << std::setw(10) << step;
    }
    out << std::setw(13) << "Speed R/W"
        << "Result\n";
    const auto records = records::PortRecords.SnapshotAll();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Skipped ports leave gaps in the numbering: bridges at indexes 0 and 3 print as 1 and 4.
        if (records[i].isBridge != 0) {
            PrintPortLine(out, i, records[i]);
        }
    }
}

}  // namespace station
