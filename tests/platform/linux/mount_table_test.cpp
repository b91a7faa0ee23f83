// The mount table as /proc/self/mountinfo shows it, and the pure parts of
// the volume tools around it.
#include "platform/linux/mount_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <set>

#include "fake_sysfs.h"
#include "platform/linux/volume_labels.h"
#include "platform/linux/volume_mounts.h"
#include "platform/linux/volume_probe.h"

namespace {

using linuxbackend::DevNumber;
using linuxbackend::ParseMountInfo;

// The number of optional fields varies (one, none and three in the first cases), so the type and
// source can only be found from the lone "-" and not by counting from the start of the line.
TEST(MountTable, ParsesFieldsAndDecodesEscapes) {
    struct Case {
        const char* what;
        const char* line;
        DevNumber device;
        const char* mountPoint;
        const char* fsType;
        const char* source;
    };
    // A doubled backslash in these literals is one backslash in the line, so the parser sees \040
    // as four characters. The octal codes are 040 = 32 (space), 011 = 9 (tab), 012 = 10 (newline)
    // and 134 = 92 (backslash). In "a\09" only two digits follow and 9 is not octal, so the text
    // stays as it is.
    const Case cases[] = {
        {"plain",
         "36 35 8:17 / /media/usb rw,relatime shared:1 - vfat /dev/sdb1 rw,fmask=0022",
         {8, 17},
         "/media/usb",
         "vfat",
         "/dev/sdb1"},
        {"no optional fields",
         "40 1 259:3 / /boot rw - ext4 /dev/nvme0n1p3 rw",
         {259, 3},
         "/boot",
         "ext4",
         "/dev/nvme0n1p3"},
        {"several optional fields",
         "41 1 8:33 / /mnt/x rw shared:5 master:2 propagate_from:1 - ntfs3 /dev/sdc1 rw",
         {8, 33},
         "/mnt/x",
         "ntfs3",
         "/dev/sdc1"},
        {"space, tab, newline, backslash escaped",
         "42 1 8:18 / /media/my\\040disk\\011a\\012b\\134c rw - fuseblk /dev/sdb2 rw",
         {8, 18},
         "/media/my disk\ta\nb\\c",
         "fuseblk",
         "/dev/sdb2"},
        {"a backslash not followed by three octal digits stays",
         "43 1 0:50 / /media/a\\09 rw - fuse.fusefat fusefat rw",
         {0, 50},
         "/media/a\\09",
         "fuse.fusefat",
         "fusefat"},
        {"escaped source",
         "44 1 0:51 / /mnt/y rw - fuse /dev/my\\040node rw",
         {0, 51},
         "/mnt/y",
         "fuse",
         "/dev/my node"},
    };
    for (const auto& c : cases) {
        const auto entries = ParseMountInfo(c.line);
        // Stops the test here on a wrong count, since the checks below would read past an empty
        // result.
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].device, c.device) << c.what;
        EXPECT_EQ(entries[0].mountPoint, c.mountPoint) << c.what;
        EXPECT_EQ(entries[0].fsType, c.fsType) << c.what;
        EXPECT_EQ(entries[0].source, c.source) << c.what;
    }
}

// The malformed lines stand between two good ones. A parser that gave up at the first bad line
// would lose mount 21, and one that let a bad line through would return more than two entries.
TEST(MountTable, SkipsMalformedLinesAndKeepsTheRest) {
    const char* const bad[] = {
        "",
        "garbage",
        "36 35 8:17 / /media/usb rw,relatime shared:1 vfat /dev/sdb1 rw",  // no separator
        "36 35 8:17 / /media/usb rw - vfat",                               // too few after it
        "x 35 8:17 / /media/usb rw - vfat /dev/sdb1 rw",                   // mount ID
        "36 35 817 / /media/usb rw - vfat /dev/sdb1 rw",                   // device
        "36 35 8:1x / /media/usb rw - vfat /dev/sdb1 rw",
        "36 35 :17 / /media/usb rw - vfat /dev/sdb1 rw",
        "36 35 8:17 /",  // cut short
    };
    std::string text = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    for (const char* line : bad) {
        text += std::string(line) + "\n";
    }
    text += "21 20 8:17 / /media/usb rw - vfat /dev/sdb1 rw";  // no final newline
    const auto entries = ParseMountInfo(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountId, 20);
    EXPECT_EQ(entries[1].mountId, 21);
    EXPECT_EQ(entries[1].mountPoint, "/media/usb");
}

// A block node such as a mount's source or a swap partition names; false
// when this process may not make device nodes.
bool MakeBlockNode(const std::string& path, DevNumber device) {
    // mknod does not ask whether a disk exists behind the number, so the tests can make up numbers
    // such as 8:33.
    return ::mknod(path.c_str(), S_IFBLK | 0600, makedev(device.major, device.minor)) == 0;
}

