// The logical hubs of a snapshot and the hub service that shows them.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "platform/linux/linux_device_names.h"
#include "platform/linux/usb_hub_pairing.h"
#include "platform/linux/usb_string_descriptor.h"
#include "snapshot_builder.h"

namespace {

using linuxbackend::HubPort;
using linuxbackend::LogicalHub;
using linuxbackend::LogicalPort;
using linuxtest::kHighSpeed;
using linuxtest::kSuperSpeed;
using linuxtest::SnapshotBuilder;
using platform::kInvalidHub;

// An xHCI root: a USB 2 half with 4 ports, a SuperSpeed half with 3 whose
// ports 1 and 2 are the first two sockets' and whose port 3 has no USB 2 twin.
SnapshotBuilder XhciRoot() {
    // This gives five logical ports: 1 and 2 are shared, 3 and 4 belong to usb1 alone, and 5 is
    // port 3 of usb2. The port numbers in the tests below rest on that layout, so a changed port
    // count here shifts them.
    SnapshotBuilder machine;
    machine.root("usb1", 1, kHighSpeed, 4);
    machine.root("usb2", 2, kSuperSpeed, 3);
    machine.pair("usb1", "usb2", 2);
    return machine;
}

// Puts each hub into one text, "usb1+usb2" for a pair and "2-3" for a hub without a SuperSpeed
// half, so that a single comparison checks the pairing, the naming half and the order.
std::vector<std::string> Names(const std::vector<LogicalHub>& hubs) {
    std::vector<std::string> names;
    for (const auto& hub : hubs) {
        names.push_back(hub.name + (hub.superSpeedHalf.empty() ? "" : "+" + hub.superSpeedHalf));
    }
    return names;
}

TEST(UsbHubPairing, ARootPairIsOneHubWithTheUsb2PortsThenTheSuperSpeedOnlyOnes) {
    const auto machine = XhciRoot();
    const auto hubs = LogicalHubs(machine.snapshot);
    ASSERT_EQ(Names(hubs), std::vector<std::string>{"usb1+usb2"});
    // A logical port's number is its index here plus one. The left side of an entry is the USB 2
    // port and the right side the SuperSpeed port; an empty side means the socket lacks that half.
    const std::vector<LogicalPort> expected = {
        {HubPort{"usb1", 1}, HubPort{"usb2", 1}}, {HubPort{"usb1", 2}, HubPort{"usb2", 2}},
        {HubPort{"usb1", 3}, std::nullopt},       {HubPort{"usb1", 4}, std::nullopt},
        {std::nullopt, HubPort{"usb2", 3}},
    };
    EXPECT_EQ(hubs[0].ports, expected);
}

TEST(UsbHubPairing, PeerLinksOnOneSideAloneStillPairAndTheUsb2HalfNamesThePair) {
    SnapshotBuilder machine;
    machine.root("usb2", 2, kSuperSpeed, 2);  // listed first, still not the identity
    machine.root("usb1", 1, kHighSpeed, 2);
    // usb[0] is usb2, the first one added, and peers[1] belongs to its port 2. usb1 gets no link
    // back, so the pairing has to come from this one entry. Port 1 of usb2 stays without a twin
    // and therefore moves behind both usb1 ports, to logical port 3.
    machine.snapshot.usb[0].peers[1] = linuxbackend::UsbPortPeer{"usb1", 2};
    const auto hubs = LogicalHubs(machine.snapshot);
    ASSERT_EQ(Names(hubs), std::vector<std::string>{"usb1+usb2"});
    const std::vector<LogicalPort> expected = {
        {HubPort{"usb1", 1}, std::nullopt},
        {HubPort{"usb1", 2}, HubPort{"usb2", 2}},
        {std::nullopt, HubPort{"usb2", 1}},
    };
    EXPECT_EQ(hubs[0].ports, expected);
}

TEST(UsbHubPairing, ADeviceOnEitherHalfOfASocketAnswersOnTheSameLogicalPort) {
    // Physical ports are turned into logical ones: port 3 of usb2 has no twin and follows the four
    // ports of usb1, which makes it logical port 5.
    const struct {
        const char* hub;
        int port;
        std::uint32_t speed;
        std::size_t logicalPort;
    } cases[] = {
        {"usb2", 1, kSuperSpeed, 1}, {"usb1", 1, kHighSpeed, 1},  {"usb2", 2, kSuperSpeed, 2},
        {"usb1", 4, kHighSpeed, 4},  {"usb2", 3, kSuperSpeed, 5},
    };
    for (const auto& c : cases) {
        SnapshotBuilder machine = XhciRoot();
        // Builds the kernel's name for a device on a root hub, the bus number and then the port:
        // "usb2" loses its first three letters, and with port 3 becomes "2-3".
        const std::string name = std::string(c.hub).substr(3) + "-" + std::to_string(c.port);
        machine.device(name, c.hub, c.port, c.speed, "SN");
        const auto hubs = LogicalHubs(machine.snapshot);
        // Goes through all the ports, not just the expected one, so a device that also showed up
        // on a second logical port would fail the test.
        for (std::size_t port = 1; port <= hubs[0].ports.size(); ++port) {
            const auto* device = DeviceOnPort(machine.snapshot, hubs[0].ports[port - 1]);
            // Both sides are bools: the device must be found exactly when the port is the expected
            // one. The null check comes first because an empty port has no device to name.
            EXPECT_EQ(device != nullptr && device->name == name, port == c.logicalPort)
                << name << " on logical port " << port;
        }
    }
}

TEST(UsbHubPairing, HubsBehindHubsPairAndASuperSpeedHubWithoutPeersStandsAlone) {
    SnapshotBuilder machine = XhciRoot();
    machine.hub("1-2", "usb1", 2, kHighSpeed, 4);
    machine.hub("2-2", "usb2", 2, kSuperSpeed, 4);
    machine.pair("1-2", "2-2", 4);
    machine.device("2-2.3", "2-2", 3, kSuperSpeed, "BEHIND");
    machine.hub("2-3", "usb2", 3, kSuperSpeed, 2);  // its USB 2 half is not attached
    machine.device("2-3.2", "2-3", 2, kSuperSpeed, "ALONE");
    const auto hubs = LogicalHubs(machine.snapshot);
    ASSERT_EQ(Names(hubs), (std::vector<std::string>{"usb1+usb2", "1-2+2-2", "2-3"}));
    // The device hangs on the SuperSpeed half 2-2 but is found through the pair, whose index 2 is
    // socket 3 on both halves.
    EXPECT_EQ(DeviceOnPort(machine.snapshot, hubs[1].ports[2])->name, "2-2.3");
    EXPECT_EQ(DeviceOnPort(machine.snapshot, hubs[2].ports[1])->name, "2-3.2");
    // With no peer links, the two ports of 2-3 become logical ports 1 and 2 of its own, and do not
    // join the hub above it.
    ASSERT_EQ(hubs[2].ports.size(), 2u);
    // A USB 3 hub shows on its socket by its USB 2 half; both halves belong to it.
    EXPECT_EQ(DeviceOnPort(machine.snapshot, hubs[0].ports[1])->name, "1-2");
    // The answer points into the vector passed in, so addresses are compared here, and such a
    // pointer is good only as long as hubs is neither changed nor destroyed. A device that is no
    // hub gives null.
    EXPECT_EQ(LogicalHubOf(hubs, "2-2"), &hubs[1]);
    EXPECT_EQ(LogicalHubOf(hubs, "1-2"), &hubs[1]);
    EXPECT_EQ(LogicalHubOf(hubs, "2-2.3"), nullptr);
}

// The hub service over a machine: an xHCI root pair, a USB 3 hub on socket 2,
// a bridge at SuperSpeed on socket 1, one without descriptor on socket 3.
class LinuxHubs : public ::testing::Test {
  protected:
    // source holds what the next scan will find and view holds the latest scan taken; the tests
    // move the two separately.
    linuxtest::SnapshotMachine machine;
    // Kept as a member so that a test can alter the machine SetUp built and hand it to Use again.
    SnapshotBuilder built = XhciRoot();

