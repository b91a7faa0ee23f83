/*
 * Scans for bridge devices, then works on a copy of each used port's record. TieUpPort finds and
 * ties the device and identifies its chip; only a recognised chip has its capacity, firmware and
 * flash type read. The copy then replaces the shared record in one update.
 */
#include "station/run_tie_up.h"

#include "bridge/chip_identification.h"
#include "bridge/drive_identity.h"
#include "bridge/spi_flash_identification.h"
#include "bridge/usb_topology.h"
#include "records/production_settings.h"
#include "station/port_bridge_device.h"

namespace station {
namespace {

using records::PortRecord;

// What the bridge of a tied port reports about itself and its drive.
void ReadBridge(PortRecord& record) {
    const char* path = record.devicePath;
    record.capacityMB = bridge::GetDiskCapacityMB(path, record.chipType);
    record.freeBytes = static_cast<std::int64_t>(bridge::GetDeviceFreeBytes(path));
    ReadPortFirmware(record);
    record.flashType = bridge::GetFlashType(record.chipType, path);
}

}  // namespace

bool TieUpPort(PortRecord& record, int count) {
    const auto device = FindPortBridgeDevice(record, count);
    // Cleared first, so a port with no device, or one whose tie fails, cannot pass as a bridge on
    // an earlier chip type.
    record.chipType = records::kChipNone;
    if (device && TiePortToDevice(record, *device)) {
        record.chipType = bridge::IdentifyChip(record.devicePath);
    }
    record.isBridge = record.chipType != records::kChipNone ? 1 : 0;
    if (record.isBridge != 0) {
        ReadBridge(record);
    }
    return record.isBridge != 0;
}

TieUpResult ScanAndTieUp(RunHost& host) {
    TieUpResult result;
    result.bridgeDevices = bridge::ScanDevices(records::SupportODD);
    if (result.bridgeDevices == 0) {
        return result;
    }
    for (std::int32_t i = 0; i < records::kStationPortCount; ++i) {
        PortRecord record = *records::PortRecords.Snapshot(i);
        if (record.inUse == 0) {
            continue;
        }
        host.SetPortNodeImage(i, kPortImageBridge);
        if (!TieUpPort(record, result.bridgeDevices)) {
            // The count before the increment is 0 just once: with ports 2 and 5 recognised, port 2
            // gives firstChipType.
            host.SetPortNodeImage(i, kPortImageNoBridge);
        } else if (result.recognisedCount++ == 0) {
            result.firstChipType = record.chipType;
        }
        // Unrecognised ports are written back too, so their isBridge of 0 reaches the shared
        // records.
        records::PortRecords.Update(i, [&record](PortRecord& own) { own = record; });
    }
    return result;
}

}  // namespace station
