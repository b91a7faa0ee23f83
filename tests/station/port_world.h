#pragma once
// The fixture of the restart-barrier and port-worker tests: a simulated
// world of bridges, installed behind a platform whose clock lets a test
// watch every sleep of the station (and check what is held while it
// sleeps), on the virtual clock, with a dialog service that records every
// message box. The ports are scanned and tied to their bridge disks the way
// a run does before it starts its workers.
//
//   PortWorld world(Root(4) + Bridge("b1", "root:1"));
//   world.clock().onSleep([](std::uint32_t) { EXPECT_TRUE(PortResetLockFree()); });
//   const int port = world.portOf("b1");
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/chip_identification.h"
#include "bridge/device_enumeration.h"
#include "bridge/text_case.h"
#include "bridge/usb_topology.h"
#include "platform/platform.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_loader.h"
#include "records/fixed_text.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "records/run_locks.h"

namespace port_test {

// World-file sections.
inline std::string Root(int ports) {
    return "[root root]\nKind=root_hub30\nPorts=" + std::to_string(ports) + "\n";
}
// A bridge of chip type 4 with an ATA disk holding the volumes (letters).
inline std::string Bridge(const std::string& name, const std::string& attach,
                          const std::string& extra = "") {
    const bool ownSerial = extra.find("Serial=") != std::string::npos;
    return "[bridge " + name + "]\nAttach=" + attach + "\nChipType=4\nMasterType=ATA\n" +
           (ownSerial ? "" : "Serial=SN-" + name + "\n") + extra;
}

// A clock over the world's virtual clock that runs a hook before each sleep.
class WatchedClock final : public platform::Clock {
  public:
    explicit WatchedClock(platform::Clock& inner) : inner_(inner) {}

    // Set before the station's threads start; the hook runs on the sleeping thread.
    void onSleep(std::function<void(std::uint32_t)> hook) { hook_ = std::move(hook); }

    void sleepMs(std::uint32_t milliseconds) override {
        if (hook_) {
            hook_(milliseconds);
        }
        inner_.sleepMs(milliseconds);
    }
    std::uint64_t performanceCounter() override { return inner_.performanceCounter(); }
    std::uint64_t performanceFrequency() override { return inner_.performanceFrequency(); }
    platform::LocalTime localTime() override { return inner_.localTime(); }

  private:
    platform::Clock& inner_;
    std::function<void(std::uint32_t)> hook_;
};

// Every service of the simulated platform, but the clock watched.
class WatchedPlatform final : public platform::Platform {
  public:
    explicit WatchedPlatform(sim::SimPlatform& inner) : inner_(inner), clock_(inner.clock()) {}

    platform::DeviceIo& deviceIo() override { return inner_.deviceIo(); }
    platform::DeviceTree& deviceTree() override { return inner_.deviceTree(); }
    platform::UsbHubs& usbHubs() override { return inner_.usbHubs(); }
    platform::Volumes& volumes() override { return inner_.volumes(); }
    platform::SystemFormatter& systemFormatter() override { return inner_.systemFormatter(); }
    platform::System& system() override { return inner_.system(); }
    platform::Clock& clock() override { return clock_; }

    WatchedClock& watchedClock() { return clock_; }

  private:
    sim::SimPlatform& inner_;
    WatchedClock clock_;
};

// True when no thread holds PortResetLock at this moment. Asked from another
// thread, so that the asking thread's own hold shows too.
inline bool PortResetLockFree() {
    return std::async(std::launch::async,
                      [] {
                          if (!records::PortResetLock.try_lock()) {
                              return false;
                          }
                          records::PortResetLock.unlock();
                          return true;
                      })
        .get();
}

inline sim::WorldSpec ParsedOrFail(const std::string& text) {
    auto parsed = sim::ParseWorld(text, "port-test");
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    return parsed.ok() ? std::move(*parsed.spec) : sim::WorldSpec{};
}

class PortWorld {
  public:
    explicit PortWorld(const std::string& worldText)
        : sim_(ParsedOrFail("[world]\nName=port\n" + worldText), Options()), watched_(sim_) {
        platform::install(&watched_);
        platform::installDialogs(&dialogs_);
        records::ResetSettingsGlobals();
        records::PortRecords.ClearAll();
    }
    ~PortWorld() {
        platform::installDialogs(nullptr);
        platform::install(nullptr);
        records::ResetSettingsGlobals();
        records::PortRecords.ClearAll();
    }
    PortWorld(const PortWorld&) = delete;
    PortWorld& operator=(const PortWorld&) = delete;

    sim::World& world() { return sim_.world(); }
    sim::SimBridge& bridge(const std::string& name) { return world().bridge(name); }
    sim::VirtualClock& virtualClock() { return *sim_.virtualClock(); }
    WatchedClock& clock() { return watched_.watchedClock(); }
    std::vector<std::string> messages() const { return dialogs_.texts(); }

    // The topology scan and the tie of each port to its bridge disk, as a
    // run does them; the barrier counters set for `activePorts` ports.
    void scanAndTieUp(int activePorts) {
        bridge::ScanDevices(0);
        for (std::int32_t i = 0; i < records::kStationPortCount; ++i) {
            records::PortRecords.Update(i, [](records::PortRecord& record) { TieUp(record); });
        }
        records::ActivePortCount = activePorts;
        records::ResetBarrierCount = activePorts;
    }

    // The port index of the record whose USB serial is the bridge's; -1 if none.
    std::int32_t portOf(const std::string& bridgeName) {
        const auto& serial = bridge(bridgeName).spec().serial;
        const auto all = records::PortRecords.SnapshotAll();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].inUse != 0 && serial && records::FieldText(all[i].serial) == *serial) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    }
    static records::PortRecord record(std::int32_t portIndex) {
        return *records::PortRecords.Snapshot(portIndex);
    }
    std::string diskPath(const std::string& bridgeName) {
        return world().interfacePathOf(bridgeName, sim::InterfaceKind::Disk);
    }

  private:
    static void TieUp(records::PortRecord& record) {
        if (record.inUse == 0) {
            return;
        }
        const std::string id = bridge::LowerCaseText(records::FieldText(record.deviceInstanceId));
        for (const auto& entry : bridge::BridgeDevices) {
            if (records::FieldText(entry.usbDeviceId) == id && !id.empty()) {
                records::CopyText(record.deviceInstanceId, id);
                records::CopyText(record.devicePath, entry.path());
                record.devInst = entry.deviceInstance;
                record.parentDevInst = entry.parentDeviceInstance;
                record.chipType = bridge::IdentifyChip(record.devicePath);
                record.isBridge = record.chipType != 0 ? 1 : 0;
                return;
            }
        }
    }
    static sim::SimPlatformOptions Options() {
        sim::SimPlatformOptions options;
        options.clock = sim::ClockChoice{sim::ClockKind::Virtual, 1.0};
        return options;
    }

    sim::SimPlatform sim_;
    WatchedPlatform watched_;
    sim::RecordingDialogs dialogs_;
};

}  // namespace port_test
