#pragma once
// The start of every run: the ports scanned again and each port tied to
// the bridge disk of its USB device, with what its bridge reports (chip
// type, capacity, free space, firmware version and whether it runs a
// flash firmware, flash type). A port whose device is no recognised bridge
// takes no part in the run.
#include <cstdint>

#include "records/chip_type.h"
#include "records/port_record.h"
#include "station/run_host.h"

namespace station {

struct TieUpResult {
    int bridgeDevices = 0;             // found by the scan
    std::int32_t recognisedCount = 0;  // ports tied to a recognised bridge
    // Chip type of the first recognised port, in port order.
    records::ChipType firstChipType = records::kChipNone;
};

// Scans the ports (ScanDevices, which clears every record) and, when it
// found bridge devices, ties every port in use to the first of them that
// carries its USB device ID. Each port's node in the tree shows image 1 in
// use, 0 when it is no recognised bridge.
TieUpResult ScanAndTieUp(RunHost& host);

// One port in use tied to the bridge devices found (the first count of
// bridge::BridgeDevices); false when it is no recognised bridge.
bool TieUpPort(records::PortRecord& record, int count);

}  // namespace station
