#include "station/restart_barrier.h"

#include <mutex>
#include <optional>
#include <string>

#include "bridge/chip_identification.h"
#include "bridge/device_enumeration.h"
#include "bridge/drive_identity.h"
#include "bridge/firmware_version.h"
#include "bridge/flash_channel_commands.h"
#include "bridge/flash_firmware_check.h"
#include "bridge/text_case.h"
#include "bridge/usb_topology.h"
#include "platform/platform.h"
#include "records/fixed_text.h"
#include "records/run_locks.h"

namespace station {
namespace {

using records::PortRecord;
using records::PortRecords;

// The bridge disk a hub port's device was found as, copied out of the shared
// table while the lock is held.
struct FoundDisk {
    std::string interfacePath;
    std::string instanceId;  // lower case, as the table keeps it
    std::uint32_t devInst = 0;
    std::uint32_t parentDevInst = 0;
};

struct PortSearch {
    int count = 0;     // bridge disks enumerated
    int examined = 0;  // of them, the ones compared before the search ended
    std::optional<FoundDisk> found;
};

// What sits on the record's hub port now: a scratch record read from it.
PortRecord ReadHubPort(const PortRecord& record) {
    PortRecord scratch{};
    const std::string hubPath(records::FieldText(record.hubPath));
    bridge::GetOnePortData(hubPath.c_str(), static_cast<std::uint32_t>(record.hubPortIndex),
                           scratch, record.stationPort);
    return scratch;
}

// The first of the count entries that carries the scratch record's USB
// device ID, copied out.
PortSearch SearchTable(const records::BridgeDeviceTable& table, int count,
                       const PortRecord& scratch) {
    PortSearch search;
    const std::string wanted = bridge::LowerCaseText(records::FieldText(scratch.deviceInstanceId));
    // A port whose device gave no ID would meet every disk that was never tied.
    if (count == 0 || scratch.inUse == 0 || wanted.empty()) {
        return search;
    }
    search.count = count;
    for (int i = 0; i < count; ++i) {
        search.examined = i + 1;
        const auto& entry = table[static_cast<std::size_t>(i)];
        if (records::FieldText(entry.usbDeviceId) == wanted) {
            search.found =
                FoundDisk{entry.path(), wanted, entry.deviceInstance, entry.parentDeviceInstance};
            break;
        }
    }
    return search;
}

// Enumerates the bridge disks and looks through them for the USB device on
// the hub port, in one hold of the table's lock. Caller holds PortResetLock.
PortSearch SearchHubPortDevice(const PortRecord& record) {
    const PortRecord scratch = ReadHubPort(record);
    return bridge::BridgeDevices.Rewrite([&scratch](records::BridgeDeviceTable& table) {
        int count = static_cast<int>(records::kMaxBridgeDevices);
        if (bridge::EnumerateBridgeDisks(table, &count) != 1) {
            count = 0;
        }
        return SearchTable(table, count, scratch);
    });
}

// The record now points at the found disk and holds what its bridge reports.
// Caller holds PortResetLock.
void TakeFoundDisk(const FoundDisk& disk, PortRecord& record) {
    records::CopyText(record.devicePath, disk.interfacePath);
    records::CopyText(record.deviceInstanceId, disk.instanceId);
    record.devInst = disk.devInst;
    record.parentDevInst = disk.parentDevInst;
    record.chipType = bridge::IdentifyChip(record.devicePath);
    record.capacityMB = bridge::GetDiskCapacityMB(record.devicePath, record.chipType);
    // The firmware check reads an empty text as "no version was read".
    records::CopyText(record.firmwareVersion, "");
    (void)bridge::GetBridgeFirmwareVersion(record.chipType, record.devicePath,
                                           record.firmwareVersion);
    record.hasFirmware =
        bridge::CheckFlashFirmware(record.devicePath, record.chipType, record.firmwareVersion);
}

// The fields a re-finding rewrites, from the worker's working copy into the
// port's own record.
void CopyRelocatedFields(const PortRecord& from, PortRecord& to) {
    records::CopyText(to.devicePath, records::FieldText(from.devicePath));
    records::CopyText(to.deviceInstanceId, records::FieldText(from.deviceInstanceId));
    to.devInst = from.devInst;
    to.parentDevInst = from.parentDevInst;
    to.chipType = from.chipType;
    to.capacityMB = from.capacityMB;
    records::CopyText(to.firmwareVersion, records::FieldText(from.firmwareVersion));
    to.hasFirmware = from.hasFirmware;
    to.refound = from.refound;
}

// Lowers the barrier count and restarts the bridge, under the lock.
void LowerAndRestart(std::int32_t portIndex, const RestartCommand& restart) {
    const std::string path(records::FieldText(PortRecords.Snapshot(portIndex)->devicePath));
    std::lock_guard<std::mutex> hold(records::PortResetLock);
    records::ResetBarrierCount.fetch_sub(1);
    records::ResetBarrierChanged.notify_all();
    restart(path.c_str());
}

// Re-finding attempts until the device is back or resetWait attempts are
// used up; at least one.
bool RefindDevice(std::int32_t portIndex, std::int32_t resetWait) {
    std::int32_t attempts = 0;
    bool refound = false;
    do {
        platform::SleepMs(kBeforeAttemptMs);
        PortRecord working = *PortRecords.Snapshot(portIndex);
        RelocatePortDevice(working);
        PortRecords.Update(portIndex,
                           [&](PortRecord& record) { CopyRelocatedFields(working, record); });
        refound = working.refound != 0;
        ++attempts;
    } while (attempts < resetWait && !refound);
    return refound;
}

// Raises the barrier count again and waits until no port of the run is
// between its restart and the end of its re-finding.
void RaiseAndWait() {
    std::unique_lock<std::mutex> hold(records::PortResetLock);
    records::ResetBarrierCount.fetch_add(1);
    records::ResetBarrierChanged.notify_all();
    records::ResetBarrierChanged.wait(
        hold, [] { return records::ResetBarrierCount.load() == records::ActivePortCount.load(); });
}

}  // namespace

void VendorRestart(const char* path) {
    (void)bridge::SendRestartCmd(path);  // the re-finding tells whether it came back
}

int RelocatePortDevice(PortRecord& record) {
    PortSearch search;
    {
        std::lock_guard<std::mutex> hold(records::PortResetLock);
        search = SearchHubPortDevice(record);
    }
    for (int i = 0; i < search.examined; ++i) {
        platform::SleepMs(kPerDeviceExaminedMs);
    }
    if (search.found) {
        std::lock_guard<std::mutex> hold(records::PortResetLock);
        TakeFoundDisk(*search.found, record);
    }
    record.refound = search.found && record.chipType != records::kChipNone ? 1 : 0;
    return search.count;
}

bool RunRestartBarrier(std::int32_t portIndex, std::int32_t resetWait,
                       const RestartCommand& restart, bool& failed) {
    if (!records::IsPortIndex(portIndex)) {
        failed = true;
        return false;
    }
    LowerAndRestart(portIndex, restart);
    platform::SleepMs(kAfterRestartMs);
    const bool refound = RefindDevice(portIndex, resetWait);
    if (!failed) {
        failed = !refound;
    }
    RaiseAndWait();
    return refound;
}

}  // namespace station
