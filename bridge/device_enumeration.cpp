#include "bridge/device_enumeration.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "bridge/flash_channel_commands.h"
#include "bridge/scsi_transport.h"
#include "bridge/taskfile_commands.h"
#include "platform/platform.h"
#include "records/fixed_text.h"

namespace bridge {

SharedBridgeDevices BridgeDevices;

namespace {

using records::BridgeDeviceRecord;

constexpr int kTableCapacity = static_cast<int>(records::kMaxBridgeDevices);
constexpr char kUsbStorageMark[] = "usbstor";
constexpr char kScsiMark[] = "scsi";  // the SCSI-class (UAS) driver

void Debug(const std::string& line) {
    platform::current().system().debugOutput(line);
}

// Opened on the first enumeration and kept for the life of the process:
// never closed, so that other processes always meet the same lock. Until
// the system gives a handle, each enumeration asks again.
platform::NamedMutex* EnumerationMutex() {
    static std::mutex guard;
    static platform::NamedMutex* kept = nullptr;
    const std::lock_guard lock(guard);
    if (kept == nullptr) {
        kept = platform::current().system().openNamedMutex(kEnumerationMutexName).release();
    }
    return kept;
}

// Holds the named mutex for one disk enumeration, released on every exit.
// Without a handle the enumeration still runs, unprotected, as it would
// where the system refused the mutex.
class EnumerationLock {
  public:
    EnumerationLock() : mutex_(EnumerationMutex()) {
        if (mutex_ != nullptr) {
            mutex_->lock();
        } else {
            Debug("EnumerateBridgeDisks: the mutex cannot be opened; enumerating without it");
        }
    }
    ~EnumerationLock() {
        if (mutex_ != nullptr) {
            mutex_->unlock();
        }
    }
    EnumerationLock(const EnumerationLock&) = delete;
    EnumerationLock& operator=(const EnumerationLock&) = delete;

