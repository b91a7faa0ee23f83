// Tying a port to its bridge disk by the USB device's instance ID.
#include "station/port_bridge_device.h"

#include <gtest/gtest.h>

#include "bridge/device_enumeration.h"
#include "records/fixed_text.h"

namespace {

// Two disks: one tied to its USB device, one the instance listing missed
// (no USB device ID), as happens when a device leaves during the scan.
int TwoDisksOneUntied() {
    return bridge::BridgeDevices.Rewrite([](records::BridgeDeviceTable& table) {
        table.fill(records::BridgeDeviceRecord{});
        records::CopyText(table[0].interfaceDetail.devicePath, "\\\\?\\usbstor#disk&tied#1&0#{g}");
        records::CopyText(table[0].usbDeviceId, "usb\\vid_1f3c&pid_6a21\\aaaa");
        records::CopyText(table[1].interfaceDetail.devicePath,
                          "\\\\?\\usbstor#disk&untied#2&0#{g}");
        return 2;
    });
}

TEST(FindPortBridgeDevice, FindsTheDiskOfThePortsDeviceWhateverTheCase) {
    const int count = TwoDisksOneUntied();
    records::PortRecord port;
    records::CopyText(port.deviceInstanceId, "USB\\VID_1F3C&PID_6A21\\AAAA");
    const auto found = station::FindPortBridgeDevice(port, count);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(found->path()), "\\\\?\\usbstor#disk&tied#1&0#{g}");
}

TEST(FindPortBridgeDevice, APortWithoutAnInstanceIdTiesToNoDisk) {
    const int count = TwoDisksOneUntied();
    records::PortRecord port;  // its device gave no ID
    EXPECT_FALSE(station::FindPortBridgeDevice(port, count));
}

}  // namespace