    void SetUp() override {
        built.hub("1-2", "usb1", 2, kHighSpeed, 4);
        built.hub("2-2", "usb2", 2, kSuperSpeed, 4);
        built.pair("1-2", "2-2", 4);
        built.device("2-1", "usb2", 1, kSuperSpeed, "SN-2-1");
        built.device("2-2.1", "2-2", 1, kSuperSpeed, std::nullopt);
        // Must stay the last device added, since the string descriptor test reaches it through
        // usb.back(). Without its descriptor it counts as a device that failed enumeration.
        built.device("1-3", "usb1", 3, kHighSpeed, "BROKEN").descriptor.reset();
        Use(built);
    }
    // A test may have closed some of these handles itself, so this relies on closeHub accepting a
    // handle that is already closed.
    void TearDown() override {
        for (const auto handle : opened) {
            machine.hubs().closeHub(handle);
        }
    }

    // Both steps are needed: set changes what a scan would find, and rescan takes that scan so
    // that view.latest() shows it.
    void Use(const SnapshotBuilder& snapshot) {
        machine.source.set(snapshot.snapshot);
        machine.view.rescan();
    }
    std::string PathOf(const std::string& name) {
        // One snapshot serves both arguments, so the device and the scan it is looked up in belong
        // together. The name must be in that scan, because the result of findUsb is dereferenced.
        const auto snapshot = machine.view.latest();
        return HubInterfacePath(*snapshot->findUsb(name), *snapshot);
    }
    platform::HubHandle Open(const std::string& path) {
        // A value that neither outcome produces, which proves that openHub writes the error on
        // success as well as on failure.
        platform::ErrorCode error = 12345;
        const auto handle = machine.hubs().openHub(path.c_str(), &error);
        EXPECT_EQ(error,
                  handle == kInvalidHub ? platform::kErrorFileNotFound : platform::kErrorNone);
        if (handle != kInvalidHub) {
            opened.push_back(handle);
        }
        return handle;
    }
    // The info is returned after a refused call too, so that a caller can check what such a call
    // leaves in it.
    platform::UsbConnectionInfo Connection(platform::HubHandle hub, std::uint32_t port,
                                           platform::CallOutcome expected = {true, 0}) {
        platform::UsbConnectionInfo info;
        const auto outcome = machine.hubs().connection(hub, port, info);
        EXPECT_EQ(outcome.ok, expected.ok) << "port " << port;
        EXPECT_EQ(outcome.error, expected.error) << "port " << port;
        return info;
    }
    std::string String(platform::HubHandle hub, std::uint32_t port, std::uint8_t index,
                       std::uint16_t wLength = 255, std::uint16_t language = 0x0409,
                       platform::ErrorCode expected = platform::kErrorNone) {
        // Filled beforehand so that the tests for failing requests, which expect an empty reply,
        // show that old text is cleared.
        std::string reply = "left over";
        const auto outcome =
            machine.hubs().stringDescriptor(hub, port, index, language, wLength, reply);
        EXPECT_EQ(outcome.ok, expected == platform::kErrorNone) << "string " << int(index);
        EXPECT_EQ(outcome.error, expected) << "string " << int(index);
        return reply;
    }

