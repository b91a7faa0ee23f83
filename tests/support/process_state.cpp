/*
 * Resets each process-wide record and counter in turn; a new global that can outlive a test needs
 * its own line here.
 */
#include "tests/support/process_state.h"

#include "bridge/device_enumeration.h"
#include "disk/rw_pattern_file.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "records/run_locks.h"

namespace support {

void ResetProcessState() {
    records::ResetSettingsGlobals();
    records::PortRecords.ClearAll();
    records::SelectedPort = 0;
    // The callback overwrites every entry with a default-constructed record.
    bridge::BridgeDevices.Rewrite(
        [](records::BridgeDeviceTable& table) { table.fill(records::BridgeDeviceRecord{}); });
    disk::ResetRwPattern();
    records::ActivePortCount = 0;
    records::ResetBarrierCount = 0;
    records::FormatRetryCount = 0;
}

}  // namespace support
