/*
 * Turns port records into the cell texts of the list, picks a cell's style from its text, averages
 * the ports' progress and counts finished ports. A recognised bridge's row is put together by
 * BridgeCells from one small function per kind of cell, and CellStyleOf later works on such a text
 * alone, so wording and colour depend on each other. The records come in from the caller, while
 * the free-space switch is read from a global. CountYield is the one function here that changes
 * what it is given.
 */
#include "station/port_list_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "records/chip_type.h"
#include "records/fixed_text.h"

namespace station {
namespace {

using records::PortRecord;
using records::StepState;

// The chips whose link speed the list shows; every other bridge reads "YES".
bool ShowsLinkSpeed(records::ChipType chipType) {
    // The range test relies on the numeric order of the enumerators, so a chip type placed between
    // kQzt845 and kQzt925 is taken in as well.
    return chipType == records::kQzt857 ||
           (chipType >= records::kQzt845 && chipType <= records::kQzt925);
}

std::string ConnectionCell(const PortRecord& port) {
    if (!ShowsLinkSpeed(port.chipType)) {
        return "YES";
    }
    // Exactly 1 means a USB 3.0 link; every other value reads "2.0".
    return port.usb3Link == 1 ? "3.0" : "2.0";
}

std::string UpperCase(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// An identifier below 0x1000 is padded to four digits with zeros, as the
// USB identifiers are usually written.
std::string IdentityCell(const PortRecord& port) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "%04X / %04X / ", static_cast<unsigned>(port.vid),
                  static_cast<unsigned>(port.pid));
    // %04X already gives capital digits, so this changes the serial number only. It also keeps a
    // serial containing "Pass" or "Fail" from being coloured, since CellStyleOf looks for the
    // mixed-case words.
    return UpperCase(ids + std::string(records::FieldText(port.serial)));
}

std::string CapacityCell(const PortRecord& port) {
    char text[48];
    // Any non-zero value selects the exact byte count; the casts give each format the argument
    // type it expects.
    if (records::freeSpaceCheckOn.load() != 0) {
        std::snprintf(text, sizeof text, "%lld Bytes", static_cast<long long>(port.freeBytes));
    } else {
        std::snprintf(text, sizeof text, "%d MB", static_cast<int>(port.capacityMB));
    }
    return text;
}

std::string FirmwareVersionCell(const PortRecord& port) {
    // The stored version text is ignored unless hasFirmware is exactly 1.
    return port.hasFirmware == 1 ? std::string(records::FieldText(port.firmwareVersion)) : "InCode";
}

std::string StateCell(StepState state) {
    return std::string(records::StepStateListText(state));
}

// With the speeds shown, a finished test reads "Pass (read write)".
std::string ReadWriteCell(const PortRecord& port, bool showRwPerf) {
    // A test that is still running or was not run shows its state alone, without speeds.
    const bool finished = port.rwState == StepState::Pass || port.rwState == StepState::Fail;
    if (!showRwPerf || !finished) {
        return StateCell(port.rwState);
    }
    char text[96];
    // Speeds of 210.44 and 180.06 give "Pass (210.4 180.1)"; the state's word stays in the text,
    // so the cell keeps its colour.
    std::snprintf(text, sizeof text, "%s (%.1f %.1f)", StateCell(port.rwState).c_str(),
                  static_cast<double>(port.readSpeed), static_cast<double>(port.writeSpeed));
    return text;
}

std::vector<std::string> BridgeCells(std::size_t index, const PortRecord& port,
                                     const PortListOptions& options) {
    // The order of this list is the column order, and its length has to stay equal to
    // kPortListColumns. The index counts from 0, the shown number from 1.
    return {std::to_string(index + 1),
            ConnectionCell(port),
            IdentityCell(port),
            CapacityCell(port),
            FirmwareVersionCell(port),
            StateCell(port.verifyState),
            StateCell(port.usb3State),
            StateCell(port.partitionState),
            StateCell(port.formatState),
            ReadWriteCell(port, options.showRwPerf),
            StateCell(port.swCopyState),
            StateCell(port.folderCompareState),
            StateCell(options.firmwareCheckColumn ? port.firmwareCheckState : port.firmwareState),
            StateCell(port.eepromState)};
}

}  // namespace

std::array<PortListRow, records::kStationPortCount> BuildPortListRows(
    const std::array<PortRecord, records::kStationPortCount>& ports,
    const PortListOptions& options) {
    std::array<PortListRow, records::kStationPortCount> rows;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Rows differ in length, so a reader has to check the size of cells before using a column
        // beyond the first.
        rows[i].cells = ports[i].isBridge != 0 ? BridgeCells(i, ports[i], options)
                                               : std::vector<std::string>{std::to_string(i + 1)};
    }
    return rows;
}

CellStyle CellStyleOf(std::string_view text) {
    const auto holds = [&](std::string_view part) {
        return text.find(part) != std::string_view::npos;
    };
    // Failure is tested first, so a text holding both words counts as failed.
    if (holds("Fail") || holds("Unmatched")) {
        return CellStyle::Failed;
    }
    return holds("Pass") ? CellStyle::Passed : CellStyle::Plain;
}

// The steps' shares add up to more than 100 when the firmware steps run
// beside all the others (110); the bar never shows more than 100.
std::optional<int> OverallProgress(const std::array<PortRecord, records::kStationPortCount>& ports,
                                   std::int32_t recognisedCount) {
    if (recognisedCount <= 0) {
        return std::nullopt;
    }
    // The sum has 64 bits so that adding up the ports' 32-bit values cannot overflow.
    std::int64_t sum = 0;
    for (const PortRecord& port : ports) {
        sum += port.isBridge != 0 ? port.progress : 0;
    }
    // The division drops the fraction: two ports at 40 and 65 give 105 / 2 = 52. Clamping before
    // the cast also keeps the value within int.
    return static_cast<int>(std::clamp<std::int64_t>(sum / recognisedCount, 0, 100));
}

bool CountYield(records::PortRecordTable& table, records::ProductionSettings& settings) {
    bool changed = false;
    for (std::int32_t i = 0; i < records::kStationPortCount; ++i) {
        const std::int32_t result = table.TakeYieldResult(i);
        // Other values, such as 0, count nothing. Results of 1, -1 and 0 from three ports add 2 to
        // the total and 1 to the passes.
        if (result == 1 || result == -1) {
            ++settings.TotalTestCount;
            settings.NumberOfPass += result == 1 ? 1 : 0;
            changed = true;
        }
    }
    return changed;
}

std::string YieldText(const records::ProductionSettings& settings) {
    // Passes come first: 3 passes in 5 tests read "3 / 5".
    return std::to_string(settings.NumberOfPass) + " / " + std::to_string(settings.TotalTestCount);
}

}  // namespace station
