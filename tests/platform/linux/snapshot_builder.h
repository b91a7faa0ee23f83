#pragma once
// Sysfs snapshots written by hand, and a machine that answers from them: the
// Linux device tree and hub service over a snapshot the test sets, with the
// other services of a LinuxPlatform on a fake kernel.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_kernel.h"
#include "platform/linux/linux_device_tree.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/linux_usb_hubs.h"
#include "platform/linux/sysfs_snapshot.h"
#include "platform/linux/sysfs_view.h"

namespace linuxtest {

inline constexpr std::uint32_t kHighSpeed = 480;
inline constexpr std::uint32_t kSuperSpeed = 5000;
inline constexpr std::uint16_t kBridgeVid = 0x1F3C;
inline constexpr std::uint16_t kBridgePid = 0x6A21;

// Adds devices in the order sysfs lists them. The references returned are
// good until the next add.
class SnapshotBuilder {
  public:
    linuxbackend::UsbDevice& root(const std::string& name, int bus, std::uint32_t speedMbps,
                                  int ports);
    linuxbackend::UsbDevice& hub(const std::string& name, const std::string& parent, int port,
                                 std::uint32_t speedMbps, int ports);
    // A device with manufacturer (1), product (2) and, with a serial, serial (3) strings.
    linuxbackend::UsbDevice& device(const std::string& name, const std::string& parent, int port,
                                    std::uint32_t speedMbps, std::optional<std::string> serial,
                                    std::uint16_t vid = kBridgeVid, std::uint16_t pid = kBridgePid);
    // Ties port n of the two halves of a USB 3 hub, for n = 1 to `ports`.
    void pair(const std::string& usb2, const std::string& superSpeed, int ports);
    linuxbackend::StorageUnit& disk(const std::string& usbDevice, int host,
                                    const std::string& block);

    linuxbackend::SysfsSnapshot snapshot;

  private:
    linuxbackend::UsbDevice& add(linuxbackend::UsbDevice device);
    linuxbackend::UsbDevice& find(const std::string& name);
};

// The "scan" of a SysfsView: whatever the test set last.
class SnapshotSource {
  public:
    void set(linuxbackend::SysfsSnapshot snapshot);
    linuxbackend::SysfsSnapshot scan();

  private:
    std::mutex mutex_;
    linuxbackend::SysfsSnapshot current_;
};

struct RemovalCall {
    std::string device;
    std::vector<std::string> units;  // H:C:T:L
};

// A platform whose device tree and hubs are the Linux ones over the source;
// removals are recorded and answered with `removalAnswer`.
class SnapshotMachine final : public platform::Platform {
  public:
    SnapshotMachine();

    platform::DeviceIo& deviceIo() override { return linux_.deviceIo(); }
    platform::DeviceTree& deviceTree() override { return tree_; }
    platform::UsbHubs& usbHubs() override { return hubs_; }
    platform::Volumes& volumes() override { return linux_.volumes(); }
    platform::SystemFormatter& systemFormatter() override { return linux_.systemFormatter(); }
    platform::System& system() override { return linux_.system(); }
    platform::Clock& clock() override { return linux_.clock(); }
    platform::DeviceEvents& deviceEvents() override { return linux_.deviceEvents(); }

    SnapshotSource source;
    linuxbackend::SysfsView view{[this] { return source.scan(); }};
    std::vector<RemovalCall> removals;
    std::vector<std::string> debugLines;  // the tree's
    platform::RemovalOutcome removalAnswer{true, 0, {}};

    linuxbackend::LinuxDeviceTree& tree() { return tree_; }
    linuxbackend::LinuxUsbHubs& hubs() { return hubs_; }

  private:
    FakeKernel kernel_;
    linuxbackend::LinuxPlatform linux_;
    linuxbackend::LinuxDeviceTree tree_;
    linuxbackend::LinuxUsbHubs hubs_;
};

}  // namespace linuxtest
