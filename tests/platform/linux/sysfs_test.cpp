// Transfer limits and storage device numbers read from a fake sysfs tree.
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "fake_kernel.h"
#include "fake_sysfs.h"
#include "platform/linux/linux_device_io.h"

namespace {

// Asks one LinuxDeviceIo about one fixed handle while the fake kernel changes which node that
// handle appears to be. Node sets the type and device number, SetUp builds the tree those numbers
// are looked up in, and io joins the two into a transfer limit or a storage number. The tables
// reuse one io, so each answer must follow the current node and not the one before. The last test
// needs neither fake: it checks how a disk index is read from a kernel name.
constexpr platform::DeviceHandle kHandle = 40;

class SysfsQueries : public ::testing::Test {
  protected:
    // Members are built in this order. io takes calls and the tree's root, and calls comes from
    // kernel, so io has to stay last.
    linuxtest::FakeSysfs sysfs;
    linuxtest::FakeKernel kernel;
    host::SystemCalls calls = kernel.Calls();
    linuxbackend::LinuxDeviceIo io{calls, sysfs.root(), linuxbackend::DevPathPassThrough("/dev")};

    void SetUp() override {
        sysfs.AddDisk("sdb", 8, 16, "120");
        sysfs.AddPartition("sdb", "sdb2", 8, 18, 2);
        sysfs.AddScsiGeneric("sdb", 2);
        sysfs.AddDisk("sdaa", 65, 160, "1024");
        sysfs.AddDisk("sr0", 11, 0, "64");
        sysfs.AddScsiGeneric("sr0", 3);
        sysfs.AddDisk("nvme0n1", 259, 0, "128");
        sysfs.AddPartition("nvme0n1", "nvme0n1p1", 259, 1, 1);
        // Node 8:48 exists but its limit does not parse, which sends the fallback test past sysfs.
        sysfs.AddDisk("sdd", 8, 48, "not a number");
        sysfs.AddScsiGeneric("", 9);  // a device with no block device
    }

