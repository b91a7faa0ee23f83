// The station's own scan on the Linux backend over a machine shaped like a
// real one: a fake sysfs tree of an xHCI controller with a USB 3 hub, and a
// kernel whose disk nodes are simulated bridges. The same code the
// simulated world runs must number the sockets, tie each port to its disk
// and identify each chip through SG_IO.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <map>
#include <memory>

#include "bridge/device_enumeration.h"
#include "bridge/usb_topology.h"
#include "bridge_kernel.h"
#include "captured_layouts.h"
#include "fake_sysfs.h"
#include "platform/linux/linux_platform.h"
#include "platform/sim/sim_platform.h"
#include "records/fixed_text.h"
#include "records/port_record.h"
#include "station/run_tie_up.h"
#include "tests/support/sim_world.h"
#include "tests/support/world_text.h"

namespace {

using records::FieldText;

// The two serial-numbered bridges of the layout, as simulated bridges of the
// chips the station knows.
std::string BridgesOfTheLayout() {
    auto bridge = [](const std::string& name, int chipType, const std::string& serial) {
        return support::BridgeSection(name, "root:" + std::to_string(chipType),
                                      {{"MasterType", "ATA"},
                                       {"ChipType", std::to_string(chipType)},
                                       {"Serial", serial},
                                       {"MasterSectors", "156250000"}});
    };
    return support::WorldSection("linux-machine") + support::RootHubSection("root", 8) +
           bridge("storage", 4, "0123456789AB") + bridge("uas", 6, "0123456789CD");
}

class StationOnLinux : public ::testing::Test {
  protected:
    linuxtest::FakeSysfs sysfs;
    linuxtest::TempFolder folder;
    linuxtest::BridgeKernel kernel;
    std::unique_ptr<sim::SimPlatform> world;
    std::unique_ptr<linuxbackend::LinuxPlatform> machine;
    linuxtest::XhciWithUsb3Hub layout;

    void SetUp() override {
        layout = linuxtest::BuildXhciWithUsb3Hub(sysfs);
        const auto system = linuxtest::BuildAtaSystemDisk(sysfs);
        world = std::make_unique<sim::SimPlatform>(
            support::InTestProcess(support::ParseWorldText(BridgesOfTheLayout(), "linux-test")),
            support::ClockOptions());
        auto& storage = world->world().bridge("storage");
        auto& uas = world->world().bridge("uas");
        kernel.AddNode("/fake/dev/sdb", makedev(8, 16), storage);
        kernel.AddNode("/fake/dev/sdb1", makedev(8, 17), storage);
        kernel.AddNode("/fake/dev/sdc", makedev(8, 32), uas);
        linuxbackend::LinuxPlatformOptions options;
        options.sysfsRoot = sysfs.root();
        options.devRoot = "/fake/dev";
        options.mountInfoPath = MountInfo(system.rootFileSystem);
        options.swapsPath = folder.path() + "/no-swaps";  // not the host's
        options.mountRoot = folder.path() + "/volumes";
        options.lockFolder = folder.path();
        options.calls = kernel.Calls();
        machine = std::make_unique<linuxbackend::LinuxPlatform>(std::move(options));
        platform::install(machine.get());
    }
    void TearDown() override { platform::install(nullptr); }

    // A mount table with "/" on the system disk's partition.
    std::string MountInfo(linuxbackend::DevNumber root) {
        const std::string path = folder.path() + "/mountinfo";
        std::ofstream(path) << "22 1 " << root.major << ':' << root.minor
                            << " / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n";
        return path;
    }

    // The station ports in use, by serial.
    static std::map<std::string, records::PortRecord> PortsBySerial() {
        std::map<std::string, records::PortRecord> ports;
        for (std::size_t i = 0; i < records::kStationPortCount; ++i) {
            const auto record = records::PortRecords.Snapshot(i);
            if (record && record->inUse != 0) {
                ports[std::string(FieldText(record->serial))] = *record;
            }
        }
        return ports;
    }
};

TEST_F(StationOnLinux, ScanNumbersTheSocketsAndTiesEachPortToItsBridge) {
    const int count = bridge::ScanDevices(0);
    // sda holds "/" and is never offered; the USB 2 bridge has a disk too.
    EXPECT_EQ(count, 3);

    auto ports = PortsBySerial();
    ASSERT_EQ(ports.count("0123456789AB"), 1u);
    ASSERT_EQ(ports.count("0123456789CD"), 1u);
    // A socket's number follows the USB 2 half's ports: the keyboard on root
    // port 1 and the hub's ports come first in the walk.
    const auto& storage = ports["0123456789AB"];
    const auto& uas = ports["0123456789CD"];
    EXPECT_LT(storage.stationPort, uas.stationPort);

    for (auto* record : {&ports["0123456789AB"], &ports["0123456789CD"]}) {
        EXPECT_TRUE(station::TieUpPort(*record, count)) << FieldText(record->serial);
        EXPECT_NE(record->chipType, records::kChipNone);
    }
    EXPECT_EQ(ports["0123456789AB"].chipType, 4);
    EXPECT_EQ(ports["0123456789CD"].chipType, 6);
    EXPECT_NE(std::string(FieldText(ports["0123456789AB"].devicePath)).find("usbstor"),
              std::string::npos);
    EXPECT_NE(std::string(FieldText(ports["0123456789CD"].devicePath)).find("scsi"),
              std::string::npos);
}

// A bridge that stops answering, or whose node went between the scan and the
// open: that port alone fails, the other is tied and identified.
class BridgeGoneAfterScan : public StationOnLinux, public ::testing::WithParamInterface<bool> {};

TEST_P(BridgeGoneAfterScan, FailsThatPortAlone) {
    const int count = bridge::ScanDevices(0);
    if (GetParam()) {
        kernel.RemoveNode("/fake/dev/sdc");
    } else {
        world->world().bridge("uas").vanish();
    }
    auto ports = PortsBySerial();
    ASSERT_EQ(ports.count("0123456789CD"), 1u);
    EXPECT_FALSE(station::TieUpPort(ports["0123456789CD"], count));
    EXPECT_EQ(ports["0123456789CD"].chipType, records::kChipNone);
    EXPECT_TRUE(station::TieUpPort(ports["0123456789AB"], count));
}

// The uas bridge's node name now holds another device (the other bridge, as
// far as this kernel is concerned): the old name must not reach it.
TEST_F(StationOnLinux, ANodeNameTakenByAnotherDeviceIsNotUsed) {
    const int count = bridge::ScanDevices(0);
    kernel.RemoveNode("/fake/dev/sdc");
    kernel.AddNode("/fake/dev/sdc", makedev(8, 64), world->world().bridge("storage"));
    auto ports = PortsBySerial();
    ASSERT_EQ(ports.count("0123456789CD"), 1u);
    EXPECT_FALSE(station::TieUpPort(ports["0123456789CD"], count));
    EXPECT_EQ(ports["0123456789CD"].chipType, records::kChipNone);
}

INSTANTIATE_TEST_SUITE_P(NodeOrBridge, BridgeGoneAfterScan, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NodeGone" : "BridgeSilent"; });

}  // namespace
