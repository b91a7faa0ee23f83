// The station's own production run on the Linux backend: START pressed on
// a machine shaped like a real one (an xHCI controller with a USB 3 hub, a
// fake sysfs tree) whose two bridges are simulated behind SG_IO. The disk
// steps stay off, as there is no disk behind the nodes; the bridge steps
// run as on the simulated world: the identity check, the firmware check and
// the updates of configuration memory and firmware.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bridge_kernel.h"
#include "captured_layouts.h"
#include "fake_sysfs.h"
#include "platform/linux/linux_platform.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/sim_platform.h"
#include "records/fixed_text.h"
#include "records/port_record.h"
#include "records/production_settings.h"
#include "station/production_log.h"
#include "station/production_run.h"
#include "station/station_paths.h"
#include "tests/station/recording_run_host.h"
#include "tests/support/port_of_serial.h"
#include "tests/support/sim_world.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/test_environment.h"
#include "tests/support/world_text.h"
#include "tools/fwmaker/fwmaker.h"

namespace {

namespace fs = std::filesystem;
using records::FieldText;
using records::PortRecord;
using records::StepState;
using Bytes = std::vector<std::uint8_t>;

constexpr StepState F = StepState::Fail;
constexpr StepState O = StepState::NotRun;
constexpr StepState P = StepState::Pass;

// The USB serials the layout gives its two serial-numbered bridges.
constexpr const char* kStorageSerial = "0123456789AB";
constexpr const char* kUasSerial = "0123456789CD";
// The identity both report: the layout's USB strings, the chips' INQUIRY name.
constexpr const char* kBridgeVendor = "1F3C";
constexpr const char* kBridgeProduct = "6A21";
constexpr const char* kBridgeMaker = "QZ Technology";
constexpr const char* kBridgeName = "USB3.0 SATA Bridge";
constexpr const char* kChipName = "QZ QZ416 Bridge";
// The first serial the run programs; each later port gets the next.
constexpr const char* kFirstSerial = "12345";

// One file fits the whole 416 family: the storage bridge is a 416, the uas
// bridge its C3 stepping. Neither restarts after an update.
Bytes Firmware416() {
    return fwmaker::MakeFirmwareFile(records::kQzt416, "4160");
}

// The program's folder is the test's own: the log, the yield counters and
// the firmware file go there, not beside the test binary. Everything else is
// the Linux system's.
class SystemInFolder final : public platform::System {
  public:
    SystemInFolder(platform::System& system, fs::path folder)
        : system_(system), folder_(std::move(folder)) {}

    platform::OsVersion osVersion() override { return system_.osVersion(); }
    std::unique_ptr<platform::NamedMutex> openNamedMutex(const std::string& name) override {
        return system_.openNamedMutex(name);
    }
    fs::path programFolder() override { return folder_; }
    std::string fileVersion() override { return system_.fileVersion(); }
    std::span<const std::uint8_t> resource(const std::string& type,
                                           const std::string& name) override {
        return system_.resource(type, name);
    }
    void debugOutput(const std::string& line) override { system_.debugOutput(line); }
    void setCurrentThreadPriority(platform::ThreadPriority priority) override {
        system_.setCurrentThreadPriority(priority);
    }
    bool closeSystemDialog(const std::string& title) override {
        return system_.closeSystemDialog(title);
    }

  private:
    platform::System& system_;
    fs::path folder_;
};

class MachineInFolder final : public platform::Platform {
  public:
    MachineInFolder(linuxbackend::LinuxPlatform& machine, const fs::path& folder)
        : machine_(machine), system_(machine.system(), folder) {}

    platform::DeviceIo& deviceIo() override { return machine_.deviceIo(); }
    platform::DeviceTree& deviceTree() override { return machine_.deviceTree(); }
    platform::UsbHubs& usbHubs() override { return machine_.usbHubs(); }
    platform::Volumes& volumes() override { return machine_.volumes(); }
    platform::SystemFormatter& systemFormatter() override { return machine_.systemFormatter(); }
    platform::System& system() override { return system_; }
    platform::Clock& clock() override { return machine_.clock(); }
    platform::DeviceEvents& deviceEvents() override { return machine_.deviceEvents(); }

