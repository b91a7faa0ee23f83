// The simulated hubs answer the way a system's hub driver does: hubs open by
// interface path or connection name, replies are cut to what was asked for,
// strings come only in the device's languages, and the world file's hub and
// bridge faults show.
#include "platform/sim/sim_usb_hubs.h"

#include <gtest/gtest.h>

#include "platform/sim/usb_descriptors.h"
#include "sim_world_fixture.h"

namespace {

using platform::HubHandle;

// The root hub has h1 on port 1, nokey on port 2, the hub that fails to open on port 3 and a
// failed enumeration on port 4. Bridge b sits one level down, on port 2 of h1.
constexpr char kWorld[] = R"([root r1]
Ports=4
PortStatus=4:2
[hub h1]
Attach=r1:1
Ports=2
[hub broken]
Attach=r1:3
OpenFails=1
[bridge b]
Attach=h1:2
Serial=S1
Languages=0407 0409
FailStrings=2
[bridge nokey]
Attach=r1:2
UsbDriverKey=none
)";

class SimUsbHubsTest : public sim_test::SimWorldTest {
  protected:
    // Starts the world above in place of the base fixture's.
    void SetUp() override {
        auto parsed = sim::ParseWorld(kWorld, "hubs.ini");
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        Start(std::move(*parsed.spec));
    }
    platform::UsbHubs& hubs() { return platform::current().usbHubs(); }
    HubHandle open(const std::string& path, platform::ErrorCode* error = nullptr) {
        return hubs().openHub(path.c_str(), error);
    }
    // Relies on r1 being the first hub in the world's list.
    HubHandle openRoot() { return open(world().hubs()[0].interfacePath); }
    // The hub on a port of the root hub, opened the way the station does.
    HubHandle openBelow(HubHandle root, std::uint32_t port, platform::ErrorCode* error) {
        // The name is narrowed character by character, which holds for ASCII names.
        const auto name = hubs().connectionName(root, port).value_or(u"");
        return open("\\\\.\\" + std::string(name.begin(), name.end()), error);
    }
    platform::CallOutcome string(HubHandle hub, std::uint8_t index, std::uint16_t language,
                                 std::uint16_t length, std::string& reply) {
        // Asks port 2 every time, so the hub passed in must be h1, where bridge b is.
        return hubs().stringDescriptor(hub, 2, index, language, length, reply);
    }
};

TEST_F(SimUsbHubsTest, HubsOpenByPathOrConnectionNameAndReportTheirPorts) {
    platform::ErrorCode error = 0;
    const HubHandle root = openRoot();
    ASSERT_NE(root, platform::kInvalidHub);
    const HubHandle h1 = openBelow(root, 1, &error);
    ASSERT_NE(h1, platform::kInvalidHub) << error;
    std::uint8_t ports = 0;
    EXPECT_TRUE(hubs().portCount(h1, ports).ok);
    EXPECT_EQ(ports, 2);
    // The broken hub still has a connection name, but opening it is denied. An unknown path gives
    // a different error, so the two causes can be told apart.
    EXPECT_EQ(openBelow(root, 3, &error), platform::kInvalidHub);
    EXPECT_EQ(error, platform::kErrorAccessDenied);
    EXPECT_EQ(open("\\\\?\\usb#no_such_hub", &error), platform::kInvalidHub);
    EXPECT_EQ(error, platform::kErrorFileNotFound);
    hubs().closeHub(h1);
    hubs().closeHub(root);
    // Reaches zero after two closes, so the two failed opens left no handle behind.
    EXPECT_EQ(dynamic_cast<sim::SimUsbHubs&>(hubs()).openHandleCount(), 0u);
}

TEST_F(SimUsbHubsTest, PortsReportWhatIsOnThem) {
    const HubHandle root = openRoot();
    platform::UsbConnectionInfo info;
    ASSERT_TRUE(hubs().connection(root, 1, info).ok);
    EXPECT_EQ(info.connectionStatus, 1u);
    EXPECT_TRUE(info.deviceIsHub);
    ASSERT_TRUE(hubs().connection(root, 4, info).ok);
    EXPECT_EQ(info.connectionStatus, 2u) << "failed enumeration";
    ASSERT_TRUE(hubs().connection(root, 2, info).ok);
    EXPECT_EQ(info.connectionStatus, 1u);
    EXPECT_FALSE(info.deviceIsHub);
    EXPECT_EQ(hubs().driverKeyName(root, 2), std::nullopt) << "UsbDriverKey=none";
    // Port 5 is past the root hub's four. The status must be reset on failure, because info still
    // holds the answer for port 2.
    EXPECT_FALSE(hubs().connection(root, 5, info).ok);
    EXPECT_EQ(info.connectionStatus, 0u);
    hubs().closeHub(root);
}