    std::vector<platform::HubHandle> opened;
};

// Descriptors contain zero bytes, at which a string built from a plain literal would end;
// appending byte by byte keeps them.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (const int b : bytes) {
        text += static_cast<char>(b);
    }
    return text;
}

TEST_F(LinuxHubs, OpensByEitherPathFormOnlyHubsOfTheLatestScan) {
    const std::string root = PathOf("usb1");
    EXPECT_NE(Open(root), kInvalidHub);
    EXPECT_NE(Open("\\\\.\\" + root.substr(4)), kInvalidHub);
    const std::string unknown[] = {
        "",
        "\\\\?\\usb#root_hub30#lnx&usb9&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}",
        PathOf("2-2"),  // the SuperSpeed half has no path of its own
        "/dev/bus/usb/001/001",
    };
    for (const auto& path : unknown) {
        EXPECT_EQ(Open(path), kInvalidHub) << path;
    }
    platform::ErrorCode error = 0;
    EXPECT_EQ(machine.hubs().openHub(nullptr, &error), kInvalidHub);
    EXPECT_EQ(error, platform::kErrorFileNotFound);
}

TEST_F(LinuxHubs, PortsAreLogicalAndEachReportsWhatIsOnIt) {
    const auto hub = Open(PathOf("usb1"));
    std::uint8_t ports = 0;
    ASSERT_TRUE(machine.hubs().portCount(hub, ports).ok);
    // Five is what remains of the 4 + 3 physical ports of both halves once the two shared sockets
    // are counted once each.
    EXPECT_EQ(ports, 5);

    // The bridge is attached to port 1 of usb2, yet it is asked for through the hub opened under
    // the name of usb1.
    const auto bridge = Connection(hub, 1);
    EXPECT_EQ(bridge.connectionStatus, 1u);
    EXPECT_FALSE(bridge.deviceIsHub);
    EXPECT_EQ(bridge.speed, platform::UsbSpeed::Super);
    EXPECT_EQ(bridge.deviceDescriptor, *machine.view.latest()->findUsb("2-1")->descriptor);

    const auto usb3Hub = Connection(hub, 2);
    EXPECT_EQ(usb3Hub.connectionStatus, 1u);
    EXPECT_TRUE(usb3Hub.deviceIsHub);
    EXPECT_EQ(usb3Hub.speed, platform::UsbSpeed::High);  // shown by its USB 2 half

    const auto broken = Connection(hub, 3);
    EXPECT_EQ(broken.connectionStatus, 2u);  // failed enumeration
    EXPECT_EQ(broken.deviceDescriptor, (std::array<std::uint8_t, 18>{}));
    EXPECT_EQ(Connection(hub, 4).connectionStatus, 0u);
    EXPECT_EQ(Connection(hub, 5).connectionStatus, 0u);

    // Ports run from 1 to 5, so 0 and 6 are the nearest values outside. The largest value catches
    // arithmetic that wraps: adding one to it gives 0.
    for (const std::uint32_t bad : {0u, 6u, 0xFFFFFFFFu}) {
        const auto info = Connection(hub, bad, {false, platform::kErrorInvalidParameter});
        EXPECT_EQ(info.connectionStatus, 0u);
        EXPECT_EQ(info.speed, platform::UsbSpeed::Low);
    }
}