    // Sets only the type and number; fstatErrno keeps the value the test gave it.
    void Node(mode_t kind, unsigned major, unsigned minor) {
        kernel.nodeMode = kind | 0660;
        kernel.nodeDevice = makedev(major, minor);
    }
};

TEST_F(SysfsQueries, MaxTransferComesFromTheDisksQueue) {
    struct Case {
        const char* what;
        mode_t kind;
        unsigned major;
        unsigned minor;
        std::uint32_t bytes;
    };
    const Case cases[] = {
        {"whole disk", S_IFBLK, 8, 16, 120 * 1024},
        {"partition: its disk's queue", S_IFBLK, 8, 18, 120 * 1024},
        {"generic node of the disk", S_IFCHR, 21, 2, 120 * 1024},
        {"optical drive", S_IFBLK, 11, 0, 64 * 1024},
        {"nvme partition", S_IFBLK, 259, 1, 128 * 1024},
    };
    for (const auto& c : cases) {
        Node(c.kind, c.major, c.minor);
        EXPECT_EQ(io.maxTransferLength(kHandle), c.bytes) << c.what;
    }
}

TEST_F(SysfsQueries, MaxTransferFallsBackToBlkSectGetThenToSixtyFourKilobytes) {
    Node(S_IFBLK, 8, 48);  // max_sectors_kb unreadable
    EXPECT_EQ(io.maxTransferLength(kHandle), linuxbackend::kFallbackMaxTransfer);
    // This answer counts 512-byte sectors and is written through an unsigned short: 256 sectors
    // make 131072 bytes.
    kernel.ioctls[BLKSECTGET] = [](void* argument) {
        *static_cast<unsigned short*>(argument) = 256;
        return 0;
    };
    EXPECT_EQ(io.maxTransferLength(kHandle), 256u * 512);
    Node(S_IFBLK, 8, 99);  // no such node in sysfs
    EXPECT_EQ(io.maxTransferLength(kHandle), 256u * 512);
    // Node 8:99 is still set, so neither source answers now. A failing fstat, below, also ends in
    // the default and not in an error.
    kernel.ioctls.clear();
    EXPECT_EQ(io.maxTransferLength(kHandle), 65536u);
    kernel.fstatErrno = EBADF;
    EXPECT_EQ(io.maxTransferLength(kHandle), 65536u);
}

TEST_F(SysfsQueries, StorageDeviceNumbersMatchAVolumeToItsDisk) {
    struct Case {
        const char* what;
        mode_t kind;
        unsigned major;
        unsigned minor;
        std::uint32_t type;
        std::uint32_t number;
        std::uint32_t partition;
    };
    // Type 7 goes with the disks and 2 with the optical drive. Partitions and generic nodes carry
    // their disk's number: sdb2 and sg2 both give 1, for sdb. An nvme name has no sd letters to
    // count, so its number is the major shifted up, 259 << 20 = 271581184, and only the partition
    // field tells nvme0n1p1 from its disk.
    const Case cases[] = {
        {"sdb", S_IFBLK, 8, 16, 7, 1, 0},
        {"sdb2", S_IFBLK, 8, 18, 7, 1, 2},
        {"sg2 of sdb", S_IFCHR, 21, 2, 7, 1, 0},
        {"sdaa", S_IFBLK, 65, 160, 7, 26, 0},
        {"sr0", S_IFBLK, 11, 0, 2, 0, 0},
        {"sg3 of sr0", S_IFCHR, 21, 3, 2, 0, 0},
        {"nvme0n1", S_IFBLK, 259, 0, 7, 259u << 20, 0},
        {"nvme0n1p1", S_IFBLK, 259, 1, 7, 259u << 20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node(c.kind, c.major, c.minor);
        platform::StorageDeviceNumber number;
        const auto outcome = io.storageDeviceNumber(kHandle, number);
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.error, platform::kErrorNone);
        EXPECT_EQ(number.deviceType, c.type);
        EXPECT_EQ(number.deviceNumber, c.number);
        EXPECT_EQ(number.partitionNumber, c.partition);
    }
}

TEST_F(SysfsQueries, StorageDeviceNumberFailsForNodesThatAreNoStorage) {
    struct Case {
        const char* what;
        mode_t kind;
        unsigned major;
        unsigned minor;
        int fstatErrno;
        platform::ErrorCode error;
    };
    // The scanner's node is in the tree but has no block device behind it. The last row names a
    // valid disk, sdb, so its failure comes from fstat alone and has a different error.
    const Case cases[] = {
        {"regular file", S_IFREG, 0, 0, 0, platform::kErrorNotSupported},
        {"generic node of a scanner", S_IFCHR, 21, 9, 0, platform::kErrorNotSupported},
        {"block node unknown to sysfs", S_IFBLK, 8, 99, 0, platform::kErrorNotSupported},
        {"closed descriptor", S_IFBLK, 8, 16, EBADF, platform::kErrorInvalidHandle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node(c.kind, c.major, c.minor);
        kernel.fstatErrno = c.fstatErrno;
        platform::StorageDeviceNumber number;
        const auto outcome = io.storageDeviceNumber(kHandle, number);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.error);
    }
}

TEST(DiskIndexFromName, CountsSdLettersAndSrNumbers) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> index;
    };
    // Letters count like digits from a = 1 to z = 26, less one at the end: sdzz is 26 * 26 + 26 -
    // 1 = 701, and sdaaa follows with 702. A partition name such as sdb1 gives no index instead of
    // its disk's.
    const Case cases[] = {
        {"sda", 0},
        {"sdz", 25},
        {"sdaa", 26},
        {"sdzz", 701},
        {"sdaaa", 702},
        {"sr0", 0},
        {"sr12", 12},
        {"sd", std::nullopt},
        {"sdA", std::nullopt},
        {"sd1", std::nullopt},
        {"sdb1", std::nullopt},
        {"sr", std::nullopt},
        {"nvme0n1", std::nullopt},
        {"mmcblk0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linuxbackend::DiskIndexFromName(c.name), c.index) << c.name;
    }
}

}  // namespace
