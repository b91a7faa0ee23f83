// The system, clock and not-yet-enumerating services of the Linux backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/linux/child_process.h"
#include "platform/linux/linux_platform.h"

namespace {

// Missing numbers are filled with zeros and those past the fourth are dropped. A suffix ends the
// reading: in "3.1-rc2" the 2 after "rc" does not become the third number.
TEST(FourPartVersion, PadsOrCutsToFourNumbers) {
    EXPECT_EQ(linuxbackend::FourPartVersion("0.1.0"), "0.1.0.0");
    EXPECT_EQ(linuxbackend::FourPartVersion("2"), "2.0.0.0");
    EXPECT_EQ(linuxbackend::FourPartVersion("1.2.3.4.5"), "1.2.3.4");
    EXPECT_EQ(linuxbackend::FourPartVersion("3.1-rc2"), "3.1.0.0");
    EXPECT_EQ(linuxbackend::FourPartVersion(""), "0.0.0.0");
}

TEST(OsVersionFromRelease, ReadsTheLeadingNumbersAndIsNoWindows) {
    // The build is the third dotted number, here 0; the 18 after the hyphen is not taken for it.
    const auto version = linuxbackend::OsVersionFromRelease("6.1.0-18-amd64");
    EXPECT_EQ(version.major, 6u);
    EXPECT_EQ(version.minor, 1u);
    EXPECT_EQ(version.build, 0u);
    EXPECT_FALSE(version.isWindowsFamily);
    const auto shortRelease = linuxbackend::OsVersionFromRelease("5.15");
    EXPECT_EQ(shortRelease.minor, 15u);
    EXPECT_EQ(shortRelease.build, 0u);
}

// GoogleTest builds a new fixture for each test, so no test sees a platform that another one has
// used.
class LinuxServices : public ::testing::Test {
  protected:
    linuxbackend::LinuxPlatform machine;
};

TEST_F(LinuxServices, SystemAnswersForThisProgram) {
    auto& system = machine.system();
    EXPECT_FALSE(system.osVersion().isWindowsFamily);
    // regex_match must cover the whole string, so a three-part version or a trailing suffix fails
    // here.
    EXPECT_TRUE(std::regex_match(system.fileVersion(), std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
        << system.fileVersion();
    EXPECT_TRUE(std::filesystem::is_directory(system.programFolder()));
    EXPECT_TRUE(system.resource("FW", "LOADER").empty());
    EXPECT_FALSE(system.closeSystemDialog("Windows"));
    // Nothing is checked but that both calls return. The second one puts the thread back to
    // Normal, as later tests may run on it.
    system.setCurrentThreadPriority(platform::ThreadPriority::TimeCritical);
    system.setCurrentThreadPriority(platform::ThreadPriority::Normal);
}

TEST_F(LinuxServices, ClockCountsNanosecondsAndSleepsAtLeastTheTimeAsked) {
    auto& clock = machine.clock();
    EXPECT_EQ(clock.performanceFrequency(), 1'000'000'000u);
    const auto before = clock.nowMs();
    clock.sleepMs(20);
    // Only the lower bound is checked, since a busy machine may wake the thread late. Whole
    // milliseconds do not break it: from 5.9 to 25.9 reads as 5 and 25, still 20 apart.
    EXPECT_GE(clock.nowMs() - before, 20u);
    const auto local = clock.localTime();
    // The year is the full one and months start at 1; raw tm fields would fail, with years counted
    // from 1900 and January as 0.
    EXPECT_GE(local.year, 2024);
    EXPECT_GE(local.month, 1);
    EXPECT_LE(local.month, 12);
    EXPECT_LT(local.millisecond, 1000);
}

// Until enumeration comes, the machine looks like one without bridges: empty
// lists (not failures), no letters, no hubs, no formatter.
TEST_F(LinuxServices, EnumerationServicesShowAMachineWithoutBridges) {
    auto& tree = machine.deviceTree();
    for (auto cls : {platform::InterfaceClass::Disk, platform::InterfaceClass::Cdrom,
                     platform::InterfaceClass::UsbHub}) {
        const auto interfaces = tree.listInterfaces(cls);
        // An assertion that stops the test, because the next line dereferences the result.
        ASSERT_TRUE(interfaces.has_value());
        EXPECT_TRUE(interfaces->empty());
    }
    const auto devices = tree.listDevices(platform::SetupClass::DiskDrive);
    ASSERT_TRUE(devices.has_value());
    EXPECT_TRUE(devices->empty());
    EXPECT_FALSE(tree.removeSubtree(0).ok);

    auto& volumes = machine.volumes();
    EXPECT_EQ(volumes.driveMask(), 0u);
    EXPECT_EQ(volumes.driveType('E'), platform::DriveType::NoRootDir);
    EXPECT_EQ(volumes.systemDirectory(), "");
    EXPECT_FALSE(volumes.hostPath("E:\\dir\\file"));

    platform::ErrorCode error = platform::kErrorNone;
    // The error starts as kErrorNone, so the code checked below must have been set by openHub.
    EXPECT_EQ(machine.usbHubs().openHub("\\\\.\\HCD0", &error), platform::kInvalidHub);
    EXPECT_EQ(error, platform::kErrorFileNotFound);
    // The formatter is there exactly when one of its tools is.
    const bool toolThere = linuxbackend::FindSystemTool("mkntfs").has_value() ||
                           linuxbackend::FindSystemTool("mkfs.exfat").has_value();
    // Either tool is enough, and comparing with the lookup lets the test pass on machines with or
    // without them.
    EXPECT_EQ(machine.systemFormatter().available(), toolThere);
}

}  // namespace