TEST_F(LinuxHubs, AHubOnAPortIsNamedSoThatItOpensAndDevicesHaveTheirDriverKeys) {
    const auto root = Open(PathOf("usb1"));
    const auto name = machine.hubs().connectionName(root, 2);
    ASSERT_TRUE(name.has_value());
    // The name comes in UTF-16 and is narrowed unit by unit, which works because these names are
    // plain ASCII. It lacks the four-character prefix, so one is put in front before it is opened.
    const std::string text(name->begin(), name->end());
    EXPECT_EQ(text, PathOf("1-2").substr(4));
    const auto below = Open("\\\\.\\" + text);
    ASSERT_NE(below, kInvalidHub);
    EXPECT_EQ(Connection(below, 1).connectionStatus, 1u);  // 2-2.1 on the SuperSpeed half

    // Two kinds of "no name" are kept apart: an empty text for a port whose device is no hub, and
    // nullopt for an empty port or one out of range.
    EXPECT_EQ(machine.hubs().connectionName(root, 1), std::u16string());  // no hub: no name
    EXPECT_EQ(machine.hubs().connectionName(root, 4), std::nullopt);
    EXPECT_EQ(machine.hubs().connectionName(root, 9), std::nullopt);

    // The key is built from the name of the attached device, not from the port: port 1 gives 2-1
    // on the root and 2-2.1 on the hub below.
    EXPECT_EQ(machine.hubs().driverKeyName(root, 1),
              u"{36fc9e60-c465-11cf-8056-444553540000}\\LNX&2-1&0");
    EXPECT_EQ(machine.hubs().driverKeyName(below, 1),
              u"{36fc9e60-c465-11cf-8056-444553540000}\\LNX&2-2.1&0");
    EXPECT_EQ(machine.hubs().driverKeyName(root, 4), std::nullopt);
    EXPECT_EQ(machine.hubs().driverKeyName(root, 0), std::nullopt);
}

