/*
 * Connects a port record to its bridge: look up the device by instance id, copy its path and
 * instance numbers into the record, then read the firmware through that path. ReadPortFirmware
 * uses the stored devicePath, so the port must be tied first.
 */
#include "station/port_bridge_device.h"

#include <string>

#include "bridge/device_enumeration.h"
#include "bridge/firmware_version.h"
#include "bridge/flash_firmware_check.h"
#include "bridge/text_case.h"
#include "records/fixed_text.h"

namespace station {

using records::FieldText;

std::optional<records::BridgeDeviceRecord> FindPortBridgeDevice(records::PortRecord& record,
                                                                int count) {
    // The lower-cased id is also written back to the record, even when no device is found. The
    // comparison below is exact, so table ids match only in lower case.
    const std::string wanted = bridge::LowerCaseText(FieldText(record.deviceInstanceId));
    records::CopyText(record.deviceInstanceId, wanted);
    if (wanted.empty()) {
        return std::nullopt;  // it would meet every disk that was never tied
    }
    // The match is returned as a copy, so the caller holds no reference into the table.
    return bridge::BridgeDevices.Read([&wanted, count](const records::BridgeDeviceTable& table)
                                          -> std::optional<records::BridgeDeviceRecord> {
        for (int i = 0; i < count && i < static_cast<int>(table.size()); ++i) {
            const auto& entry = table[static_cast<std::size_t>(i)];
            if (FieldText(entry.usbDeviceId) == wanted) {
                return entry;
            }
        }
        return std::nullopt;
    });
}

bool TiePortToDevice(records::PortRecord& record, const records::BridgeDeviceRecord& device) {
    // The path goes first: one that does not fit returns before either instance number changes.
    if (!records::CopyTextIfFits(record.devicePath, device.path())) {
        return false;
    }
    record.devInst = device.deviceInstance;
    record.parentDevInst = device.parentDeviceInstance;
    return true;
}

void ReadPortFirmware(records::PortRecord& record) {
    const char* path = record.devicePath;
    // The firmware check judges whatever text the read leaves.
    (void)bridge::GetBridgeFirmwareVersion(record.chipType, path, record.firmwareVersion);
    record.hasFirmware = bridge::CheckFlashFirmware(path, record.chipType, record.firmwareVersion);
}

}  // namespace station
