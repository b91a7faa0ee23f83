/*
 * Takes a USB device off the machine in a fixed order: sync every node, unmount everything, flush
 * and stop each unit, then write to the device's sysfs remove attribute. Only a failed unmount or
 * a failed write to that attribute makes the removal fail; trouble in syncing or stopping is noted
 * on the debug line and passed over. Files are opened and commands sent through options.calls, and
 * the unmount is a callback taken from the options.
 */
#include "platform/linux/linux_usb_removal.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "platform/linux/sg_io_request.h"

namespace linuxbackend {
namespace {

// O_NONBLOCK keeps open from waiting for a medium, and O_CLOEXEC keeps a child process started
// meanwhile from holding the node open.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
// The kernel lets SYNCHRONIZE CACHE and START STOP UNIT through SG_IO only
// on a node opened for writing (or with CAP_SYS_RAWIO).
constexpr int kCommandFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
constexpr int kAttributeFlags = O_WRONLY | O_CLOEXEC;
constexpr char kRemoveValue[] = "1";

// cdb only refers to its bytes and does not own them, so these entries belong in a static table
// and should not be copied out of a temporary. Its size is also the CDB length that is sent.
struct UnitCommand {
    const char* name;
    std::initializer_list<std::uint8_t> cdb;
    std::uint32_t timeOutSeconds;
};

// 35 00 00 00 00 00 00 00 00 00: flush the cache of the whole medium (LBA 0, 0 blocks = all)
// 1B 00 00 00 00 00: stop the medium (START = 0, LOEJ = 0), waiting for it (IMMED = 0)
const UnitCommand kStopCommands[] = {
    {"SYNCHRONIZE CACHE", {kSynchronizeCache10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kFlushTimeOutSeconds},
    {"START STOP UNIT", {kStartStopUnit, 0, 0, 0, 0, 0}, kStopTimeOutSeconds},
};

// These errors mean that the node or the device behind it no longer exists.
bool Gone(int cause) {
    return cause == ENOENT || cause == ENODEV || cause == ENXIO;
}

bool RefusedForRights(int cause) {
    return cause == EACCES || cause == EPERM;
}

void Note(const UsbRemovalOptions& options, const std::string& line) {
    if (options.debugLine) {
        options.debugLine("safe removal: " + line);
    }
}

// Pads to two digits, so status 2 reads "0x02". The buffer has ample room for a one-byte status.
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The disk comes first, then its partitions: "sda" with "sda1" gives /dev/sda and /dev/sda1 when
// devRoot is "/dev". A unit without a block device gives an empty list, so there is nothing to
// sync.
std::vector<std::string> BlockNodes(const UsbRemovalOptions& options, const StorageUnit& unit) {
    std::vector<std::string> nodes;
    if (unit.blockName.empty()) {
        return nodes;
    }
    nodes.push_back(options.devRoot + "/" + unit.blockName);
    for (const BlockPartition& partition : unit.partitions) {
        nodes.push_back(options.devRoot + "/" + partition.name);
    }
    return nodes;
}

// Each partition node has a page cache of its own beside the disk's.
void SyncUnit(const UsbRemovalOptions& options, const StorageUnit& unit) {
    for (const std::string& node : BlockNodes(options, unit)) {
        const int fd = options.calls.open(node.c_str(), kReadFlags, 0);
        if (fd < 0) {
            Note(options, "cannot open " + node + " to sync it: " + std::strerror(errno));
            continue;
        }
        // A read-only descriptor is enough: fsync on a block device writes out the node's dirty
        // pages, whoever wrote them.
        if (options.calls.fsync(fd) < 0) {
            Note(options, "sync of " + node + " failed: " + std::strerror(errno));
        }
        options.calls.close(fd);
    }
}

// The whole disk is listed beside its partitions because a file system can sit directly on a disk
// without a partition table.
std::vector<DevNumber> MountableDevices(const std::vector<StorageUnit>& units) {
    std::vector<DevNumber> devices;
    for (const StorageUnit& unit : units) {
        if (unit.blockName.empty()) {
            continue;
        }
        devices.push_back(unit.blockDevice);
        for (const BlockPartition& partition : unit.partitions) {
            devices.push_back(partition.device);
        }
    }
    return devices;
}

// nullopt means that the removal may go on. A device with no block devices passes even without an
// unmounter, because the empty list is tested first.
std::optional<platform::RemovalOutcome> UnmountVeto(const UsbRemovalOptions& options,
                                                    const std::vector<StorageUnit>& units) {
    const std::vector<DevNumber> devices = MountableDevices(units);
    if (devices.empty()) {
        return std::nullopt;
    }
    if (!options.unmount) {
        return platform::RemovalOutcome{false, kVetoOutstandingOpen, "no unmount is available"};
    }
    // The devices of all units go into one call, so a single outcome decides for the whole USB
    // device.
    const UnmountOutcome outcome = options.unmount(devices);
    if (outcome.ok) {
        return std::nullopt;
    }
    return platform::RemovalOutcome{false, kVetoOutstandingOpen, outcome.reason};
}

// Empty when the command completed with GOOD; else why not.
std::string Send(const UsbRemovalOptions& options, int fd, const UnitCommand& command) {
    // Failure can show at three levels, checked in turn: the ioctl itself, the transport result in
    // the header, and the SCSI status of a command that did complete. A status of 2, for example,
    // gives "SCSI status 0x02".
    platform::ScsiPassThroughRequest request;
    request.cdbLength = static_cast<std::uint8_t>(command.cdb.size());
    std::copy(command.cdb.begin(), command.cdb.end(), request.cdb.begin());
    request.timeOutSeconds = command.timeOutSeconds;
    sg_io_hdr header = BuildSgIoHeader(request);
    if (options.calls.ioctl(fd, SG_IO, &header) < 0) {
        return std::strerror(errno);
    }
    const platform::CallOutcome outcome = ApplySgIoReply(header, request);
    if (!outcome.ok) {
        return "not completed (error " + std::to_string(outcome.error) + ")";
    }
    return request.scsiStatus == 0 ? std::string() : "SCSI status " + Hex(request.scsiStatus);
}

// A bridge may know neither command: their failures are noted and the
// removal goes on.
void StopUnit(const UsbRemovalOptions& options, const StorageUnit& unit) {
    // A unit without a block device is reached through its generic node; one with neither has
    // nothing to send commands to.
    const std::string& name = unit.blockName.empty() ? unit.genericName : unit.blockName;
    if (name.empty()) {
        return;
    }
    const std::string node = options.devRoot + "/" + name;
    const int fd = options.calls.open(node.c_str(), kCommandFlags, 0);
    if (fd < 0) {
        Note(options, "cannot open " + node + " to stop it: " + std::strerror(errno));
        return;
    }
    // The flush comes before the stop, so cached data reaches the medium while it still runs. A
    // failed flush does not keep the stop from being tried.
    for (const UnitCommand& command : kStopCommands) {
        const std::string failure = Send(options, fd, command);
        if (!failure.empty()) {
            Note(options, std::string(command.name) + " on " + node + ": " + failure);
        }
    }
    options.calls.close(fd);
}

// Without a known folder, the path is built from the device name: "1-4" under "/sys" gives
// /sys/bus/usb/devices/1-4/remove.
std::string RemoveAttribute(const UsbRemovalOptions& options, const UsbDevice& device) {
    const std::string folder = device.folder.empty()
                                   ? options.sysfsRoot + "/bus/usb/devices/" + device.name
                                   : device.folder;
    return folder + "/remove";
}

// 0, or the errno of the failed open or write.
int WriteRemove(const UsbRemovalOptions& options, const std::string& attribute) {
    // The flags lack O_CREAT, so a missing attribute fails with ENOENT instead of leaving a new
    // file behind.
    const int fd = options.calls.open(attribute.c_str(), kAttributeFlags, 0);
    if (fd < 0) {
        return errno;
    }
    const std::size_t length = std::strlen(kRemoveValue);
    const long written = options.calls.pwrite(fd, kRemoveValue, length, 0);
    // errno is saved before close, which could overwrite it. A short write sets no errno, so it is
    // reported as EIO.
    const int cause = written < 0 ? errno : (static_cast<std::size_t>(written) == length ? 0 : EIO);
    options.calls.close(fd);
    return cause;
}

platform::RemovalOutcome Disconnect(const UsbRemovalOptions& options, const UsbDevice& device) {
    const std::string attribute = RemoveAttribute(options, device);
    const int cause = WriteRemove(options, attribute);
    // A device that has vanished by now, for instance because it was unplugged, is as good as
    // removed and counts as success.
    if (cause == 0 || Gone(cause)) {
        return {true, 0, {}};
    }
    std::string reason = "cannot write " + attribute + ": " + std::strerror(cause);
    // Missing rights get a veto code of their own; for other causes the code is 0 and only the
    // reason text explains the failure.
    const std::uint32_t veto = RefusedForRights(cause) ? kVetoInsufficientRights : 0;
    return {false, veto, std::move(reason)};
}

}  // namespace

// Every unit is synced and unmounted before any is stopped, so that a veto
// leaves all of them running as they were.
platform::RemovalOutcome RemoveUsbDevice(const UsbRemovalOptions& options, const UsbDevice& device,
                                         const std::vector<StorageUnit>& units) {
    for (const StorageUnit& unit : units) {
        SyncUnit(options, unit);
    }
    if (auto veto = UnmountVeto(options, units)) {
        return *veto;
    }
    // The flush in StopUnit has to follow the unmount, because unmounting can itself write data
    // that lands in the device's cache.
    for (const StorageUnit& unit : units) {
        StopUnit(options, unit);
    }
    return Disconnect(options, device);
}

UsbDeviceRemover MakeUsbDeviceRemover(UsbRemovalOptions options) {
    // The closure owns its options, so the remover can outlive the caller's copy.
    return [options = std::move(options)](const UsbDevice& device,
                                          const std::vector<StorageUnit>& units) {
        return RemoveUsbDevice(options, device, units);
    };
}

}  // namespace linuxbackend