TEST_F(LinuxHubs, StringDescriptorsCarryTheKernelsTexts) {
    auto& device = built.snapshot.usb.back();  // 1-3, given a descriptor again
    device.descriptor = built.snapshot.findUsb("2-1")->descriptor;
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and "\x9fe" would be read as one number.
    device.manufacturer =
        "Gr\xc3\xb6\xc3\x9f"
        "e \xf0\x9f\x98\x80";  // "Größe 😀"
    device.product.reset();
    // 130 units are more than a descriptor can hold. Its length byte ends at 255, which leaves
    // room for 126 whole units after the two header bytes: 2 + 2 * 126 = 254.
    device.serial = std::string(130, 'S');
    Use(built);
    const auto hub = Open(PathOf("usb1"));

    // Index 0 is the list of languages: length 4, type 3, then 0x0409 with its low byte first.
    EXPECT_EQ(String(hub, 1, 0), Bytes({4, 3, 0x09, 0x04}));
    // The length is 2 + 2 * 8 = 18: six letters and the space-separated emoji make eight units,
    // since the emoji takes the two surrogates D83D and DE00, each stored low byte first.
    EXPECT_EQ(String(hub, 3, 1), Bytes({18, 3, 'G', 0, 'r', 0, 0xF6, 0, 0xDF, 0, 'e', 0, ' ', 0,
                                        0x3D, 0xD8, 0x00, 0xDE}));
    const std::string serial = String(hub, 3, 3);
    EXPECT_EQ(serial.size(), 254u);  // 126 units: what one descriptor holds
    EXPECT_EQ(static_cast<unsigned char>(serial[0]), 254);
    // Cut to the request; the length byte still says what the device has.
    EXPECT_EQ(String(hub, 3, 1, 4), Bytes({18, 3, 'G', 0}));
    EXPECT_EQ(String(hub, 1, 2, 255),
              Bytes({28,  3, 'Q', 0, 'Z', 0, '6', 0, '0', 0, '4', 0, '1', 0,
                     ' ', 0, 'B', 0, 'r', 0, 'i', 0, 'd', 0, 'g', 0, 'e', 0}));

    // The errors tell the causes apart: a device without the wanted string is a general failure,
    // an empty port is not connected, and a port beyond the last is an invalid parameter.
    EXPECT_EQ(String(hub, 3, 2, 255, 0x0409, platform::kErrorGenFailure), "");  // no product text
    EXPECT_EQ(String(hub, 1, 4, 255, 0x0409, platform::kErrorGenFailure), "");  // no such index
    EXPECT_EQ(String(hub, 1, 3, 255, 0x0407, platform::kErrorGenFailure), "");  // not its language
    EXPECT_EQ(String(hub, 4, 0, 255, 0x0409, platform::kErrorDeviceNotConnected), "");
    EXPECT_EQ(String(hub, 6, 0, 255, 0x0409, platform::kErrorInvalidParameter), "");
}

