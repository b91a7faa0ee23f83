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

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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
#include "tests/support/sim_world.h"
#include "tests/support/test_environment.h"
#include "tests/support/world_text.h"

namespace port_test {

// World-file sections (support/world_text.h).
inline std::string Root(int ports) {
    return support::RootHubSection("root", ports);
}
// A bridge with an ATA disk, of chip type 4 and with the serial "SN-<name>"
// unless extra gives other ones.
inline std::string Bridge(const std::string& name, const std::string& attach,
                          const std::string& extra = "") {
    return support::BridgeSection(
        name, attach, {{"MasterType", "ATA"}, {"ChipType", "4"}, {"Serial", "SN-" + name}}, extra);
}

// A clock over the world's virtual clock that runs a hook before each sleep.
class WatchedClock final : public platform::Clock {
  public:
    explicit WatchedClock(platform::Clock& inner) : inner_(inner) {}

    // Set before the station's threads start; the hook runs on the sleeping thread.
    void onSleep(std::function<void(std::uint32_t)> hook) { hook_ = std::move(hook); }
    // Runs before each read of the counter (to let time pass between two).
    void onCounterRead(std::function<void()> hook) { counterHook_ = std::move(hook); }

    void sleepMs(std::uint32_t milliseconds) override {
        if (hook_) {
            hook_(milliseconds);
        }
        inner_.sleepMs(milliseconds);
    }
    std::uint64_t performanceCounter() override {
        if (counterHook_) {
            counterHook_();
        }
        return inner_.performanceCounter();
    }
    std::uint64_t performanceFrequency() override { return inner_.performanceFrequency(); }
    platform::LocalTime localTime() override { return inner_.localTime(); }

  private:
    platform::Clock& inner_;
    std::function<void(std::uint32_t)> hook_;
    std::function<void()> counterHook_;
};

// The simulated system, but the thread priorities asked for are recorded,
// and the system dialog that formatting raises can be made to show late.
class WatchedSystem final : public platform::System {
  public:
    explicit WatchedSystem(platform::System& inner) : inner_(inner) {}

    // The system's dialogs show only from the nth close request (1-based)
    // on; 0: at once. Set before the station's threads start.
    void showDialogAtRequest(int request) { dialogAtRequest_ = request; }
    int closeRequests() const { return closeRequests_.load(); }
    std::vector<platform::ThreadPriority> priorities() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return priorities_;
    }

    platform::OsVersion osVersion() override { return inner_.osVersion(); }
    std::unique_ptr<platform::NamedMutex> openNamedMutex(const std::string& name) override {
        return inner_.openNamedMutex(name);
    }
    std::filesystem::path programFolder() override { return inner_.programFolder(); }
    std::string fileVersion() override { return inner_.fileVersion(); }
    std::span<const std::uint8_t> resource(const std::string& type,
                                           const std::string& name) override {
        return inner_.resource(type, name);
    }
    void debugOutput(const std::string& line) override { inner_.debugOutput(line); }
    void setCurrentThreadPriority(platform::ThreadPriority priority) override {
        std::lock_guard<std::mutex> guard(mutex_);
        priorities_.push_back(priority);
    }
    bool closeSystemDialog(const std::string& title) override {
        const int request = ++closeRequests_;
        return request >= dialogAtRequest_ && inner_.closeSystemDialog(title);
    }

  private:
    platform::System& inner_;
    int dialogAtRequest_ = 0;
    std::atomic<int> closeRequests_{0};
    mutable std::mutex mutex_;
    std::vector<platform::ThreadPriority> priorities_;
};

// A file whose written bytes are added to a counter of the test's.
class CountingFile final : public platform::UncachedFile {
  public:
    CountingFile(std::unique_ptr<platform::UncachedFile> inner, std::atomic<std::uint64_t>& written)
        : inner_(std::move(inner)), written_(written) {}
    std::size_t write(const std::uint8_t* data, std::size_t length) override {
        const std::size_t moved = inner_->write(data, length);
        written_ += moved;
        return moved;
    }
    std::size_t read(std::uint8_t* data, std::size_t length) override {
        return inner_->read(data, length);
    }
    bool finish() override { return inner_->finish(); }
    bool bypassesCache() const override { return inner_->bypassesCache(); }

  private:
    std::unique_ptr<platform::UncachedFile> inner_;
    std::atomic<std::uint64_t>& written_;
};

// The simulated volumes, but the bytes written into each file created
// unbuffered are counted (one count per file, in creation order), and the
// volume information can be made unreadable.
class WatchedVolumes final : public platform::Volumes {
  public:
    explicit WatchedVolumes(platform::Volumes& inner) : inner_(inner) {}

    void failVolumeInformation(bool fail) { failInformation_ = fail; }
    std::vector<std::uint64_t> writtenPerFile() const {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<std::uint64_t> counts;
        for (const auto& count : written_) {
            counts.push_back(count->load());
        }
        return counts;
    }

