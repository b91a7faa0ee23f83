// A restarted bridge comes back the way a real one does: as a new device,
// so its old interface path stops opening and a new one appears, still tied
// to the same USB device; or, as its world says, never, on another hub port,
// or answering as no chip type.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/world_loader.h"
#include "sim_world_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::DevNode;
using platform::InterfaceClass;

// Not a round second, and written into the world by WorldWith(), so the clock steps below match
// the simulated restart exactly.
constexpr std::uint32_t kRestartMs = 1500;

// The extra keys come last and so fall into b1's section. A caller may append further sections
// after them.
std::string WorldWith(const std::string& keys) {
    return "[root r1]\nKind=root_hub30\nPorts=4\n"
           "[bridge b1]\nAttach=r1:1\nChipType=4\nSerial=SN-b1\nMasterType=ATA\n"
           "RestartMs=" +
           std::to_string(kRestartMs) + "\n" + keys;
}

const Bytes kRestartCdb = {0xFF, 0x04, 0x26, 'Q', 'Z', 0, 0, 0, 0, 0, 0, 0};
const Bytes kInquiryCdb = {0x12, 0, 0, 0, 40, 0};
const Bytes kFirmwareInfoCdb = {0xE0, 0xF4, 0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kStatusWordCdb = {0xDF, 0x10, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0xFF};

class RestartComebackTest : public sim_test::SimWorldTest {
  protected:
    // Starts no world, because each test needs its own comeback setting. StartWith() must
    // therefore run before any path, bridge or hub is asked for.
    void SetUp() override {}
    void StartWith(const std::string& keys) {
        auto parsed = sim::ParseWorld(WorldWith(keys), "restart.ini");
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        Start(std::move(*parsed.spec));
    }

    // Restarts b1 through its disk and lets the restart time pass.
    void RestartAndWait(const std::string& path) {
        // The bridge must be gone as soon as the command is accepted, before any time passes.
        // Whether it is back afterwards is left to the caller, since some worlds keep it away. A
        // failed assertion leaves only this helper, not the calling test.
        ASSERT_EQ(in(path, kRestartCdb, 0).scsiStatus, sim::kStatusGood);
        EXPECT_FALSE(bridge("b1").present());
        clock().advanceMs(kRestartMs);
    }

    std::vector<std::string> disks() {
        return platform::current().deviceTree().listInterfaces(InterfaceClass::Disk).value();
    }
    bool listed(const std::string& path) {
        const auto all = disks();
        return std::find(all.begin(), all.end(), path) != all.end();
    }
    // Returns the error of an open attempt, or the starting 0 if the open leaves it alone. A
    // handle that did open is closed again, so the probe holds nothing across a later restart.
    platform::ErrorCode openError(const std::string& path) {
        auto& io = platform::current().deviceIo();
        platform::ErrorCode error = 0;
        const auto handle = io.open(path.c_str(), platform::DeviceAccess::ReadWrite, &error);
        if (handle != platform::kInvalidDevice) {
            io.close(handle);
        }
        return error;
    }

    // The instance ID of the USB device the disk whose ID is in path hangs off.
    std::string usbParentOf(const std::string& path) {
        // Matches a disk to a path by rewriting its instance ID as the path spells it. For
        // example, USBSTOR\DISK&X\SN loses its first part and becomes disk&x#sn, which is then
        // looked for between two # signs. Those signs stop one ID from matching as part of a
        // longer one. No match gives an empty string.
        auto& tree = platform::current().deviceTree();
        const auto devices = tree.listDevices(platform::SetupClass::DiskDrive).value();
        for (const auto& disk : devices) {
            std::string tail = disk.instanceId.substr(disk.instanceId.find('\\') + 1);
            std::replace(tail.begin(), tail.end(), '\\', '#');
            std::transform(tail.begin(), tail.end(), tail.begin(), ::tolower);
            if (path.find("#" + tail + "#") != std::string::npos) {
                return tree.instanceId(tree.parent(disk.node)).value_or("");
            }
        }
        return {};
    }

    // Connection status of a port of the root hub (1: a device).
    std::uint32_t connectionStatus(std::uint32_t port) {
        // Asks the hub itself, so the result does not depend on the device tree or on the bridge's
        // own state.
        auto& hubs = platform::current().usbHubs();
        const auto hub = hubs.openHub(world().hubs()[0].interfacePath.c_str(), nullptr);
        platform::UsbConnectionInfo info;
        EXPECT_TRUE(hubs.connection(hub, port, info).ok);
        hubs.closeHub(hub);
        return info.connectionStatus;
    }
    // The driver key the root hub's port names, empty when none.
    std::string driverKeyAt(std::uint32_t port) {
        auto& hubs = platform::current().usbHubs();
        const auto hub = hubs.openHub(world().hubs()[0].interfacePath.c_str(), nullptr);
        const auto key = hubs.driverKeyName(hub, port).value_or(u"");
        hubs.closeHub(hub);
        // Each 16-bit unit is narrowed to one char, which keeps the text intact only while the key
        // is plain ASCII.
        return std::string(key.begin(), key.end());
    }
    // Node numbers start at 1 while the list starts at 0, hence the subtraction. Bridge 0 is b1,
    // the only one in these worlds.
    std::string usbDriverKey() { return world().nodes()[world().usbNodeOf(0) - 1].driverKey; }
};

TEST_F(RestartComebackTest, ComesBackAsANewDeviceOnTheSamePortAfterItsTime) {
    StartWith("");
    const std::string first = diskPath("b1");
    ASSERT_EQ(usbParentOf(first), "USB\\VID_1F3C&PID_6A21\\SN-b1");

    ASSERT_EQ(in(first, kRestartCdb, 0).scsiStatus, sim::kStatusGood);
    // Stops one millisecond short to show that the disk stays away for the full time. The single
    // step further down then completes it.
    clock().advanceMs(kRestartMs - 1);
    EXPECT_FALSE(listed(first));
    EXPECT_EQ(disks().size(), 1u) << "only the system disk";
    clock().advanceMs(1);

    // The path has to be asked for again after each restart, because the one held before no longer
    // opens.
    const std::string second = diskPath("b1");
    EXPECT_NE(second, first);
    EXPECT_FALSE(listed(first));
    EXPECT_TRUE(listed(second));
    EXPECT_EQ(openError(first), platform::kErrorFileNotFound);
    EXPECT_EQ(openError(second), platform::kErrorNone);
    // The disk is new but its USB parent is not, and that unchanged ID is how the two can be
    // linked.
    EXPECT_EQ(usbParentOf(second), "USB\\VID_1F3C&PID_6A21\\SN-b1");
    EXPECT_EQ(connectionStatus(1), 1u);
    EXPECT_EQ(driverKeyAt(1), usbDriverKey());
    EXPECT_EQ(bridge("b1").generation(), 1u);

    // A second round shows that paths are not reused or swapped back and forth between two values.
    RestartAndWait(second);
    const std::string third = diskPath("b1");
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    // The system disk comes first and the third path is the only other entry, so neither earlier
    // path lingers.
    EXPECT_EQ(disks(), (std::vector<std::string>{disks().front(), third}));
    EXPECT_EQ(usbParentOf(third), "USB\\VID_1F3C&PID_6A21\\SN-b1");
}

TEST_F(RestartComebackTest, ABridgeThatNeverComesBackStaysOffTheBus) {
    StartWith("RestartComeback=never\n");
    const std::string path = diskPath("b1");
    RestartAndWait(path);
    // Ten simulated minutes, 400 times the restart time, so a comeback that is merely late would
    // show.
    clock().advanceMs(600000);
    EXPECT_FALSE(bridge("b1").present());
    EXPECT_FALSE(listed(path));
    EXPECT_EQ(openError(path), platform::kErrorFileNotFound);
    EXPECT_NE(connectionStatus(1), 1u);
}

TEST_F(RestartComebackTest, ABridgeComesBackOnAnotherPortItsWorldNames) {
    // Port 3 is free in this world. The loader refuses a port that another device already holds.
    StartWith("RestartComeback=otherport:r1:3\n");
    const std::string first = diskPath("b1");
    RestartAndWait(first);

    // The old port must be empty as well as the new one filled, or the device would appear twice.
    // The driver key moves along unchanged, which identifies it as the same USB device.
    EXPECT_NE(connectionStatus(1), 1u);
    EXPECT_EQ(driverKeyAt(1), "");
    EXPECT_EQ(connectionStatus(3), 1u);
    EXPECT_EQ(driverKeyAt(3), usbDriverKey());
    const std::string second = diskPath("b1");
    EXPECT_NE(second, first);
    EXPECT_TRUE(listed(second));
    EXPECT_EQ(openError(first), platform::kErrorFileNotFound);
    EXPECT_EQ(usbParentOf(second), "USB\\VID_1F3C&PID_6A21\\SN-b1");
}

TEST_F(RestartComebackTest, ABridgeBackUnrecognisedAnswersAsNoChip) {
    StartWith("RestartComeback=unrecognised\n");
    const std::string first = diskPath("b1");
    // Both commands work before the restart, so their refusal afterwards can only come from the
    // changed comeback.
    EXPECT_EQ(in(first, kStatusWordCdb, 2).scsiStatus, sim::kStatusGood);
    EXPECT_EQ(in(first, kFirmwareInfoCdb, 16).scsiStatus, sim::kStatusGood);
    RestartAndWait(first);

    const std::string second = diskPath("b1");
    EXPECT_NE(second, first);
    const auto inquiry = in(second, kInquiryCdb, 40);
    ASSERT_EQ(inquiry.scsiStatus, sim::kStatusGood);
    // The inquiry still succeeds, so the disk is reachable. Only the four bytes from offset 36 are
    // blank.
    EXPECT_EQ(Bytes(inquiry.data.begin() + 36, inquiry.data.end()), (Bytes{0, 0, 0, 0}))
        << "no chip code";
    EXPECT_EQ(in(second, kFirmwareInfoCdb, 16).scsiStatus, sim::kStatusCheckCondition);
    EXPECT_EQ(in(second, kStatusWordCdb, 2).scsiStatus, sim::kStatusCheckCondition);
}

TEST_F(RestartComebackTest, TheComebackCanBeChangedBeforeARestart) {
    StartWith("");
    // Replaces the setting the world was loaded with, and the next restart already follows it.
    bridge("b1").setRestartComeback({sim::ComebackKind::Never, {}});
    RestartAndWait(diskPath("b1"));
    EXPECT_FALSE(bridge("b1").present());
    // The generation stays 0 here, whereas a normal comeback raises it to 1.
    bridge("b1").reappear();
    EXPECT_EQ(bridge("b1").generation(), 0u) << "reappear() brings back the same device";
}

using sim_test::KeyCase;

// Needs no running world: each case only parses a text and compares the outcome with the expected
// error, where an empty one means that it must load.
class RestartComebackKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(RestartComebackKeyTest, LoadsOrNamesTheFault) {
    // A second bridge is added on port 2, which gives the case for a port already taken something
    // to collide with.
    sim_test::ExpectLoadsOrNames(
        WorldWith(std::string(GetParam().keys) + "\n") + "[bridge b2]\nAttach=r1:2\n",
        GetParam().error);
}

// Hub names match whatever their case, as R1:4 shows, and 4 is also the last valid port. The
// faults cover an unknown word, a missing port, a port in use, a port beyond the hub's four and a
// hub that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Keys, RestartComebackKeyTest,
    testing::Values(KeyCase{"RestartComeback=NewPath", ""}, KeyCase{"RestartComeback=never", ""},
                    KeyCase{"RestartComeback=unrecognised", ""},
                    KeyCase{"RestartComeback=otherport:R1:4", ""},
                    KeyCase{"RestartComeback=sometimes", "[bridge b1] RestartComeback: \""},
                    KeyCase{"RestartComeback=otherport:r1", "[bridge b1] RestartComeback: \""},
                    KeyCase{"RestartComeback=otherport:r1:2",
                            "[bridge b1] RestartComeback: port r1:2 is already taken"},
                    KeyCase{"RestartComeback=otherport:r1:9",
                            "[bridge b1] RestartComeback: hub \"r1\" has only 4 ports"},
                    KeyCase{"RestartComeback=otherport:h9:1",
                            "[bridge b1] RestartComeback: no hub named \"h9\""}));

}  // namespace