TEST_F(SimUsbHubsTest, ABridgeAnswersItsDescriptorsCutToTheRequest) {
    const HubHandle root = openRoot();
    platform::ErrorCode error = 0;
    const HubHandle h1 = openBelow(root, 1, &error);
    platform::UsbConnectionInfo info;
    ASSERT_TRUE(hubs().connection(h1, 2, info).ok);
    EXPECT_EQ(info.speed, platform::UsbSpeed::Super);
    // 18 is the length of a USB device descriptor; byte 16 is the index of its serial number
    // string.
    EXPECT_EQ(info.deviceDescriptor[0], 18);
    EXPECT_EQ(info.deviceDescriptor[16], sim::kSerialString);
    std::string reply;
    ASSERT_TRUE(string(h1, 0, 0, 4, reply).ok);
    // String 0 lists the languages. Its length byte says 6 (a header of 2 and two codes of 2 bytes
    // each) though 4 bytes are delivered, so a caller can see that more exists. 0x0407 comes low
    // byte first.
    EXPECT_EQ(reply, std::string("\x06\x03\x07\x04", 4)) << "cut to wLength";
    ASSERT_TRUE(string(h1, 3, 0x0407, 255, reply).ok);
    // "S1" in UTF-16 with the low byte first. The length is given because of the zeros inside, and
    // \000 is written with three digits so that the 1 after it stays a character.
    EXPECT_EQ(reply, std::string("\x06\x03S\0001\0", 6));
    EXPECT_FALSE(string(h1, 3, 0x0411, 255, reply).ok) << "a language the device lacks";
    // The bridge does have language 0409, so this failure comes from the fault key.
    EXPECT_FALSE(string(h1, 2, 0x0409, 255, reply).ok) << "FailStrings=2";
    EXPECT_FALSE(string(h1, 7, 0x0409, 255, reply).ok) << "no such string";
    world().bridge("b").vanish();
    // The hub is still there and answers; its port is now empty.
    ASSERT_TRUE(hubs().connection(h1, 2, info).ok);
    EXPECT_EQ(info.connectionStatus, 0u);
    hubs().closeHub(h1);
    hubs().closeHub(root);
}

TEST(SimUsbDescriptors, ALongTextIsCutToOneDescriptor) {
    // The length field is one byte, so the largest even size is 254: a header of 2 and 126
    // characters of 2 bytes. The full text would need 402.
    EXPECT_EQ(sim::StringDescriptor(std::u16string(200, u'x')).size(), 254u);
}

TEST(SimUsbWorldKeys, MistakesAreNamed) {
    // A port past the hub's last, a status on an occupied port, a language code of five digits, a
    // string index that does not fit in a byte, and an unknown word for the driver key.
    const std::pair<const char*, const char*> cases[] = {
        {"[root r1]\nPorts=2\nPortStatus=3:2\n", "PortStatus"},
        {"[root r1]\nPorts=2\nPortStatus=1:2\n[bridge b]\nAttach=r1:1\n", "has a device attached"},
        {"[root r1]\n[bridge b]\nAttach=r1:1\nLanguages=12345\n", "Languages"},
        {"[root r1]\n[bridge b]\nAttach=r1:1\nFailStrings=300\n", "FailStrings"},
        {"[root r1]\n[bridge b]\nAttach=r1:1\nUsbDriverKey=lost\n", "UsbDriverKey"},
    };
    for (const auto& [text, mention] : cases) {
        const auto parsed = sim::ParseWorld(text, "bad.ini");
        EXPECT_FALSE(parsed.ok()) << text;
        // The message must mention the cause, so a world refused for another reason does not pass.
        EXPECT_NE(parsed.error.find(mention), std::string::npos) << parsed.error;
    }
}

}  // namespace