  private:
    linuxbackend::LinuxPlatform& machine_;
    SystemInFolder system_;
};

// The flash images the bridges start with: "held.bin" holds the run's
// firmware, "foreign.bin" the same with one firmware byte changed, the
// firmware of another build.
void WriteFlashImages(const support::TemporaryFolder& folder) {
    Bytes flash = Firmware416();
    folder.write("held.bin", std::string(flash.begin(), flash.end()));
    flash[flash.size() / 4] ^= 0xFF;
    folder.write("foreign.bin", std::string(flash.begin(), flash.end()));
}

// The layout's two serial-numbered bridges, as simulated bridges on the
// real clock: the Linux backend's waits are real ones.
sim::WorldSpec BridgesOfTheLayout(const std::string& flashImage, const fs::path& files) {
    auto bridge = [&](const std::string& name, records::ChipType chipType,
                      const std::string& serial) {
        return support::BridgeSection(name, "root:" + std::to_string(name == "storage" ? 1 : 2),
                                      {{"MasterType", "ATA"},
                                       {"ChipType", std::to_string(chipType)},
                                       {"Serial", serial},
                                       {"MasterSectors", "156250000"},
                                       {"FlashImage", flashImage}});
    };
    const std::string text = support::WorldSection("linux-machine") +
                             support::RootHubSection("root", 8) +
                             bridge("storage", records::kQzt416, kStorageSerial) +
                             bridge("uas", records::kQzt416C3, kUasSerial);
    return support::InTestProcess(support::ParseWorldText(text, "linux-run", files));
}

// Only the steps that need no disk behind the bridge.
void BridgeStepsOnly(records::ProductionSettings& s, station::LiveControls& controls,
                     const fs::path& firmwareFile, bool checkFirmware) {
    s.EnPartition = s.EnFormat = s.EnRWTest = s.EnSWCopy = s.EnFolderCompare = 0;
    s.EnVenderCheck = 1;
    records::CopyText(s.VerifyVenderID, kBridgeVendor);
    records::CopyText(s.VerifyProductID, kBridgeProduct);
    records::CopyText(s.VerifyStringA, kBridgeMaker);
    records::CopyText(s.VerifyStringB, kBridgeName);
    s.EnCheckDiskName = 1;
    records::CopyText(s.DiskName, kChipName);
    s.EnFWCheck = checkFirmware ? 1 : 0;
    s.EnFWUpdate = 1;
    s.EnEEPROMUpdate = 1;
    records::CopyText(s.FwFileName, firmwareFile.string());
    // Standard Type 3: the serial number is String3, advanced per port.
    controls.eepromTypeIndex = 2;
    records::CopyText(s.String3, kFirstSerial);
    s.String3Inc = 1;
}

// The data lines of a log file, without the header.
std::vector<std::string> DataLines(const fs::path& file) {
    const std::string text = support::ReadFile(file).value_or("");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (!lines.empty()) {
        lines.erase(lines.begin());
    }
    return lines;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the bytes hold the text, one byte or two (UTF-16LE) per character.
bool Holds(const Bytes& bytes, const std::string& text) {
    Bytes wide;
    for (const char c : text) {
        wide.push_back(static_cast<std::uint8_t>(c));
        wide.push_back(0);
    }
    const auto found = [&bytes](const auto& needle) {
        return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
    };
    return found(wide) || found(text);
}

// What a port's record shows of the steps the run took.
struct Programmed {
    StepState verify, check, eeprom, firmware;
    std::int32_t result;
    static Programmed Of(const PortRecord& r) {
        return {r.verifyState, r.firmwareCheckState, r.eepromState, r.firmwareState, r.result};
    }
    bool operator==(const Programmed&) const = default;
};
void PrintTo(const Programmed& p, std::ostream* out) {
    const auto n = [](StepState s) { return static_cast<int>(s); };
    *out << "{verify " << n(p.verify) << " check " << n(p.check) << " ee " << n(p.eeprom) << " fw "
         << n(p.firmware) << " result " << p.result << "}";
}

// The machine, its bridges, and the station's window and run over them.
class ProductionRunOnLinux {
  public:
    ProductionRunOnLinux(const std::string& flashImage, bool checkFirmware)
        : layout_(linuxtest::BuildXhciWithUsb3Hub(sysfs_)),
          system_(linuxtest::BuildAtaSystemDisk(sysfs_)),
          world_(BridgesOfTheLayout(flashImage, FlashImagesIn(files_)),
                 support::ClockOptions({sim::ClockKind::Real, 1.0})),
          machine_(MachineOptions()),
          station_(machine_, folder_.path()),
          environment_(station_, &dialogs_, "qz-linux-run-") {
        station::EnsureLogFolder();
        log_.emplace(station::ProductionLog::SetUp());
        const auto file = Firmware416();
        const fs::path firmware =
            environment_.write("qzt4160.bin", std::string(file.begin(), file.end()));
        BridgeStepsOnly(host_.live.settings, host_.live.controls, firmware, checkFirmware);
        records::MPPassLabel = 1;
        run_.emplace(host_, *log_);
    }
    ~ProductionRunOnLinux() { run_.reset(); }

    station::RunOutcome Execute() { return run_->ExecuteBtnClick(); }

    sim::SimBridge& bridge(const std::string& name) { return world_.world().bridge(name); }
    run_test::RecordingRunHost& host() { return host_; }
    station::ProductionRun& run() { return *run_; }
    std::vector<std::string> messages() const { return dialogs_.texts(); }
    std::vector<std::string> LogLines() const { return DataLines(log_->currentLogFile()); }

    // The port the scan gave the bridge of this USB serial; -1 for none.
    static std::int32_t PortOf(const std::string& serial) { return support::PortOfSerial(serial); }
    static PortRecord Record(std::int32_t portIndex) {
        return records::PortRecords.Snapshot(portIndex).value_or(PortRecord{});
    }

  private:
    static const fs::path& FlashImagesIn(const support::TemporaryFolder& folder) {
        WriteFlashImages(folder);
        return folder.path();
    }

    linuxbackend::LinuxPlatformOptions MachineOptions() {
        kernel_.AddNode("/fake/dev/sdb", makedev(8, 16), bridge("storage"));
        kernel_.AddNode("/fake/dev/sdb1", makedev(8, 17), bridge("storage"));
        kernel_.AddNode("/fake/dev/sdc", makedev(8, 32), bridge("uas"));
        linuxbackend::LinuxPlatformOptions options;
        options.sysfsRoot = sysfs_.root();
        options.devRoot = "/fake/dev";
        options.mountInfoPath = MountInfo(system_.rootFileSystem);
        options.swapsPath = (folder_.path() / "no-swaps").string();  // not the host's
        options.mountRoot = folder_.path() / "volumes";
        options.lockFolder = support::ProcessMutexFolder();
        options.calls = kernel_.Calls();
        return options;
    }

    // A mount table with "/" on the system disk's partition.
    std::string MountInfo(linuxbackend::DevNumber root) const {
        const fs::path path = folder_.path() / "mountinfo";
        std::ofstream(path) << "22 1 " << root.major << ':' << root.minor
                            << " / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n";
        return path;
    }

    support::TemporaryFolder folder_{"qz-linux-machine-"};
    support::TemporaryFolder files_{"qz-linux-flash-"};
    linuxtest::FakeSysfs sysfs_;
    linuxtest::XhciWithUsb3Hub layout_;
    linuxtest::AtaSystemDisk system_;
    linuxtest::BridgeKernel kernel_;
    sim::SimPlatform world_;
    linuxbackend::LinuxPlatform machine_;
    MachineInFolder station_;
    sim::RecordingDialogs dialogs_;
    support::TestEnvironment environment_;
    std::optional<station::ProductionLog> log_;
    run_test::RecordingRunHost host_;
    std::optional<station::ProductionRun> run_;
};

// With the firmware check the bridges must already hold the run's firmware;
// without it they may hold another build, which the update replaces.
struct StartingFlash {
    std::string name;
    std::string image;
    bool checked;
};
void PrintTo(const StartingFlash& c, std::ostream* out) {
    *out << c.name;
}

class BothPortsTest : public testing::TestWithParam<StartingFlash> {};

TEST_P(BothPortsTest, PassWithTheirMemoryAndFirmwareProgrammed) {
    const auto& c = GetParam();
    ProductionRunOnLinux station(c.image, c.checked);

    EXPECT_EQ(station.Execute(), station::RunOutcome::Finished);

    const std::int32_t storage = ProductionRunOnLinux::PortOf(kStorageSerial);
    const std::int32_t uas = ProductionRunOnLinux::PortOf(kUasSerial);
    ASSERT_GE(storage, 0);
    ASSERT_GE(uas, 0);
    EXPECT_EQ(station.run().recognisedCount(), 2);
    const Programmed expected{P, c.checked ? P : O, P, P, 1};
    const Bytes file = Firmware416();
    const std::string serials[] = {"000000012345", "000000012346"};
    const std::pair<std::string, std::int32_t> ports[] = {{"storage", storage}, {"uas", uas}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [name, port] = ports[i];
        const PortRecord record = ProductionRunOnLinux::Record(port);
        EXPECT_EQ(Programmed::Of(record), expected) << name;
        EXPECT_EQ(FieldText(record.programmedSerial), serials[i]) << name;
        const auto eeprom = station.bridge(name).eeprom();
        EXPECT_TRUE(Holds(Bytes(eeprom.begin(), eeprom.end()), serials[i])) << name;
        EXPECT_EQ(station.bridge(name).flash(0, file.size()), file) << name;
    }
    EXPECT_TRUE(station.run().allPassed());
    EXPECT_EQ(station.host().yieldTotal(), 2);
    EXPECT_EQ(station.host().yieldPassed(), 2);
    const auto lines = station.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_TRUE(EndsWith(line, "\tPass")) << line;
    }
    EXPECT_EQ(station.messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Flash, BothPortsTest,
                         testing::Values(StartingFlash{"CheckedAndRewritten", "held.bin", true},
                                         StartingFlash{"AnotherBuildReplaced", "foreign.bin",
                                                       false}),
                         [](const auto& info) { return info.param.name; });

// The uas bridge drops off the bus in the middle of its programming: its
// port fails, the storage bridge's passes, and both are logged and counted.
TEST(BridgeGoneMidRunTest, FailsThatPortAloneAndLogsBoth) {
    ProductionRunOnLinux station("held.bin", true);
    sim::SimBridge& uas = station.bridge("uas");
    std::once_flag vanishing;
    station.host().onPost([&] {
        const std::int32_t port = ProductionRunOnLinux::PortOf(kUasSerial);
        if (port >= 0 && ProductionRunOnLinux::Record(port).firmwareCheckState == P) {
            std::call_once(vanishing, [&] { uas.vanishAfter(3); });
        }
    });

    EXPECT_EQ(station.Execute(), station::RunOutcome::Finished);

    const PortRecord failed =
        ProductionRunOnLinux::Record(ProductionRunOnLinux::PortOf(kUasSerial));
    EXPECT_FALSE(uas.present());
    // Found and checked before it went; both updates then fail.
    EXPECT_EQ(Programmed::Of(failed), (Programmed{P, P, F, F, -1}));
    const PortRecord passed =
        ProductionRunOnLinux::Record(ProductionRunOnLinux::PortOf(kStorageSerial));
    EXPECT_EQ(Programmed::Of(passed), (Programmed{P, P, P, P, 1}));
    EXPECT_FALSE(station.run().allPassed());
    EXPECT_EQ(station.host().yieldTotal(), 2);
    EXPECT_EQ(station.host().yieldPassed(), 1);
    const auto lines = station.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    const bool storageFirst = passed.stationPort < failed.stationPort;
    EXPECT_TRUE(EndsWith(lines[storageFirst ? 0 : 1], "\tPass")) << lines[0];
    EXPECT_TRUE(EndsWith(lines[storageFirst ? 1 : 0], "\tFail")) << lines[1];
}

}  // namespace
