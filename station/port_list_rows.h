#pragma once
// The texts of the main window's port list, its cell colours, the overall
// progress and the yield counting, without the window: the window rebuilds
// all twenty rows from the port records on every port-status message.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/port_record.h"
#include "records/production_settings.h"

namespace station {

enum class CellStyle { Plain, Failed, Passed };  // black regular, red bold, blue bold

struct PortListRow {
    std::vector<std::string> cells;  // 1 cell (port number) or 14
};

struct PortListOptions {
    bool showRwPerf = false;           // ShowRWPerf: the speeds beside the R/W result
    bool firmwareCheckColumn = false;  // EnFWCheck: the F/W column shows the firmware check
};

inline constexpr std::size_t kPortListColumns = 14;

// One row per station port. A port without a recognised bridge has its
// number only. The capacity column shows free bytes while the free-space
// check is on (records::freeSpaceCheckOn).
std::array<PortListRow, records::kStationPortCount> BuildPortListRows(
    const std::array<records::PortRecord, records::kStationPortCount>& ports,
    const PortListOptions& options);

// By substring, case-sensitive: "Fail" or "Unmatched" first, then "Pass".
CellStyle CellStyleOf(std::string_view text);

// Overall progress in percent, 0 to 100; nullopt when recognisedCount is 0.
std::optional<int> OverallProgress(
    const std::array<records::PortRecord, records::kStationPortCount>& ports,
    std::int32_t recognisedCount);

// Counts each finished port once into TotalTestCount / NumberOfPass; true when they changed.
bool CountYield(records::PortRecordTable& table, records::ProductionSettings& settings);

std::string YieldText(const records::ProductionSettings& settings);  // "%d / %d"

}  // namespace station