    std::uint32_t driveMask() override { return inner_.driveMask(); }
    platform::DriveType driveType(char letter) override { return inner_.driveType(letter); }
    std::string systemDirectory() override { return inner_.systemDirectory(); }
    std::optional<platform::VolumeInformation> volumeInformation(char letter) override {
        if (failInformation_) {
            return std::nullopt;
        }
        return inner_.volumeInformation(letter);
    }
    platform::CallOutcome setLabel(char letter, const std::string& label) override {
        return inner_.setLabel(letter, label);
    }
    std::optional<platform::FreeSpace> freeSpace(char letter) override {
        return inner_.freeSpace(letter);
    }
    std::optional<std::filesystem::path> hostPath(const std::string& stationPath) override {
        return inner_.hostPath(stationPath);
    }
    std::unique_ptr<platform::UncachedFile> openUncached(const std::filesystem::path& hostFile,
                                                         platform::UncachedOpen how) override {
        auto file = inner_.openUncached(hostFile, how);
        if (!file || how != platform::UncachedOpen::CreateNew) {
            return file;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        written_.push_back(std::make_unique<std::atomic<std::uint64_t>>(0));
        return std::make_unique<CountingFile>(std::move(file), *written_.back());
    }

  private:
    platform::Volumes& inner_;
    std::atomic<bool> failInformation_{false};
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<std::atomic<std::uint64_t>>> written_;
};

// Every service of the simulated platform, but the clock, the system and
// the volumes watched.
class WatchedPlatform final : public platform::Platform {
  public:
    explicit WatchedPlatform(sim::SimPlatform& inner)
        : inner_(inner),
          clock_(inner.clock()),
          system_(inner.system()),
          volumes_(inner.volumes()) {}

    platform::DeviceIo& deviceIo() override { return inner_.deviceIo(); }
    platform::DeviceTree& deviceTree() override { return inner_.deviceTree(); }
    platform::UsbHubs& usbHubs() override { return inner_.usbHubs(); }
    platform::Volumes& volumes() override { return volumes_; }
    platform::SystemFormatter& systemFormatter() override { return inner_.systemFormatter(); }
    platform::System& system() override { return system_; }
    platform::Clock& clock() override { return clock_; }
    platform::DeviceEvents& deviceEvents() override { return inner_.deviceEvents(); }

    WatchedClock& watchedClock() { return clock_; }
    WatchedSystem& watchedSystem() { return system_; }
    WatchedVolumes& watchedVolumes() { return volumes_; }

  private:
    sim::SimPlatform& inner_;
    WatchedClock clock_;
    WatchedSystem system_;
    WatchedVolumes volumes_;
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

// A text of the test's own that does not parse fails the test.
inline sim::WorldSpec ParsedOrFail(const std::string& text) {
    return support::ParseWorldText(text, "port-test");
}

class PortWorld {
  public:
    // worldKeys: more keys of the [world] section ("OsVersion=10\n").
    explicit PortWorld(const std::string& worldText, const std::string& worldKeys = "")
        : sim_(support::InTestProcess(
                   ParsedOrFail(support::WorldSection("port", worldKeys) + worldText)),
               support::ClockOptions()),
          watched_(sim_),
          environment_(watched_, &dialogs_) {}
    PortWorld(const PortWorld&) = delete;
    PortWorld& operator=(const PortWorld&) = delete;

    sim::World& world() { return sim_.world(); }
    sim::SimBridge& bridge(const std::string& name) { return world().bridge(name); }
    sim::VirtualClock& virtualClock() { return *sim_.virtualClock(); }
    sim::SimPlatform& simPlatform() { return sim_; }
    WatchedClock& clock() { return watched_.watchedClock(); }
    WatchedSystem& system() { return watched_.watchedSystem(); }
    WatchedVolumes& volumes() { return watched_.watchedVolumes(); }
    std::vector<std::string> messages() const { return dialogs_.texts(); }
    const std::filesystem::path& folder() const { return environment_.folder(); }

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
        const auto entry =
            bridge::BridgeDevices.Read([&id](const records::BridgeDeviceTable& table)
                                           -> std::optional<records::BridgeDeviceRecord> {
                for (const auto& entry : table) {
                    if (records::FieldText(entry.usbDeviceId) == id && !id.empty()) {
                        return entry;
                    }
                }
                return std::nullopt;
            });
        if (!entry) {
            return;
        }
        records::CopyText(record.deviceInstanceId, id);
        records::CopyText(record.devicePath, entry->path());
        record.devInst = entry->deviceInstance;
        record.parentDevInst = entry->parentDeviceInstance;
        record.chipType = bridge::IdentifyChip(record.devicePath);
        record.isBridge = record.chipType != 0 ? 1 : 0;
    }
    sim::SimPlatform sim_;
    WatchedPlatform watched_;
    sim::RecordingDialogs dialogs_;
    support::TestEnvironment environment_;  // last: it goes before what it installed
};

}  // namespace port_test
