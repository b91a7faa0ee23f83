/*
 * Builds sysfs snapshots in memory and serves them to the real Linux device tree and hub code. The
 * builder appends USB devices and storage units to one snapshot, and a child copies its parent's
 * bus number, so parents go in first. A test hands the finished snapshot to the machine's source.
 * The view then scans by asking that source, which returns a copy under its lock. Removals
 * requested by the tree come back into the machine as records.
 */
#include "snapshot_builder.h"

#include <stdexcept>

namespace linuxtest {

using linuxbackend::StorageUnit;
using linuxbackend::UsbDevice;

namespace {

constexpr std::uint8_t kManufacturerIndex = 1;
constexpr std::uint8_t kProductIndex = 2;
constexpr std::uint8_t kSerialIndex = 3;

// Lays out the 18 bytes of a USB device descriptor. Two-byte fields go low byte first, so vendor
// 0x1F3C becomes 0x3C, 0x1F. A serial index of 0 tells the reader that there is no serial string.
std::array<std::uint8_t, linuxbackend::kUsbDeviceDescriptorBytes> Descriptor(
    std::uint16_t vid, std::uint16_t pid, std::uint8_t deviceClass, bool serial) {
    return {18,
            1,
            0x10,
            0x02,
            deviceClass,
            0,
            0,
            64,
            static_cast<std::uint8_t>(vid),
            static_cast<std::uint8_t>(vid >> 8),
            static_cast<std::uint8_t>(pid),
            static_cast<std::uint8_t>(pid >> 8),
            0x00,
            0x01,
            kManufacturerIndex,
            kProductIndex,
            serial ? kSerialIndex : std::uint8_t{0},
            1};
}

UsbDevice HubDevice(const std::string& name, std::uint32_t speedMbps, int ports) {
    UsbDevice hub;
    hub.name = name;
    hub.deviceClass = linuxbackend::kUsbHubClass;
    hub.speedMbps = speedMbps;
    hub.portCount = ports;
    // One empty slot per port: pair() fills them with at(), which throws for a port beyond this
    // size.
    hub.peers.resize(static_cast<std::size_t>(ports));
    hub.vendorId = 0x05E3;
    hub.productId = speedMbps >= kSuperSpeed ? 0x0626 : 0x0610;
    hub.descriptor = Descriptor(hub.vendorId, hub.productId, hub.deviceClass, false);
    hub.product = "USB Hub";
    return hub;
}

}  // namespace

UsbDevice& SnapshotBuilder::add(UsbDevice device) {
    snapshot.usb.push_back(std::move(device));
    return snapshot.usb.back();
}

UsbDevice& SnapshotBuilder::find(const std::string& name) {
    for (auto& device : snapshot.usb) {
        if (device.name == name) {
            return device;
        }
    }
    // A misspelt parent, or one not added yet, stops the test while it builds the snapshot.
    throw std::invalid_argument("no USB device " + name);
}

UsbDevice& SnapshotBuilder::root(const std::string& name, int bus, std::uint32_t speedMbps,
                                 int ports) {
    UsbDevice root = HubDevice(name, speedMbps, ports);
    root.busNumber = bus;
    root.deviceNumber = 1;
    root.vendorId = 0x1D6B;
    root.productId = speedMbps >= kSuperSpeed ? 3 : 2;
    root.product = "xHCI Host Controller";
    return add(std::move(root));
}

UsbDevice& SnapshotBuilder::hub(const std::string& name, const std::string& parent, int port,
                                std::uint32_t speedMbps, int ports) {
    UsbDevice hub = HubDevice(name, speedMbps, ports);
    hub.parent = parent;
    hub.parentPort = port;
    hub.busNumber = find(parent).busNumber;
    return add(std::move(hub));
}

UsbDevice& SnapshotBuilder::device(const std::string& name, const std::string& parent, int port,
                                   std::uint32_t speedMbps, std::optional<std::string> serial,
                                   std::uint16_t vid, std::uint16_t pid) {
    UsbDevice device;
    device.name = name;
    device.parent = parent;
    device.parentPort = port;
    device.busNumber = find(parent).busNumber;
    device.vendorId = vid;
    device.productId = pid;
    device.speedMbps = speedMbps;
    // The serial's presence must be read here, before the string is moved into the device below.
    device.descriptor = Descriptor(vid, pid, 0, serial.has_value());
    device.manufacturer = "QZ Micro";
    device.product = "QZ6041 Bridge";
    device.serial = std::move(serial);
    return add(std::move(device));
}

// Both hubs must already be added with at least `ports` ports. Ports count from 1 and slots from
// 0, so port 2 of each half is written to slot 1 and names port 2 of the other.
void SnapshotBuilder::pair(const std::string& usb2, const std::string& superSpeed, int ports) {
    for (int port = 1; port <= ports; ++port) {
        find(usb2).peers.at(static_cast<std::size_t>(port - 1)) =
            linuxbackend::UsbPortPeer{superSpeed, port};
        find(superSpeed).peers.at(static_cast<std::size_t>(port - 1)) =
            linuxbackend::UsbPortPeer{usb2, port};
    }
}

// The USB device name is stored without a lookup, so a unit may name a device the snapshot lacks.
// The generic node follows the host number: host 6 gives sg6.
StorageUnit& SnapshotBuilder::disk(const std::string& usbDevice, int host,
                                   const std::string& block) {
    StorageUnit unit;
    unit.usbDevice = usbDevice;
    unit.vendor = "QZ";
    unit.model = "6041";
    unit.revision = "0100";
    unit.host = host;
    unit.blockName = block;
    unit.genericName = "sg" + std::to_string(host);
    unit.sectors = 1 << 20;
    snapshot.storage.push_back(std::move(unit));
    return snapshot.storage.back();
}

void SnapshotSource::set(linuxbackend::SysfsSnapshot snapshot) {
    const std::lock_guard lock(mutex_);
    current_ = std::move(snapshot);
}

// Returns a copy, so the caller can read it without the lock while a test sets the next snapshot.
linuxbackend::SysfsSnapshot SnapshotSource::scan() {
    const std::lock_guard lock(mutex_);
    return current_;
}

namespace {

linuxbackend::LinuxPlatformOptions OptionsOn(FakeKernel& kernel) {
    linuxbackend::LinuxPlatformOptions options;
    // A path that does not exist keeps the inner platform off the host's own sysfs.
    options.sysfsRoot = "/nonexistent-sysfs";
    options.calls = kernel.Calls();
    return options;
}

}  // namespace

// The members' order in the class matters: kernel_ must exist before OptionsOn takes its calls,
// and the view before the tree and hubs are built on it.
SnapshotMachine::SnapshotMachine()
    : linux_(OptionsOn(kernel_)),
      tree_(
          view,
          [this](const UsbDevice& device, const std::vector<StorageUnit>& units) {
              RemovalCall call{device.name, {}};
              for (const auto& unit : units) {
                  call.units.push_back(unit.hctl());
              }
              // Recorded before answering. The answer is read at each call, so a test can change
              // it after construction.
              removals.push_back(std::move(call));
              return removalAnswer;
          },
          [this](const std::string& line) { debugLines.push_back(line); }),
      hubs_(view) {}

}  // namespace linuxtest
