#include "station/run_tie_up.h"

#include <optional>
#include <string>

#include "bridge/chip_identification.h"
#include "bridge/device_enumeration.h"
#include "bridge/drive_identity.h"
#include "bridge/firmware_version.h"
#include "bridge/flash_firmware_check.h"
#include "bridge/spi_flash_identification.h"
#include "bridge/text_case.h"
#include "bridge/usb_topology.h"
#include "records/fixed_text.h"
#include "records/production_settings.h"

namespace station {
namespace {

using records::FieldText;
using records::PortRecord;

constexpr int kImageInUse = 1;
constexpr int kImageNoBridge = 0;

// The USB device IDs of the table are lower case; the record's ID is turned
// to lower case in place (the identity check reads it so). The entry found
// is copied out of the table.
std::optional<records::BridgeDeviceRecord> FindBridgeDevice(PortRecord& record, int count) {
    const std::string wanted = bridge::LowerCaseText(FieldText(record.deviceInstanceId));
    records::CopyText(record.deviceInstanceId, wanted);
    return bridge::BridgeDevices.Read([&wanted, count](const records::BridgeDeviceTable& table)
                                          -> std::optional<records::BridgeDeviceRecord> {
        for (int i = 0; i < count; ++i) {
            const auto& entry = table[static_cast<std::size_t>(i)];
            if (FieldText(entry.usbDeviceId) == wanted) {
                return entry;
            }
        }
        return std::nullopt;
    });
}

// What the bridge of a tied port reports about itself and its drive.
void ReadBridge(PortRecord& record) {
    const char* path = record.devicePath;
    record.capacityMB = bridge::GetDiskCapacityMB(path, record.chipType);
    record.freeBytes = static_cast<std::int64_t>(bridge::GetDeviceFreeBytes(path));
    // The firmware check judges whatever text the read leaves.
    (void)bridge::GetBridgeFirmwareVersion(record.chipType, path, record.firmwareVersion);
    record.hasFirmware = bridge::CheckFlashFirmware(path, record.chipType, record.firmwareVersion);
    record.flashType = bridge::GetFlashType(record.chipType, path);
}

}  // namespace

bool TieUpPort(PortRecord& record, int count) {
    const auto device = FindBridgeDevice(record, count);
    record.chipType = records::kChipNone;
    if (device && records::CopyTextIfFits(record.devicePath, device->path())) {
        record.devInst = device->deviceInstance;
        record.parentDevInst = device->parentDeviceInstance;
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
        host.SetPortNodeImage(i, kImageInUse);
        if (!TieUpPort(record, result.bridgeDevices)) {
            host.SetPortNodeImage(i, kImageNoBridge);
        } else if (result.recognisedCount++ == 0) {
            result.firstChipType = record.chipType;
        }
        records::PortRecords.Update(i, [&record](PortRecord& own) { own = record; });
    }
    return result;
}

}  // namespace station
