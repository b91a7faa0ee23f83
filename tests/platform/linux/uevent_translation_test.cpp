// Which kernel device events become station events, and of which kind.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/uevent_translation.h"

namespace {

using linuxbackend::TranslateUevent;
using linuxbackend::Uevent;
using platform::DeviceChange;
using platform::InterfaceClass;

constexpr auto kArrival = DeviceChange::Arrival;
constexpr auto kRemoval = DeviceChange::Removal;

// cls is empty for an event about the USB device itself, which has no interface class. An event
// that yields nothing is told by an empty optional around the whole struct instead.
struct Expected {
    DeviceChange change;
    std::optional<InterfaceClass> cls;
};

TEST(UeventTranslation, MapsEachKindOfEvent) {
    // The Uevent initialisers are positional and end in two bools, so swapping those fields would
    // still compile and quietly change what the rows mean.
    struct Case {
        const char* what;
        Uevent event;
        std::optional<Expected> expected;
    };
    // The refused rows stay close to an accepted one. For example, "add" of disk sdb is an
    // arrival, but the same disk with "change" or with an empty action gives nothing, and so does
    // its partition.
    const Case cases[] = {
        {"USB disk plugged in",
         {"add", "block", "disk", "sdb", "", true, false},
         Expected{kArrival, InterfaceClass::Disk}},
        {"USB disk gone",
         {"remove", "block", "disk", "sdb", "", true, false},
         Expected{kRemoval, InterfaceClass::Disk}},
        {"USB optical drive plugged in",
         {"add", "block", "disk", "sr0", "", true, true},
         Expected{kArrival, InterfaceClass::Cdrom}},
        {"USB optical drive gone",
         {"remove", "block", "disk", "sr1", "", true, true},
         Expected{kRemoval, InterfaceClass::Cdrom}},
        {"USB device plugged in",
         {"add", "usb", "usb_device", "1-3", "", false, false},
         Expected{kArrival, std::nullopt}},
        {"USB device gone",
         {"remove", "usb", "usb_device", "1-3.2", "", false, false},
         Expected{kRemoval, std::nullopt}},
        {"partition of a USB disk",
         {"add", "block", "partition", "sdb1", "", true, false},
         std::nullopt},
        {"disk not on USB", {"add", "block", "disk", "nvme0n1", "", false, false}, std::nullopt},
        {"medium change of a USB disk",
         {"change", "block", "disk", "sdb", "", true, false},
         std::nullopt},
        {"driver bound to a USB device",
         {"bind", "usb", "usb_device", "1-3", "", false, false},
         std::nullopt},
        {"USB interface",
         {"add", "usb", "usb_interface", "1-3:1.0", "", false, false},
         std::nullopt},
        {"SCSI device below USB",
         {"add", "scsi", "scsi_device", "6:0:0:0", "", true, false},
         std::nullopt},
        {"no action", {"", "block", "disk", "sdb", "", true, false}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto event = TranslateUevent(c.event);
        // An ASSERT ends the test on a mismatch, so the block below reads c.expected only when
        // both sides hold a value.
        ASSERT_EQ(event.has_value(), c.expected.has_value());
        if (event) {
            EXPECT_EQ(event->change, c.expected->change);
            EXPECT_EQ(event->interfaceClass, c.expected->cls);
            // The translated event carries no path, not even for a row with a device name such as
            // "1-3".
            EXPECT_EQ(event->path, "");
        }
    }
}

TEST(UeventTranslation, TellsUsbDevicesByTheirPath) {
    struct Case {
        const char* devpath;
        bool belowUsb;
    };
    // A match needs a path component that is "usb" plus digits, and something below it.
    // "/usb2/2-1" passes and "/usb2" does not; in "my-usb3" the "usb" does not begin the
    // component.
    const Case cases[] = {
        {"/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb",
         true},
        {"/devices/pci0000:00/0000:00:14.0/usb2/2-1", true},
        {"/devices/pci0000:00/0000:00:14.0/usb12/12-1.4", true},
        {"/devices/pci0000:00/0000:00:14.0/usb2", false},  // the root hub itself
        {"/devices/virtual/block/loop3", false},
        {"/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", false},
        {"/devices/platform/usbip/usbx/sdc", false},  // "usb" without a bus number
        {"/devices/platform/my-usb3/sdc", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linuxbackend::DevpathBelowUsb(c.devpath), c.belowUsb) << c.devpath;
    }
}

TEST(UeventTranslation, TellsOpticalDrivesByTheirName) {
    for (const char* name : {"sr0", "sr15"}) {
        EXPECT_TRUE(linuxbackend::IsOpticalDriveName(name)) << name;
    }
    // The name must be "sr" followed by digits up to its end: "sr" has none, and "sr0p1" goes on
    // after them.
    for (const char* name : {"sr", "sda", "srx0", "scd0", "sr0p1"}) {
        EXPECT_FALSE(linuxbackend::IsOpticalDriveName(name)) << name;
    }
}

}  // namespace