TEST(UsbStringDescriptor, ALongTextIsNeverCutInsideASurrogatePair) {
    // With the emoji the text has 127 units, one more than fits. A cut at 126 would keep the first
    // surrogate alone, so the text ends at 125 units and the descriptor at 252 bytes.
    std::u16string text(125, u'a');
    text += u"\U0001F600";  // units 126 and 127
    const std::string descriptor = linuxbackend::StringDescriptorOf(text);
    EXPECT_EQ(descriptor.size(), 2u + 2 * 125);
    EXPECT_EQ(static_cast<unsigned char>(descriptor[0]), 2 + 2 * 125);
}

TEST_F(LinuxHubs, AHandleKeepsItsScanAndClosedOrUnknownHandlesFailCleanly) {
    const auto before = Open(PathOf("usb1"));
    // The same root hubs with nothing plugged in, so the old and the new scan differ in what port
    // 1 reports.
    SnapshotBuilder emptied = XhciRoot();
    machine.source.set(emptied.snapshot);                   // unplugged; no listing since
    EXPECT_EQ(Connection(before, 1).connectionStatus, 1u);  // what the walk's scan saw
    const auto after = Open(PathOf("usb1"));                // opening looks again
    EXPECT_EQ(Connection(after, 1).connectionStatus, 0u);

    machine.hubs().closeHub(before);
    machine.hubs().closeHub(before);  // twice: harmless
    // Three ways to be invalid: a handle already closed, the value a failed open returns, and a
    // number this test was never given.
    for (const auto handle : {before, kInvalidHub, platform::HubHandle{77}}) {
        // Starts at 9 to show that a failed portCount sets the count to 0 and does not leave it as
        // it was.
        std::uint8_t ports = 9;
        EXPECT_EQ(machine.hubs().portCount(handle, ports).error, platform::kErrorInvalidHandle);
        EXPECT_EQ(ports, 0);
        Connection(handle, 1, {false, platform::kErrorInvalidHandle});
        EXPECT_EQ(machine.hubs().connectionName(handle, 1), std::nullopt);
        EXPECT_EQ(machine.hubs().driverKeyName(handle, 1), std::nullopt);
        String(handle, 1, 0, 255, 0x0409, platform::kErrorInvalidHandle);
    }
}

TEST_F(LinuxHubs, AHubWhosePortCountSysfsDoesNotShowCannotBeWalked) {
    // usb[0] and usb[1] are the two root halves in the order they were added. The links are
    // cleared on both, because a link on either side is enough to pair them. The hub can still be
    // opened; asking for its port count is what fails.
    built.snapshot.usb[0].portCount = 0;
    built.snapshot.usb[0].peers.clear();
    built.snapshot.usb[1].peers.clear();
    Use(built);
    const auto hub = Open(PathOf("usb1"));
    std::uint8_t ports = 9;
    EXPECT_EQ(machine.hubs().portCount(hub, ports).error, platform::kErrorGenFailure);
    EXPECT_EQ(ports, 0);
}

// Walks from several threads while the machine is rescanned: each walk
// answers from its own handle's scan.
TEST_F(LinuxHubs, WalksFromManyThreadsWhileTheMachineIsRescanned) {
    constexpr int kThreads = 4;
    // The extra place is for the main thread, so that its rescans start together with the walks
    // and overlap them.
    std::latch start(kThreads + 1);
    std::vector<std::thread> threads;
    const std::string path = PathOf("usb1");
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < 50; ++round) {
                // Calls the service directly and not through Open, which appends to the shared
                // list of opened handles without a lock. It also shows that the error pointer may
                // be null.
                const auto hub = machine.hubs().openHub(path.c_str(), nullptr);
                std::uint8_t ports = 0;
                EXPECT_TRUE(machine.hubs().portCount(hub, ports).ok);
                platform::UsbConnectionInfo info;
                EXPECT_TRUE(machine.hubs().connection(hub, 1, info).ok);
                machine.hubs().closeHub(hub);
            }
        });
    }
    start.arrive_and_wait();
    for (int round = 0; round < 50; ++round) {
        machine.view.rescan();
    }
    // The threads use the latch, the path and the fixture by reference, so they must end before
    // those go. Destroying a thread that was not joined would also end the whole program.
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace
