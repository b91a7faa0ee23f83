// Opening nodes, disk geometry, raw sector access and the volume lock.
#include <fcntl.h>
#include <linux/fs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "device_io_fixture.h"
#include "fake_sysfs.h"

namespace {

using platform::DeviceAccess;
using platform::kInvalidDevice;

using linuxtest::DeviceIoOnFakeKernel;

// One successful open is followed through the fake kernel: path, access mode and close. The error
// starts as a failure code, so kErrorNone afterwards shows that a successful open writes the
// out-parameter too.
TEST_F(DeviceIoOnFakeKernel, OpensDevNodesUnderItsDevRootWithTheAccessAsked) {
    platform::ErrorCode error = platform::kErrorGenFailure;
    const auto handle = io.open("/dev/sdb", DeviceAccess::ReadWrite, &error);
    EXPECT_NE(handle, kInvalidDevice);
    EXPECT_EQ(error, platform::kErrorNone);
    // Query-only access still needs a descriptor, and the check on opens[1] expects it to be
    // opened read-only, so a query asks for no write permission on the node.
    io.open("/dev/sg2", DeviceAccess::QueryOnly, &error);
    io.open("/dev/disk/by-id/usb-QZ_6041-0:0", DeviceAccess::Read, &error);

    ASSERT_EQ(kernel.opens.size(), 3u);
    EXPECT_EQ(kernel.opens[0].path, "/fake/dev/sdb");
    EXPECT_EQ(kernel.opens[0].flags & O_ACCMODE, O_RDWR);
    EXPECT_EQ(kernel.opens[1].path, "/fake/dev/sg2");
    EXPECT_EQ(kernel.opens[1].flags & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(kernel.opens[2].path, "/fake/dev/disk/by-id/usb-QZ_6041-0:0");
    // On Linux a non-blocking open lets a removable drive's node open with no medium in it.
    // O_CREAT must stay off, or opening a missing node could leave an ordinary file in its place.
    for (const auto& open : kernel.opens) {
        EXPECT_TRUE(open.flags & O_NONBLOCK) << open.path;
        EXPECT_FALSE(open.flags & O_CREAT) << open.path;
    }
    io.close(handle);
    // The handle is the descriptor number itself, so closing it must pass that same number to the
    // kernel, once.
    EXPECT_EQ(kernel.closes, std::vector<int>{static_cast<int>(handle)});
}

// The refusal comes before any system call, which the empty kernel.opens at the end proves. Paths
// with ".." are refused although they begin with /dev/, since prefixing the dev root to them would
// let them climb out of it.
TEST_F(DeviceIoOnFakeKernel, RefusesPathsThatNameNoDevNode) {
    const char* refused[] = {
        "\\\\?\\usbstor#disk&ven_qz&prod_6041&rev_0100#0123456789&0#"
        "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
        "\\\\.\\E:",
        "/dev/",
        "/dev/../etc/shadow",
        "/dev/disk/../../etc/shadow",
        "/devices/sdb",
        "sdb",
        "",
    };
    for (const char* path : refused) {
        platform::ErrorCode error = platform::kErrorNone;
        EXPECT_EQ(io.open(path, DeviceAccess::ReadWrite, &error), kInvalidDevice) << path;
        EXPECT_EQ(error, platform::kErrorFileNotFound) << path;
    }
    // A null path takes the same way out as an unknown name: an invalid handle and file-not-found.
    platform::ErrorCode error = platform::kErrorNone;
    EXPECT_EQ(io.open(nullptr, DeviceAccess::ReadWrite, &error), kInvalidDevice);
    EXPECT_EQ(error, platform::kErrorFileNotFound);
    EXPECT_TRUE(kernel.opens.empty());
}

TEST_F(DeviceIoOnFakeKernel, MapsTheErrnoOfAFailedOpen) {
    struct Case {
        int errnoValue;
        platform::ErrorCode error;
    };
    // Several errnos share one code: EACCES, EPERM and EROFS all become access denied, for
    // instance. ELOOP comes out as the general failure.
    const Case cases[] = {
        {ENOENT, platform::kErrorFileNotFound},      {ENOTDIR, platform::kErrorFileNotFound},
        {EACCES, platform::kErrorAccessDenied},      {EPERM, platform::kErrorAccessDenied},
        {EROFS, platform::kErrorAccessDenied},       {EBUSY, platform::kErrorBusy},
        {ENXIO, platform::kErrorDeviceNotConnected}, {ENODEV, platform::kErrorDeviceNotConnected},
        {ENOMEDIUM, platform::kErrorNotReady},       {ENOMEM, platform::kErrorNotEnoughMemory},
        {ELOOP, platform::kErrorGenFailure},
    };
    for (const auto& c : cases) {
        kernel.openErrno = c.errnoValue;
        platform::ErrorCode error = platform::kErrorNone;
        EXPECT_EQ(io.open("/dev/sdb", DeviceAccess::ReadWrite, &error), kInvalidDevice);
        EXPECT_EQ(error, c.error) << std::strerror(c.errnoValue);
    }
}

TEST_F(DeviceIoOnFakeKernel, TakesAnotherPathMapperWhenGivenOne) {
    // The mapper alone decides what a path means. Its result is opened as it stands, with no dev
    // root put before it, and nullopt refuses the path: /dev/sdb, good under the fixture's mapper,
    // never reaches the kernel here, so only one open is recorded.
    linuxbackend::LinuxDeviceIo mapped(calls, "/nonexistent-sysfs", [](const std::string& path) {
        return path == "\\\\.\\E:" ? std::optional<std::string>("/fake/dev/sdb1") : std::nullopt;
    });
    platform::ErrorCode error = platform::kErrorGenFailure;
    EXPECT_NE(mapped.open("\\\\.\\E:", DeviceAccess::ReadWrite, &error), kInvalidDevice);
    EXPECT_EQ(mapped.open("/dev/sdb", DeviceAccess::ReadWrite, &error), kInvalidDevice);
    ASSERT_EQ(kernel.opens.size(), 1u);
    EXPECT_EQ(kernel.opens[0].path, "/fake/dev/sdb1");
}

TEST_F(DeviceIoOnFakeKernel, SynthesisesGeometryFromCapacityAndSectorSize) {
    struct Case {
        std::uint64_t capacity;
        int sectorSize;
        std::int64_t cylinders;
    };
    // Cylinders are capacity / (255 * 63 * sector size), rounded down. With 512-byte sectors,
    // 16,000,000,000 / 8,225,280 gives 1945. The second case is one byte short of 101 cylinders
    // and must give 100. With 4096-byte sectors a cylinder is 65,802,240 bytes, which gives 60800.
    const Case cases[] = {
        {16'000'000'000ULL, 512, 1945},              // 8225280-byte cylinders
        {8'225'280ULL * 100 + 8'225'279, 512, 100},  // a partial cylinder is dropped
        {4'000'787'030'016ULL, 4096, 60800},
    };
    for (const auto& c : cases) {
        kernel.ioctls[BLKGETSIZE64] = [&](void* argument) {
            *static_cast<std::uint64_t*>(argument) = c.capacity;
            return 0;
        };
        kernel.ioctls[BLKSSZGET] = [&](void* argument) {
            *static_cast<int*>(argument) = c.sectorSize;
            return 0;
        };
        platform::DiskGeometry geometry;
        ASSERT_TRUE(io.driveGeometry(kHandle, geometry).ok);
        EXPECT_EQ(geometry.cylinders, c.cylinders);
        EXPECT_EQ(geometry.tracksPerCylinder, 255u);
        EXPECT_EQ(geometry.sectorsPerTrack, 63u);
        EXPECT_EQ(geometry.bytesPerSector, static_cast<std::uint32_t>(c.sectorSize));
        EXPECT_EQ(geometry.mediaType, 12u);
    }
}

TEST_F(DeviceIoOnFakeKernel, GeometryOfANodeWithoutBlockIoctlsFails) {
    platform::DiskGeometry geometry;  // a generic SCSI node answers ENOTTY
    const auto outcome = io.driveGeometry(kHandle, geometry);
    EXPECT_FALSE(outcome.ok);
    // The refused ioctl has to surface as "not supported", so that a caller can tell a node
    // without geometry from a failing disk.
    EXPECT_EQ(outcome.error, platform::kErrorNotSupported);
}

TEST_F(DeviceIoOnFakeKernel, ReadAtGathersShortReadsAndRetriesInterruptions) {
    std::vector<std::int64_t> offsets;
    int call = 0;
    // The function is replaced after the fixture has built io from calls, so the test relies on io
    // looking pread up at the time of each read.
    calls.pread = [&](int, void* buffer, std::size_t length, std::int64_t offset) -> long {
        offsets.push_back(offset);
        if (call++ == 1) {
            errno = EINTR;
            return -1;
        }
        const std::size_t step = std::min<std::size_t>(length, 1000);
        std::memset(buffer, 0x11, step);
        return static_cast<long>(step);
    };
    std::vector<std::uint8_t> buffer(2048, 0);
    std::uint32_t moved = 0;
    ASSERT_TRUE(io.readAt(kHandle, 4096, buffer.data(), 2048, &moved).ok);
    EXPECT_EQ(moved, 2048u);
    // The first call moves 1000 bytes, the second is interrupted and must be repeated at the same
    // offset, the third moves 1000 more and the last the remaining 48. Advancing after EINTR would
    // leave a hole in the buffer.
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{4096, 5096, 5096, 6096}));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x11), 2048);
}

TEST_F(DeviceIoOnFakeKernel, WriteAtReportsWhatWentOutBeforeAnError) {
    calls.pwrite = [](int, const void*, std::size_t length, std::int64_t offset) -> long {
        // Writes at 0 and 512 each take 512 bytes and the third, at 1024, fails. The outcome is
        // then an error, yet moved still says 1024, so the caller knows how much reached the
        // device.
        if (offset >= 1024) {
            errno = EIO;
            return -1;
        }
        return static_cast<long>(std::min<std::size_t>(length, 512));
    };
    const std::vector<std::uint8_t> buffer(4096, 0x22);
    std::uint32_t moved = 0;
    const auto outcome = io.writeAt(kHandle, 0, buffer.data(), 4096, &moved);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, platform::kErrorIoDevice);
    EXPECT_EQ(moved, 1024u);
}

TEST_F(DeviceIoOnFakeKernel, ReadAtStopsAtTheEndOfTheDevice) {
    // A zero return means end of device, not an error: the read stops there and succeeds with the
    // 512 bytes it has. Callers must therefore compare moved with the length they asked for.
    calls.pread = [](int, void*, std::size_t length, std::int64_t offset) -> long {
        return offset >= 512 ? 0 : static_cast<long>(std::min<std::size_t>(length, 512));
    };
    std::vector<std::uint8_t> buffer(2048);
    std::uint32_t moved = 0;
    EXPECT_TRUE(io.readAt(kHandle, 0, buffer.data(), 2048, &moved).ok);
    EXPECT_EQ(moved, 512u);
}

// The volume lock on real files: a second opener of the same node is refused
// until the first lets go.
TEST(VolumeLock, ExcludesASecondOpenerUntilUnlocked) {
    // Both handles belong to one process, so the lock must tell one open from another; a lock
    // owned by the process would let the second handle through. The real system calls are used
    // because the kernel does the excluding.
    linuxtest::TempFolder folder;
    linuxtest::WriteFile(folder.path() + "/sdb1", std::string(4096, '\0'));
    const auto calls = host::RealSystemCalls();
    linuxbackend::LinuxDeviceIo io(calls, "/nonexistent-sysfs",
                                   linuxbackend::DevPathPassThrough(folder.path()));
    platform::ErrorCode error = platform::kErrorNone;
    const auto first = io.open("/dev/sdb1", DeviceAccess::ReadWrite, &error);
    const auto second = io.open("/dev/sdb1", DeviceAccess::ReadWrite, &error);
    ASSERT_NE(first, kInvalidDevice);
    ASSERT_NE(second, kInvalidDevice);

    EXPECT_TRUE(io.lockVolume(first).ok);
    const auto refused = io.lockVolume(second);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, platform::kErrorAccessDenied);
    EXPECT_TRUE(io.dismountVolume(first).ok);
    EXPECT_TRUE(io.unlockVolume(first).ok);
    // The second handle, refused before, gets the lock without being opened again, so a caller may
    // simply retry on the handle it holds.
    EXPECT_TRUE(io.lockVolume(second).ok);
    io.close(first);
    io.close(second);
}

}  // namespace