  private:
    platform::NamedMutex* mutex_;
};

struct DriveSlot {
    std::uint8_t presentBit;
    std::uint8_t atapiBit;
    std::uint8_t device;
    std::int32_t BridgeDeviceRecord::*present;
    std::int32_t BridgeDeviceRecord::*isAtapi;
    std::array<std::uint8_t, records::kIdentifyDataBytes> BridgeDeviceRecord::*identify;
};

constexpr DriveSlot kDriveSlots[] = {
    {kPresenceMaster, kPresenceMasterAtapi, records::kAtaDeviceMaster,
     &BridgeDeviceRecord::masterPresent, &BridgeDeviceRecord::masterIsAtapi,
     &BridgeDeviceRecord::masterIdentify},
    {kPresenceSlave, kPresenceSlaveAtapi, records::kAtaDeviceSlave,
     &BridgeDeviceRecord::slavePresent, &BridgeDeviceRecord::slaveIsAtapi,
     &BridgeDeviceRecord::slaveIdentify},
};

void ForgetDrive(BridgeDeviceRecord& record, const DriveSlot& slot) {
    record.*slot.present = 0;
    record.*slot.isAtapi = 0;
    (record.*slot.identify).fill(0);
}

void IdentifyDrive(BridgeDeviceRecord& record, const DriveSlot& slot, bool atapi) {
    record.*slot.present = 1;
    record.*slot.isAtapi = atapi ? 1 : 0;
    const records::AtaTaskFile taskFile{
        .dataIn = 1,
        .length = records::kIdentifyDataBytes,
        .device = slot.device,
        .command = atapi ? records::kAtaIdentifyPacketDevice : records::kAtaIdentifyDevice};
    // A failed IDENTIFY leaves zeros: the data was cleared, and the
    // transport refills a failed command's buffer with zeros.
    (void)ExecAtaTaskFile(record, taskFile, (record.*slot.identify).data(), taskFile.length);
}

enum class PathKind { Other, UsbStorage, Scsi };

PathKind KindOfPath(const std::string& path) {
    if (ContainsText(path.c_str(), kUsbStorageMark) == 1) {
        return PathKind::UsbStorage;
    }
    return ContainsText(path.c_str(), kScsiMark) == 1 ? PathKind::Scsi : PathKind::Other;
}

// A fresh record with the interface detail; false when the path is longer
// than the record holds (such an interface is skipped, never cut).
bool StartRecord(BridgeDeviceRecord& record, const std::string& path) {
    record = BridgeDeviceRecord{};
    record.interfaceDetail.size = kInterfaceDetailFixedSize;
    if (records::CopyTextIfFits(record.interfaceDetail.devicePath, path)) {
        return true;
    }
    Debug("bridge enumeration: interface path too long, skipped: " + path);
    return false;
}

void ReadStorageNumber(BridgeDeviceRecord& record) {
    platform::StorageDeviceNumber number;
    if (GetStorageDeviceNumber(record.path(), &number) == 1) {
        record.storageDeviceNumber = number;
    }
}

int WalkDiskInterfaces(records::BridgeDeviceTable& table, int capacity,
                       const std::vector<std::string>& paths) {
    int count = 0;
    for (const auto& path : paths) {
        if (count == capacity) {
            break;
        }
        const PathKind kind = KindOfPath(path);
        auto& record = table[static_cast<std::size_t>(count)];
        if (kind == PathKind::Other || !StartRecord(record, path)) {
            continue;
        }
        record.scsiPath = kind == PathKind::Scsi ? 1 : 0;
        IdentifyAttachedDrives(record);
        ReadStorageNumber(record);
        ++count;
    }
    return count;
}

int WalkCdromInterfaces(records::BridgeDeviceTable& table, int first,
                        const std::vector<std::string>& paths) {
    int taken = 0;
    for (const auto& path : paths) {
        if (first + taken == kTableCapacity) {
            break;
        }
        // Optical drives of the SCSI-class driver are not the station's.
        if (ContainsText(path.c_str(), kUsbStorageMark) == 0) {
            continue;
        }
        auto& record = table[static_cast<std::size_t>(first + taken)];
        if (!StartRecord(record, path)) {
            continue;
        }
        // The bridge may not know the switch; nothing depends on it.
        (void)SendCdromModeSwitch(record.path());
        ++taken;
    }
    return taken;
}

using InstanceLister = int (*)(DeviceInstanceList&, int*);

void TieToInstances(std::span<BridgeDeviceRecord> served, InstanceLister listInstances) {
    // 256 entries of 520 bytes: too much for a worker thread's stack.
    auto entries = std::make_unique<DeviceInstanceList>();
    int count = kMaxInstanceEntries;
    listInstances(*entries, &count);
    TieRecordsToInstances(served, std::span(*entries).first(static_cast<std::size_t>(count)));
}

std::span<BridgeDeviceRecord> FirstRecords(records::BridgeDeviceTable& table, int count) {
    return std::span(table).first(static_cast<std::size_t>(count));
}

}  // namespace

void IdentifyAttachedDrives(BridgeDeviceRecord& record) {
    for (const auto& slot : kDriveSlots) {
        ForgetDrive(record, slot);
    }
    std::uint8_t presence = 0;
    if (ReadBridgeMemoryOfRecord(record, &presence, kDrivePresenceRegister, 1) == 0) {
        return;
    }
    for (const auto& slot : kDriveSlots) {
        if ((presence & slot.presentBit) != 0) {
            IdentifyDrive(record, slot, (presence & slot.atapiBit) != 0);
        }
    }
}

int EnumerateBridgeDisks(records::BridgeDeviceTable& table, int* count) {
    if (count == nullptr) {
        return 0;
    }
    const int capacity = std::clamp(*count, 0, kTableCapacity);
    const EnumerationLock lock;
    table.fill(BridgeDeviceRecord{});
    const auto paths =
        platform::current().deviceTree().listInterfaces(platform::InterfaceClass::Disk);
    if (!paths) {
        *count = 0;
        return 0;
    }
    *count = WalkDiskInterfaces(table, capacity, *paths);
    if (*count == 0) {
        return 1;
    }
    TieToInstances(FirstRecords(table, *count), ListDiskDriveInstances);
    AssignDriveLetters(table, *count);
    return 1;
}

int EnumerateBridgeCdroms(records::BridgeDeviceTable& table, int diskCount, int* total) {
    if (total == nullptr) {
        return 0;
    }
    const auto paths =
        platform::current().deviceTree().listInterfaces(platform::InterfaceClass::Cdrom);
    if (!paths) {
        return 0;
    }
    const int first = std::clamp(diskCount, 0, kTableCapacity);
    const int taken = WalkCdromInterfaces(table, first, *paths);
    *total += taken;
    if (taken == 0) {
        return 1;
    }
    // Disk records are tied again too; their paths never hold an optical drive's tail.
    TieToInstances(FirstRecords(table, first + taken), ListCdromInstances);
    return 1;
}

}  // namespace bridge
