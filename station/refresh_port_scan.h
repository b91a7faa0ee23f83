#pragma once
// The device refresh's pass over the station ports: each port in use tied
// to its bridge device, identified, judged recognised or not, and the
// recognised ones read into their records. Every record is written back
// whole, so a bridge that drops off halfway leaves a record of what could
// be read, never half of one.
#include <array>
#include <cstdint>

#include "records/port_record.h"
#include "records/production_settings.h"
#include "station/refresh_batch_flags.h"

namespace station {

struct PortScan {
    BatchFlags flags;
    std::uint16_t referenceChip = 0;  // chip type and revision of the first identified port
    int occupied = 0;
    int unrecognised = 0;
    int family = 0;        // recognised ports of the parallel-flash family (26, 31)
    int other = 0;         // the other recognised ports
    int qzt705Family = 0;  // recognised ports of chip types 17 and 18
    std::int32_t recognisedCount = 0;
    bool capacityFailed = false;
    bool allUsb3Links = true;     // every link queried was a USB 3.0 one
    bool diskOpsRefused = false;  // a recognised port of chip types 21-24
    std::array<int, records::kStationPortCount> portImages{};
};

struct PortScanOptions {
    int bridgeDevices = 0;
    bool capacityChecked = false;  // Capacity set and the clone box not ticked
    // The batch's reference chip at the start: only its revision is left.
    std::uint16_t referenceChip = 0;
};

// Goes through ports 0 to 19 in order. settings.Capacity is the size the
// capacity test expects; a FreeSpace of 0 takes the first recognised port's
// free bytes.
PortScan ScanPorts(const PortScanOptions& options, records::ProductionSettings& settings);

// Chip types 21-24 leave the station no partition, format or other disk step.
constexpr bool RefusesDiskOperations(records::ChipType chipType) {
    return chipType >= records::kQzt921 && chipType <= records::kQzt925;
}

}  // namespace station
