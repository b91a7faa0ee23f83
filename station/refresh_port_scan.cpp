/*
 * Walks the station's port records in index order. Each port in use is copied, tied to its bridge
 * device, identified, judged and counted; a recognised bridge is then read in detail, and the copy
 * goes back to the table. Totals, batch flags and port images gather in one PortScan that the
 * steps hand along by reference. Identification must come first, since recognition, counting and
 * the later queries go by the chip type it leaves in the record.
 */
#include "station/refresh_port_scan.h"

#include <algorithm>

#include "bridge/chip_identification.h"
#include "bridge/chip_option_queries.h"
#include "bridge/drive_identity.h"
#include "bridge/register_tests.h"
#include "bridge/spi_flash_identification.h"
#include "disk/capacity_checks.h"
#include "records/chip_traits.h"
#include "station/port_bridge_device.h"

namespace station {
namespace {

using records::ChipType;
using records::PortRecord;

// No firmware is ever programmed into these, so the refresh does not ask
// for their flash type.
constexpr std::array<ChipType, 2> kChipsWithoutFlashType = {records::kQzt287, records::kQzt705};

// Family and Other both mean recognised; they differ only in the counter that Count raises.
enum class Recognition { No, Family, Other };

bool IsParallelFamily(ChipType chipType) {
    return chipType == records::kQzt413 || chipType == records::kQzt413B;
}

// A chip type 25 bridge takes part only when its chip option says it is usable.
Recognition RecognitionOf(const PortRecord& record) {
    if (record.chipType == records::kChipNone) {
        return Recognition::No;
    }
    if (IsParallelFamily(record.chipType)) {
        return Recognition::Family;
    }
    // The option is queried for this chip type alone. A bridge turned down here keeps its chip
    // type in the record, and Identify may already have made it the batch's reference.
    if (record.chipType == records::kQzt949 &&
        bridge::QueryChipOption702B(record.devicePath) != 1) {
        return Recognition::No;
    }
    return Recognition::Other;
}

// Ties the record to its bridge device and identifies the chip there; the
// first chip identified sets the batch's reference.
void Identify(PortScan& scan, PortRecord& record, int bridgeDevices) {
    const auto device = FindPortBridgeDevice(record, bridgeDevices);
    // Without a device, or when the tie fails, the reference chip and the batch flags stay
    // untouched.
    if (!device || !TiePortToDevice(record, *device)) {
        return;
    }
    record.isUasp = device->scsiPath;
    record.chipType = bridge::IdentifyChip(record.devicePath);
    // Only the chip type part is compared, because the reference can start out holding a bare
    // revision, which must still count as no reference.
    if (records::ChipTypePart(scan.referenceChip) == records::kChipNone &&
        record.chipType != records::kChipNone) {
        scan.referenceChip = bridge::IdentifyChipAndRevision(record.devicePath);
    }
    // Has to follow the reference update, so that the first chip identified is applied against
    // itself.
    ApplyChipType(scan.flags, record.chipType, scan.referenceChip);
}

void ReadCapacity(PortScan& scan, PortRecord& record, const PortScanOptions& options,
                  const records::ProductionSettings& settings) {
    record.capacityMB = bridge::GetDiskCapacityMB(record.devicePath, record.chipType);
    // After the first disk outside the tolerance the others are not judged.
    if (options.capacityChecked && !scan.capacityFailed) {
        scan.capacityFailed =
            disk::IsCapacityInTolerance(record.capacityMB, settings.Capacity) == 0;
    }
}

void ReadUsb3Link(PortScan& scan, PortRecord& record) {
    // A chip that is not asked leaves allUsb3Links alone, so the flag also stays true when no port
    // was queried.
    if (records::ChipTraitsOf(record.chipType).usb3Link == records::Usb3Link::NotAsked) {
        return;
    }
    record.usb3Link = bridge::QueryUsb3Link(record.devicePath, record.chipType) != 0 ? 1 : 0;
    scan.allUsb3Links = scan.allUsb3Links && record.usb3Link == 1;
}

void ReadFlashType(PortRecord& record) {
    const bool skipped =
        std::ranges::find(kChipsWithoutFlashType, record.chipType) != kChipsWithoutFlashType.end();
    record.flashType = skipped ? records::kFlashTypeUnknown
                               : bridge::GetFlashType(record.chipType, record.devicePath);
}

void ReadRecognised(PortScan& scan, PortRecord& record, const PortScanOptions& options,
                    records::ProductionSettings& settings) {
    ReadCapacity(scan, record, options, settings);
    record.freeBytes = static_cast<std::int64_t>(bridge::GetDeviceFreeBytes(record.devicePath));
    // Zero stands for "not set yet". If recognised ports report 0, 5000 and 7000 free bytes in
    // turn, the first leaves it at 0, the second sets 5000 and the third changes nothing.
    if (settings.FreeSpace == 0) {
        settings.FreeSpace = record.freeBytes;
    }
    ReadUsb3Link(scan, record);
    ReadFlashType(record);
    ReadPortFirmware(record);
    scan.diskOpsRefused = scan.diskOpsRefused || RefusesDiskOperations(record.chipType);
}

// Keeps two sums: occupied equals unrecognised plus recognisedCount, and recognisedCount equals
// family plus other. qzt705Family counts some recognised ports a second time, so it belongs to
// neither sum.
void Count(PortScan& scan, Recognition recognition, ChipType chipType) {
    if (recognition == Recognition::No) {
        ++scan.unrecognised;
        return;
    }
    ++(recognition == Recognition::Family ? scan.family : scan.other);
    ++scan.recognisedCount;
    if (chipType == records::kQzt705 || chipType == records::kQzt706) {
        ++scan.qzt705Family;
    }
}

void ScanPort(PortScan& scan, std::int32_t index, const PortScanOptions& options,
              records::ProductionSettings& settings) {
    PortRecord record = *records::PortRecords.Snapshot(index);
    ++scan.occupied;
    Identify(scan, record, options.bridgeDevices);
    const Recognition recognition = RecognitionOf(record);
    Count(scan, recognition, record.chipType);
    record.isBridge = recognition != Recognition::No ? 1 : 0;
    scan.portImages[static_cast<std::size_t>(index)] =
        record.isBridge != 0 ? kPortImageBridge : kPortImageNoBridge;
    if (record.isBridge != 0) {
        ReadRecognised(scan, record, options, settings);
    }
    // Must stay the last step: all readings above went into the local copy, and later changes to
    // it would not reach the table.
    records::PortRecords.Update(index, [&record](PortRecord& own) { own = record; });
}

}  // namespace

PortScan ScanPorts(const PortScanOptions& options, records::ProductionSettings& settings) {
    PortScan scan;
    scan.referenceChip = options.referenceChip;
    // Ports not in use never reach ScanPort and keep this image.
    scan.portImages.fill(kPortImageNoBridge);
    for (std::int32_t i = 0; i < records::kStationPortCount; ++i) {
        if (records::PortRecords.Snapshot(i)->inUse != 0) {
            ScanPort(scan, i, options, settings);
        }
    }
    return scan;
}

}  // namespace station