// Gives "8:17", so that sets can hold devices as plain strings and a failed comparison prints them
// readably.
std::string Text(DevNumber device) {
    return std::to_string(device.major) + ":" + std::to_string(device.minor);
}

// The mounts give 254:0 (twice), 8:1, 8:2, 11:0 and 8:48 directly. The btrfs mounts show anonymous
// numbers, 0:41 and 0:42, so 8:33 has to come from the node named as their source. 8:5 comes from
// the swap partition's node. 8:17 and 8:65 must stay out: /boot/efi counts but /boot/other does
// not, so lying below /boot is not enough.
TEST(MountTable, SystemDevicesAreThoseOfTheSystemsMountsAndSwaps) {
    linuxtest::TempFolder folder;
    const std::string dir = folder.path();
    if (!MakeBlockNode(dir + "/btrfs-disk", {8, 33}) ||
        !MakeBlockNode(dir + "/swap-disk", {8, 5})) {
        GTEST_SKIP() << "needs the right to make block nodes (root or CAP_MKNOD)";
    }
    // An ordinary file, so what counts is the device of the file system it lies on. The space in
    // its name has to be decoded from \040 in the swaps table before the file can be found.
    linuxtest::WriteFile(dir + "/swap file", "");
    linuxtest::WriteFile(
        dir + "/mountinfo",
        "1 0 0:2 / / rw - rootfs rootfs rw\n"  // lain over, and no block node
        "20 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "21 20 0:30 / /usr rw - overlay overlay rw,lowerdir=/a\n"  // anonymous, no node
        "22 20 8:1 / /boot rw - ext4 /dev/sda1 rw\n"
        "23 22 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"
        "24 20 0:41 / /home rw - btrfs " +
            dir +
            "/btrfs-disk rw\n"                               // anonymous: its source node's
            "25 20 254:0 /var /var rw - ext4 /dev/vda rw\n"  // the same device again
            "26 20 11:0 / /run/live/medium ro - iso9660 /dev/sr0 ro\n"
            "27 20 8:48 / /cdrom ro - iso9660 /dev/sdd ro\n"
            "28 20 0:5 / /dev rw - devtmpfs udev rw\n"
            "29 20 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"  // not the system's
            "30 20 8:65 / /boot/other rw - ext4 /dev/sde1 rw\n"
            "31 20 0:42 / /var/lib rw - btrfs " +
            dir + "/btrfs-disk rw\n");
    // The heading line must not be taken for a swap area, and the path that does not exist must be
    // passed over without losing the others.
    linuxtest::WriteFile(dir + "/swaps",
                         "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n" + dir +
                             "/swap-disk partition\t8388604\t0\t-2\n" + dir +
                             "/swap\\040file file\t1024\t0\t-3\n"  // on the folder's file system
                             "/nonexistent/swap partition\t1024\t0\t-4\n");
    struct stat folderInfo {};
    ASSERT_EQ(::stat(dir.c_str(), &folderInfo), 0);
    std::set<std::string> expected = {"254:0", "8:1", "8:2", "8:33", "11:0", "8:48", "8:5"};
    // On a folder such as one in tmpfs the major number is 0, no block device lies below, and the
    // swap file adds nothing to the expected set. Otherwise its device is added; if that is
    // already listed, say as 254:0, the set keeps it once.
    if (major(folderInfo.st_dev) != 0) {
        expected.insert(Text({major(folderInfo.st_dev), minor(folderInfo.st_dev)}));
    }

    const auto devices = linuxbackend::SystemDevices(dir + "/mountinfo", dir + "/swaps");
    // A set hides repeats, so the size of the returned list is compared with it as well: 254:0 and
    // 8:33 each occur twice in the table and may be returned only once.
    std::set<std::string> found;
    for (const auto device : devices) {
        found.insert(Text(device));
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(devices.size(), found.size());  // each once
    // Tables that cannot be read give an empty result.
    EXPECT_TRUE(linuxbackend::SystemDevices(dir + "/missing", dir + "/missing").empty());
}

TEST(MountTable, OwnTableReads) {
    // Reads the live table of the test process, which has at least a root mount wherever the test
    // runs.
    EXPECT_FALSE(linuxbackend::ReadMountTable(linuxbackend::kOwnMountInfo).empty());
}

// ---- names, serial numbers, and what a missing tool says ----

TEST(VolumeProbe, StationNamesAndSerialNumbers) {
    struct Name {
        const char* type;
        const char* version;
        const char* name;
    };
    // The version decides the name for vfat: FAT32 keeps its own, while FAT16 and FAT12 both
    // become FAT. The ext4 type comes back unchanged.
    const Name names[] = {
        {"ntfs", "", "NTFS"},     {"vfat", "FAT32", "FAT32"}, {"vfat", "FAT16", "FAT"},
        {"vfat", "FAT12", "FAT"}, {"exfat", "1.0", "exFAT"},  {"iso9660", "Joliet", "CDFS"},
        {"udf", "2.01", "UDF"},   {"ext4", "1.0", "ext4"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(linuxbackend::StationFileSystemName(n.type, n.version), n.name) << n.type;
    }
    struct Serial {
        const char* uuid;
        std::uint32_t serial;
    };
    // Eight digits with a dash are read as one hex number. Sixteen digits keep their low eight, so
    // 377AB53F04D66AD4 gives 04D66AD4. Other text gives 0, which therefore also means that there
    // is no serial number.
    const Serial serials[] = {
        {"ABCD-1234", 0xABCD1234},
        {"6759-5314", 0x67595314},
        {"377AB53F04D66AD4", 0x04D66AD4},
        {"", 0},
        {"not-hex", 0},
        {"12345678901234567", 0},  // 17 digits: not a serial
    };
    for (const auto& s : serials) {
        EXPECT_EQ(linuxbackend::SerialOfUuid(s.uuid), s.serial) << s.uuid;
    }
}

TEST(VolumeTools, AMissingToolNamesItsPackage) {
    // Finds no tool whatever the host has installed, so the result does not depend on the machine.
    const linuxbackend::ToolFinder none = [](std::string_view) { return std::nullopt; };
    // The label "A" is short and has no leading dash, so the error can only be about the tool and
    // not about the label.
    const auto label = linuxbackend::WriteVolumeLabel("/dev/null", "exfat", "A", none);
    EXPECT_EQ(label.call.error, platform::kErrorNotSupported);
    EXPECT_NE(label.message.find("exfatprogs"), std::string::npos) << label.message;

    linuxtest::TempFolder folder;
    // Laid out like /proc/filesystems, where "nodev" marks types that need no block device. No
    // NTFS driver is listed, so the mount depends on ntfs-3g, the tool the error has to name.
    linuxtest::WriteFile(folder.path() + "/filesystems", "nodev\tproc\n\text4\n\tfuseblk\n");
    // Lists 8:1 only, so the target is not mounted yet and EnsureMounted cannot answer with an
    // existing mount point.
    linuxtest::WriteFile(folder.path() + "/mountinfo", "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    std::vector<std::string> lines;
    linuxbackend::VolumeMountsOptions options;
    options.mountInfoPath = folder.path() + "/mountinfo";
    options.mountRoot = folder.path() + "/volumes";
    options.fileSystemsPath = folder.path() + "/filesystems";
    options.findTool = none;
    options.debugLine = [&lines](const std::string& line) { lines.push_back(line); };
    linuxbackend::VolumeMounts mounts(options);
    linuxbackend::VolumeTarget target{'E', "/dev/sdz1", {65, 145}, {65, 144}, false, false};
    const auto outcome = mounts.EnsureMounted(target, "ntfs");
    EXPECT_FALSE(outcome.mountPoint);
    EXPECT_NE(outcome.error.find("ntfs-3g is missing (install the Debian package ntfs-3g)"),
              std::string::npos)
        << outcome.error;
    // The failure is logged exactly once; the count is asserted first because the next check reads
    // lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("/dev/sdz1"), std::string::npos) << lines[0];
}

TEST(VolumeTools, LabelsThatCouldReadAsOptionsOrDoNotFitAreRefused) {
    // Fails the test as soon as a tool is looked up, which proves that the label is refused before
    // that point.
    const linuxbackend::ToolFinder never = [](std::string_view) -> std::optional<std::string> {
        ADD_FAILURE() << "no tool may run";
        return std::nullopt;
    };
    struct Case {
        const char* type;
        std::string label;
    };
    // The long labels are 33 characters for NTFS and 12 for exFAT and FAT, where 11 fit. "CD" is
    // short and has no dash, so iso9660 is refused for its type.
    const Case cases[] = {
        {"ntfs", "-f"},   // ntfslabel takes no "--"
        {"exfat", "-i"},  // nor does exfatlabel
        {"ntfs", std::string(33, 'N')},
        {"exfat", std::string(12, 'E')},
        {"vfat", std::string(12, 'F')},
        {"iso9660", "CD"},
    };
    for (const auto& c : cases) {
        // A refused label gives kErrorInvalidParameter, where a missing tool gives
        // kErrorNotSupported, so callers can tell the two apart.
        EXPECT_EQ(linuxbackend::WriteVolumeLabel("/dev/null", c.type, c.label, never).call.error,
                  platform::kErrorInvalidParameter)
            << c.type << " " << c.label;
    }
}

}  // namespace
