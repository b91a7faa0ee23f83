#include "bridge/device_instances.h"

#include <algorithm>

#include "bridge/text_case.h"
#include "platform/platform.h"
#include "records/fixed_text.h"

namespace bridge {
namespace {

struct ClassPrefix {
    std::string_view text;  // compared with letter case, as the system writes it
    std::size_t skip;       // the prefix and the backslash behind it
};

constexpr ClassPrefix kStoragePrefixes[] = {
    {"USBSTOR", 8},
    {"SCSI", 5},
};

std::optional<std::size_t> PrefixLength(std::string_view instanceId) {
    for (const auto& prefix : kStoragePrefixes) {
        if (instanceId.starts_with(prefix.text)) {
            return prefix.skip;
        }
    }
    return std::nullopt;
}

std::string ParentIdOf(platform::DeviceTree& tree, platform::DevNode parent) {
    if (parent == 0) {
        return {};
    }
    return LowerCaseText(tree.instanceId(parent).value_or(std::string{}));
}

// False for a device that gives no entry: another class, or an ID longer
// than the system's instance-ID buffer.
bool MakeEntry(platform::DeviceTree& tree, const platform::DeviceInstance& device,
               DeviceInstanceEntry& entry) {
    if (device.instanceId.size() >= kInstanceTextChars) {
        return false;
    }
    const auto tail = InstanceTail(device.instanceId);
    if (!tail) {
        return false;
    }
    entry = {};
    records::CopyTextIfFits(entry.instanceTail, *tail);
    const platform::DevNode parent = tree.parent(device.node);
    // A parent ID too long for the field stays empty: the record then gets
    // no USB device ID rather than a cut one.
    records::CopyTextIfFits(entry.parentDeviceId, ParentIdOf(tree, parent));
    entry.deviceInstance = device.node;
    entry.parentDeviceInstance = parent;
    return true;
}

int ListInstances(platform::SetupClass cls, DeviceInstanceList& list, int* count) {
    if (count == nullptr) {
        return 0;
    }
    const int capacity = std::clamp(*count, 0, kMaxInstanceEntries);
    *count = 0;
    auto& tree = platform::current().deviceTree();
    const auto devices = tree.listDevices(cls);
    if (!devices) {
        return 1;
    }
    int taken = 0;
    for (const auto& device : *devices) {
        if (taken == capacity) {
            break;
        }
        if (MakeEntry(tree, device, list[static_cast<std::size_t>(taken)])) {
            ++taken;
        }
    }
    *count = taken;
    return 1;
}

bool EntryMatches(const records::BridgeDeviceRecord& record, const DeviceInstanceEntry& entry) {
    // An empty tail would occur in every path.
    return entry.instanceTail[0] != '\0' && ContainsText(record.path(), entry.instanceTail) == 1;
}

void TieRecord(records::BridgeDeviceRecord& record, const DeviceInstanceEntry& entry) {
    // A parent ID longer than the record's field would be a cut key that no
    // port record matches: such an entry ties nothing.
    if (!records::CopyTextIfFits(record.usbDeviceId, entry.parentDeviceId)) {
        return;
    }
    record.deviceInstance = entry.deviceInstance;
    record.parentDeviceInstance = entry.parentDeviceInstance;
}

}  // namespace

int ListDiskDriveInstances(DeviceInstanceList& list, int* count) {
    return ListInstances(platform::SetupClass::DiskDrive, list, count);
}

int ListCdromInstances(DeviceInstanceList& list, int* count) {
    return ListInstances(platform::SetupClass::Cdrom, list, count);
}

std::optional<std::string> InstanceTail(std::string_view instanceId) {
    const auto skip = PrefixLength(instanceId);
    if (!skip || instanceId.size() <= *skip) {
        return std::nullopt;
    }
    std::string tail = LowerCaseText(instanceId.substr(*skip));
    if (const auto slash = tail.find('\\'); slash != std::string::npos) {
        tail[slash] = '#';
    }
    std::replace(tail.begin(), tail.end(), '/', '#');
    return tail;
}

void TieRecordsToInstances(std::span<records::BridgeDeviceRecord> table,
                           std::span<const DeviceInstanceEntry> entries) {
    for (auto& record : table) {
        for (const auto& entry : entries) {
            if (EntryMatches(record, entry)) {
                TieRecord(record, entry);
            }
        }
    }
}

}  // namespace bridge
