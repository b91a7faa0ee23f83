// Station port numbering over the simulated hub tree, the tie of the
// numbered records to the bridge disks, and the re-reading of one port.
#include "bridge/usb_topology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "bridge/device_enumeration.h"
#include "bridge/text_case.h"
#include "topology_world.h"

namespace {

using namespace topology_test;
using records::FieldText;

// Compared with the whole text of the recorded box, so it has to match the production message to
// the character.
constexpr char kPortIndexError[] = "Error: Port index exceeds maximum value 20.";

// Station ports from..., holding the bridges <prefix>first to <prefix>last.
Placements Numbered(const std::string& prefix, int first, int last, int fromStation) {
    // Numbered("b", 7, 7, 5) is just {5, "SN-b7"}; Numbered("b", 1, 6, 15) puts b1 to b6 on
    // station ports 15 to 20.
    Placements placements;
    for (int n = first; n <= last; ++n) {
        placements.emplace_back(fromStation + n - first, "SN-" + prefix + std::to_string(n));
    }
    return placements;
}

// Sorted by station port because placed() lists the records in that order and the vectors are
// compared element by element.
Placements operator+(Placements a, const Placements& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

// expected must be in ascending station port order, and messages holds the box texts in the order
// they were raised.
struct NumberingCase {
    const char* name;
    std::string world;
    Placements expected;
    std::vector<std::string> messages;
};

// The number runs through the whole walk. In the second case empty r1:1 uses up 1, the hub on r1:2
// hands its 2 to h:1, h:2 gets 3, and r1:3 and r1:4 follow with 4 and 5. A port gives its number
// on when its device has no usable serial or no driver key, or is a hub that cannot be opened; an
// empty or failed port keeps it.
std::vector<NumberingCase> NumberingCases() {
    // In the case with a gap, r1:5 is empty but has used up number 5. b1 to b6 take 15 to 20, b7
    // would be 21 and falls back to 5, the lowest number without a record. Then all 20 are taken,
    // so b8 raises the one message and the rest of r2 stays without numbers.
    return {
        {"a device on port 3 only takes 3; empty ports keep theirs",
         Root("r1", 4) + Device("b3", "r1:3"),
         {{3, "SN-b3"}},
         {}},
        {"a hub takes no number of its own",
         Root("r1", 4) + Hub("h", "r1:2", 2) + Device("a", "h:1") + Device("b", "h:2") +
             Device("c", "r1:3") + Device("d", "r1:4"),
         {{2, "SN-a"}, {3, "SN-b"}, {4, "SN-c"}, {5, "SN-d"}},
         {}},
        {"a device without serial string gives its number on",
         Root("r1", 4) + Device("none", "r1:1", "Serial=\n") + Device("b", "r1:2"),
         {{1, "SN-b"}},
         {}},
        {"a device whose serial text is \"?\" gives its number on too",
         Root("r1", 4) + Device("q", "r1:1", "Serial=?\n") + Device("b", "r1:2"),
         {{1, "SN-b"}},
         {}},
        {"a device without driver key gives its number on",
         Root("r1", 4) + Device("nokey", "r1:1", "UsbDriverKey=none\n") + Device("b", "r1:2"),
         {{1, "SN-b"}},
         {}},
        {"a device whose driver key leads nowhere keeps its number",
         Root("r1", 4) + Device("lost", "r1:1", "UsbDriverKey=dangling\n") + Device("b", "r1:2"),
         {{1, "SN-lost"}, {2, "SN-b"}},
         {}},
        {"ports that failed enumeration or report overcurrent keep their numbers",
         Root("r1", 4, "root_hub20", "PortStatus=1:2 2:4 3:9\n") + Device("b", "r1:4"),
         {{4, "SN-b"}},
         {}},
        {"root hubs in interface order; other hub kinds are not walked",
         Root("r1", 2, "root_hub20") + Root("x", 2, "some_other_hub") +
             Root("r2", 2, "asmediausbd_hub") + Device("r1b", "r1:2") + Device("xb", "x:1") +
             Device("r2b", "r2:1"),
         {{2, "SN-r1b"}, {3, "SN-r2b"}},
         {}},
        {"a hub that cannot be opened is not walked and gives its number back",
         Root("r1", 4) + Hub("h", "r1:1", 2, "OpenFails=1\n") + Device("below", "h:1") +
             Device("b", "r1:2"),
         {{1, "SN-b"}},
         {}},
        {"a root hub that cannot be opened or queried: the next root hub goes on",
         Root("r1", 4, "root_hub30", "OpenFails=1\n") +
             Root("r2", 4, "root_hub30", "NodeInfoFails=1\n") + Root("r3", 2) +
             Device("b1", "r1:1") + Device("b2", "r2:1") + Device("b3", "r3:2"),
         {{2, "SN-b3"}},
         {}},
        {"empty ports past 20 raise no message",
         Root("r1", 14) + Root("r2", 14) + Devices("a", "r1", 1, 14) + Devices("b", "r2", 1, 6),
         Numbered("a", 1, 14, 1) + Numbered("b", 1, 6, 15),
         {}},
        {"more than 20: the first device without a free number ends its hub's walk",
         Root("r1", 14) + Root("r2", 14) + Devices("a", "r1", 1, 14) + Devices("b", "r2", 1, 14),
         Numbered("a", 1, 14, 1) + Numbered("b", 1, 6, 15),
         {kPortIndexError}},
        {"past 20 the lowest free number is taken, and the walk goes on from it",
         Root("r1", 14) + Root("r2", 14) + Devices("a", "r1", 1, 4) + Devices("a", "r1", 6, 14) +
             Devices("b", "r2", 1, 14),
         Numbered("a", 1, 4, 1) + Numbered("b", 7, 7, 5) + Numbered("a", 6, 14, 6) +
             Numbered("b", 1, 6, 15),
         {kPortIndexError}},
        {"a hub past 20 with no free number: the message, and nothing below it",
         Root("r1", 14) + Root("r2", 8) + Devices("a", "r1", 1, 14) + Devices("b", "r2", 1, 6) +
             Hub("h", "r2:7", 2) + Device("below", "h:1") + Device("after", "r2:8"),
         Numbered("a", 1, 14, 1) + Numbered("b", 1, 6, 15),
         {kPortIndexError}},
    };
}

TEST(UsbTopologyNumbering, FollowsTheNumberingRule) {
    for (const auto& test : NumberingCases()) {
        SCOPED_TRACE(test.name);
        TopologyWorld world(test.world);
        bridge::EnumerateUsbPorts();
        EXPECT_EQ(TopologyWorld::placed(), test.expected);
        EXPECT_EQ(world.messages(), test.messages);
        // Covers the walks that end early as well: hubs that fail after opening, and a hub left
        // because the numbers ran out.
        EXPECT_EQ(world.openHubHandles(), 0u) << "every hub handle is closed again";
    }
}

TEST(UsbTopologyNumbering, TheMessageBoxesHaveNoOwnerAndTheirIcons) {
    TopologyWorld world(Root("r1", 14) + Root("r2", 14) + Devices("a", "r1", 1, 14) +
                        Devices("b", "r2", 1, 14));
    bridge::EnumerateUsbPorts();
    // An assertion that stops the test, since the lines below index the first box.
    ASSERT_EQ(world.boxes().size(), 1u);
    EXPECT_EQ(world.boxes()[0].caption, "Error");
    EXPECT_EQ(world.boxes()[0].icon, platform::MessageIcon::Error);
    EXPECT_EQ(world.boxes()[0].buttons, platform::MessageButtons::Ok);
    EXPECT_FALSE(world.boxes()[0].hasOwner);
}

// A root hub r1 with `externalHubs` hubs below it, then a root hub r2 with a
// bridge: r2 is hub interface externalHubs + 2.
sim::HubSpec HubAt(const std::string& name, sim::UsbPlace place, std::uint8_t ports) {
    sim::HubSpec hub;
    hub.name = name;
    // Has to come before the move in the next statement, which may leave place.hub empty and turn
    // every hub into a root hub. An empty place, as for r1 and r2, means a root hub.
    hub.isRoot = place.hub.empty();
    hub.place = std::move(place);
    hub.ports = ports;
    return hub;
}

// A root hub r1 with `externalHubs` hubs below it (15 on its ports, the rest
// four to a hub below), then a root hub r2 with a bridge: r2 is hub
// interface externalHubs + 2.
sim::WorldSpec HubForest(int externalHubs) {
    sim::WorldSpec spec;
    spec.hubs.push_back(HubAt("r1", {}, 15));
    for (int i = 0; i < externalHubs; ++i) {
        // Negative for the first 15 hubs, where it is not used. From there on four hubs share a
        // parent: i = 15 goes to h0 port 1, i = 19 to h1 port 1, i = 61 to h11 port 3. The parent
        // always has a lower index, so it is already in the list.
        const int below = i - 15;
        spec.hubs.push_back(HubAt("h" + std::to_string(i),
                                  i < 15 ? sim::UsbPlace{"r1", static_cast<std::uint32_t>(i + 1)}
                                         : sim::UsbPlace{"h" + std::to_string(below / 4),
                                                         static_cast<std::uint32_t>(below % 4 + 1)},
                                  4));
    }
    spec.hubs.push_back(HubAt("r2", {}, 2));
    sim::BridgeSpec bridge;
    bridge.name = "b";
    bridge.place = {"r2", 1};
    bridge.serial = "SN-b";
    spec.bridges.push_back(bridge);
    return spec;
}

TEST(UsbTopologyNumbering, WarnsOnceAtTheSixtyFourthHubInterface) {
    struct Case {
        int externalHubs;
        // The expected return value, which counts hub interfaces, not devices. It stops at 64:
        // with 63 hubs below r1 there are 65 interfaces, and the result is still 64.
        int handled;
        Placements placed;
    };
    // 62 hubs below r1: r2 is the 64th interface, walked, and the warning
    // follows. 63: r2 is the 65th and is never walked. (Where b lands
    // depends on how many empty ports follow the last hub that came past 20
    // and so went back to number 1.)
    for (const Case& test :
         {Case{61, 63, {{19, "SN-b"}}}, Case{62, 64, {{1, "SN-b"}}}, Case{63, 64, {}}}) {
        SCOPED_TRACE(test.externalHubs);
        // With 61 hubs, h60 is the last to go back to 1. Its ports use 1 to 4, the two empty ports
        // of h11 and the twelve of h12 to h14 use 5 to 18, and b gets 19. With 62, h61 adds four
        // ports in place of one empty port, so the count reaches 21; b would be 22 and takes the
        // lowest free number, 1.
        TopologyWorld world(HubForest(test.externalHubs));
        EXPECT_EQ(bridge::EnumerateUsbPorts(), test.handled);
        EXPECT_EQ(TopologyWorld::placed(), test.placed);
        const std::vector<std::string> warning = {
            "Warning: Root device count exceeds maximum device count:64."};
        // The warning goes with reaching 64, whether or not another interface follows, so the last
        // two cases both expect it exactly once.
        EXPECT_EQ(world.messages(), test.handled == 64 ? warning : std::vector<std::string>{});
        if (!world.boxes().empty()) {
            EXPECT_EQ(world.boxes()[0].caption, "WARNING");
            EXPECT_EQ(world.boxes()[0].icon, platform::MessageIcon::Warning);
            EXPECT_FALSE(world.boxes()[0].hasOwner);
        }
    }
}

TEST(UsbTopologyNumbering, RecordsThePlaceAndIdentityOfADevice) {
    TopologyWorld world(Root("r1", 4) + Hub("h", "r1:2", 4) +
                        Device("b", "h:3",
                               "Vid=1F3C\nPid=6A13\nManufacturer=QZ Technology\n"
                               "Product=QZ08 USB Bridge\nSerial=QZ2024000008\n"));
    bridge::EnumerateUsbPorts();
    // Port r1:1 uses 1, the hub on r1:2 gives its 2 on to h:1, h:2 uses 3, and so h:3 is station
    // port 4. The hub port index below stays 3, the port on the hub itself.
    ASSERT_EQ(TopologyWorld::placed(), (Placements{{4, "QZ2024000008"}}));
    const auto record = TopologyWorld::record(4);
    EXPECT_EQ(record.stationPort, 4);
    EXPECT_EQ(record.hubPortIndex, 3);
    EXPECT_EQ(record.vid, 0x1F3C);
    EXPECT_EQ(record.pid, 0x6A13);
    EXPECT_EQ(FieldText(record.manufacturer), "QZ Technology");
    EXPECT_EQ(FieldText(record.product), "QZ08 USB Bridge");
    EXPECT_EQ(FieldText(record.deviceInstanceId), "USB\\VID_1F3C&PID_6A13\\QZ2024000008");
    // The literal above pins the format; this ties it to the ID of the simulated device node,
    // which is what the disks are matched by.
    EXPECT_EQ(FieldText(record.deviceInstanceId), world.usbInstanceIdOf("b"));
    EXPECT_TRUE(
        FieldText(record.driverKeyName).starts_with("{36fc9e60-c465-11cf-8056-444553540000}\\"))
        << FieldText(record.driverKeyName);
    // The hub below a port is opened by "\\.\" and its connection name.
    EXPECT_TRUE(FieldText(record.hubPath).starts_with("\\\\.\\usb#vid_05e3&pid_0610#"))
        << FieldText(record.hubPath);
}

// The hub still reports a driver key name, but no device node has that key, so the lookup of the
// instance ID finds nothing. The record stays in use all the same, unlike that of a device with no
// key at all.
TEST(UsbTopologyNumbering, ADeviceWhoseDriverKeyLeadsNowhereHasNoInstanceId) {
    TopologyWorld world(Root("r1", 2) + Device("lost", "r1:1", "UsbDriverKey=dangling\n"));
    bridge::EnumerateUsbPorts();
    const auto record = TopologyWorld::record(1);
    EXPECT_EQ(record.inUse, 1);
    EXPECT_FALSE(FieldText(record.driverKeyName).empty());
    EXPECT_EQ(FieldText(record.deviceInstanceId), "");
}

// ---------------------------------------------------------------------------
// The scan: numbered records tie to the bridge disks by instance ID.

// The bridge device record whose USB device ID is the record's instance ID
// lower-cased, as the device refresh ties them, copied out; none when none is.
std::optional<records::BridgeDeviceRecord> TiedDisk(const records::PortRecord& record, int count) {
    // The disk's ID is compared as stored, so only the record's side is lower-cased here.
    const std::string id = bridge::LowerCaseText(FieldText(record.deviceInstanceId));
    return bridge::BridgeDevices.Read([&id, count](const records::BridgeDeviceTable& table)
                                          -> std::optional<records::BridgeDeviceRecord> {
        // Only the first count entries are searched, so count must come from the scan that filled
        // the table.
        for (int i = 0; i < count; ++i) {
            const auto& disk = table[static_cast<std::size_t>(i)];
            // Without the check for an empty ID, a record that has no instance ID would tie to any
            // disk whose ID is empty too.
            if (!id.empty() && id == FieldText(disk.usbDeviceId)) {
                return disk;
            }
        }
        return std::nullopt;
    });
}

std::string DiskBridge(const std::string& name, const std::string& attach,
                       const std::string& serial) {
    // The text ends in a newline with the section still open, so a caller can add keys by
    // appending them, as the scan test does with Transport=uas for its last bridge.
    return Device(name, attach,
                  "Serial=" + serial + "\nChipType=4\nMasterType=ATA\nMasterSectors=4096\n");
}

TEST(UsbTopologyScan, EveryNumberedBridgeTiesToItsDisk) {
    // 100 characters of serial: an instance ID of 122, far longer than 79.
    const std::string longSerial(100, '7');
    TopologyWorld world(Root("r1", 4) + Hub("h", "r1:1", 2) + DiskBridge("a", "h:2", "A1") +
                        DiskBridge("long", "r1:2", longSerial) + DiskBridge("uas", "r1:4", "U1") +
                        "Transport=uas\n");
    const int count = bridge::ScanDevices(0);
    EXPECT_EQ(count, 3);
    // Empty h:1 uses 1 and empty r1:3 uses 4, which leaves 2, 3 and 5. The long serial is cut to
    // 79 characters in its field.
    ASSERT_EQ(TopologyWorld::placed(),
              (Placements{{2, "A1"}, {3, longSerial.substr(0, 79)}, {5, "U1"}}));
    for (const auto& [port, name] :
         {std::pair{2, "a"}, std::pair{3, "long"}, std::pair{5, "uas"}}) {
        SCOPED_TRACE(name);
        const auto record = TopologyWorld::record(port);
        EXPECT_EQ(FieldText(record.deviceInstanceId), world.usbInstanceIdOf(name));
        const auto disk = TiedDisk(record, count);
        ASSERT_TRUE(disk);
        EXPECT_EQ(std::string(disk->path()),
                  world.world().interfacePathOf(name, sim::InterfaceKind::Disk));
    }
    // The instance ID must not be cut as the serial is: a shortened ID would no longer equal the
    // disk's, and the record would lose its tie.
    EXPECT_GT(std::string_view(TopologyWorld::record(3).deviceInstanceId).size(), 79u);
}

TEST(UsbTopologyScan, ClearsTheRecordsOfTheLastScan) {
    TopologyWorld world(Root("r1", 2) + DiskBridge("a", "r1:2", "A1"));
    // Index 0 is station port 1. Its hub port r1:1 is empty, so the scan finds nothing to write
    // there, and the marks go away only if the records are cleared first.
    records::PortRecords.Update(0, [](records::PortRecord& record) {
        record.inUse = 1;
        record.isBridge = 1;
        record.eepromState = records::StepState::Pass;
    });
    bridge::ScanDevices(0);
    EXPECT_EQ(TopologyWorld::placed(), (Placements{{2, "A1"}}));
    EXPECT_EQ(TopologyWorld::record(1).isBridge, 0);
    EXPECT_EQ(TopologyWorld::record(1).eepromState, records::StepState::NotRun);
}

TEST(UsbTopologyScan, OpticalDrivesCountOnlyWhenAsked) {
    TopologyWorld world(Root("r1", 2) + DiskBridge("a", "r1:1", "A1") +
                        Device("odd", "r1:2", "Serial=O1\nChipType=9\nMasterType=ATAPI\n"));
    EXPECT_EQ(bridge::ScanDevices(0), 1);
    // The optical bridge has its numbered record either way; what is missing without the flag is
    // its entry among the bridge devices. The second scan runs in the same world and adds it.
    EXPECT_FALSE(TiedDisk(TopologyWorld::record(2), 1));
    EXPECT_EQ(bridge::ScanDevices(1), 2);
    const auto cdrom = TiedDisk(TopologyWorld::record(2), 2);
    ASSERT_TRUE(cdrom);
    EXPECT_EQ(std::string(cdrom->path()),
              world.world().interfacePathOf("odd", sim::InterfaceKind::Cdrom));
}

std::filesystem::path SourceDir() {
    // The environment variable wins over the path built in at compile time, so the tests can run
    // against a source tree that has moved.
    const char* dir = std::getenv("QZ_SOURCE_DIR");
    return dir != nullptr ? dir : QZ_SOURCE_DIR_DEFAULT;
}

TEST(UsbTopologyScan, TheDemoBenchGivesItsTwentyBridgesPortsOneToTwenty) {
    auto loaded = sim::LoadWorldFile(SourceDir() / "resources/sim/demo-20.ini");
    // Stops the test on a file that does not load, before the spec is taken out below.
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    TopologyWorld world(std::move(*loaded.spec));
    const int count = bridge::ScanDevices(1);
    EXPECT_EQ(count, 20);
    EXPECT_TRUE(world.boxes().empty());
    for (int port = 1; port <= 20; ++port) {
        SCOPED_TRACE(port);
        char name[8];
        // The file names its bridges b01 to b20, and bridge bNN has to land on station port NN:
        // port 7 is looked up as "b07".
        std::snprintf(name, sizeof name, "b%02d", port);
        const auto record = TopologyWorld::record(port);
        EXPECT_EQ(FieldText(record.serial), world.world().bridge(name).spec().serial.value());
        EXPECT_TRUE(TiedDisk(record, count));
    }
}

// ---------------------------------------------------------------------------
// GetOnePortData: one hub port read again, into the caller's record only.

class GetOnePortDataTest : public ::testing::Test {
  protected:
    // The hub on r1:1 gives its number on and empty h:1 uses 1, so a is station port 2 on hub port
    // 2 and lost is station port 3 on hub port 3. The tests below rely on these numbers.
    GetOnePortDataTest()
        : world_(Root("r1", 4) + Hub("h", "r1:1", 4) + DiskBridge("a", "h:2", "A1") +
                 Device("lost", "h:3", "UsbDriverKey=dangling\n")) {
        bridge::ScanDevices(0);
    }

    // Reads the port station port n was found on into a fresh record.
    records::PortRecord reread(int stationPort, int hubPortIndex = 0) {
        // Hub path and port come from the live record as the last scan left it. Hub ports count
        // from 1, so 0 is free to mean the record's own port.
        const auto live = TopologyWorld::record(stationPort);
        records::PortRecord scratch;
        bridge::GetOnePortData(live.hubPath, hubPortIndex != 0 ? hubPortIndex : live.hubPortIndex,
                               scratch, stationPort);
        return scratch;
    }

    TopologyWorld world_;
};

TEST_F(GetOnePortDataTest, FillsTheCallersRecordAndLeavesTheLiveOneAlone) {
    const auto before = TopologyWorld::record(2);
    // Marks the live record of station port 2 (index 1) with a serial the device does not have.
    // The re-read must give "A1" from the device, and "live" must still be there afterwards.
    records::PortRecords.Update(
        1, [](records::PortRecord& live) { records::CopyText(live.serial, "live"); });
    const auto scratch = reread(2);
    EXPECT_EQ(scratch.inUse, 1);
    EXPECT_EQ(FieldText(scratch.deviceInstanceId), FieldText(before.deviceInstanceId));
    EXPECT_EQ(FieldText(scratch.driverKeyName), FieldText(before.driverKeyName));
    EXPECT_EQ(FieldText(scratch.hubPath), FieldText(before.hubPath));
    EXPECT_EQ(scratch.vid, before.vid);
    EXPECT_EQ(FieldText(scratch.serial), "A1");
    EXPECT_EQ(FieldText(scratch.product), FieldText(before.product));
    EXPECT_EQ(FieldText(TopologyWorld::record(2).serial), "live");
    EXPECT_EQ(TopologyWorld::placed(), (Placements{{2, "live"}, {3, "SN-lost"}}));
    EXPECT_EQ(world_.openHubHandles(), 0u);
}

TEST_F(GetOnePortDataTest, AnEmptyPortOrAVanishedBridgeFillsNothing) {
    // Hub port 4 of h has no device, though the hub itself opens.
    EXPECT_EQ(reread(2, 4).inUse, 0);
    // No scan follows, so the live record still names the hub and port where a was, and the second
    // read goes to a port that is now empty.
    world_.world().bridge("a").vanish();
    EXPECT_EQ(reread(2).inUse, 0);
}

TEST_F(GetOnePortDataTest, AHubThatCannotBeOpenedLeavesTheRecordAsItWas) {
    records::PortRecord scratch;
    // The serial set beforehand shows that the record is not even cleared when the hub does not
    // open.
    records::CopyText(scratch.serial, "untouched");
    bridge::GetOnePortData("\\\\.\\usb#no_such_hub", 2, scratch, 2);
    EXPECT_EQ(FieldText(scratch.serial), "untouched");
    EXPECT_EQ(scratch.inUse, 0);
}

TEST_F(GetOnePortDataTest, ADeviceWithoutInstanceIdIsReportedOnTheDebugOutput) {
    // The fixture's scan may already have written lines; clearing them leaves only what the
    // re-read reports.
    world_.platform().simSystem().clearDebugLines();
    const auto scratch = reread(3);
    EXPECT_EQ(scratch.inUse, 1);
    EXPECT_EQ(FieldText(scratch.deviceInstanceId), "");
    const auto lines = world_.platform().simSystem().debugLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("GetOnePortData"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(FieldText(scratch.driverKeyName)), std::string::npos) << lines[0];
}

TEST_F(GetOnePortDataTest, WorkersMayReadTheirPortsAtTheSameTime) {
    const auto live = TopologyWorld::record(2);
    // Sized before the first thread starts: each worker holds a reference to its own element, and
    // growing the vector would move the records away under it.
    std::vector<records::PortRecord> scratch(4);
    std::vector<std::thread> workers;
    for (auto& record : scratch) {
        workers.emplace_back([&] { bridge::GetOnePortData(live.hubPath, 2, record, 2); });
    }
    // All workers must be done before the records are read and before the locals they refer to go
    // away.
    for (auto& worker : workers) {
        worker.join();
    }
    for (const auto& record : scratch) {
        EXPECT_EQ(FieldText(record.deviceInstanceId), FieldText(live.deviceInstanceId));
        EXPECT_EQ(FieldText(record.serial), "A1");
    }
    // The count covers all four workers, each of which opens the same hub path for itself.
    EXPECT_EQ(world_.openHubHandles(), 0u);
}

}  // namespace
