// Volumes end to end: station paths on a mount the table shows, and real
// file systems on a loop device, read, labelled, mounted through FUSE,
// written and unmounted.
#include <fcntl.h>
#include <linux/fs.h>  // BLKFLSBUF
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "base/padded_buffer.h"
#include "fake_sysfs.h"
#include "loop_device.h"
#include "platform/host/system_calls.h"
#include "platform/linux/linux_volumes.h"
#include "platform/linux/volume_probe.h"

namespace {

using linuxbackend::DevNumber;
using linuxbackend::LinuxVolumes;
using linuxbackend::SysfsSnapshot;

// One bridge disk whose single partition is `partition` (a node under /dev).
SysfsSnapshot OnePartitionDisk(const std::string& partition, DevNumber device, DevNumber disk) {
    linuxbackend::StorageUnit unit;
    unit.blockName = "disk";
    unit.blockDevice = disk;
    unit.partitions.push_back(linuxbackend::BlockPartition{partition, 1, device, 2048, 4096});
    SysfsSnapshot snapshot;
    snapshot.storage.push_back(unit);
    return snapshot;
}

struct DebugLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    linuxbackend::DebugSink sink() {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
};

// A volume the mount table already shows at a folder: nothing is mounted.
class MountedVolume : public ::testing::Test {
  protected:
    linuxtest::TempFolder folder;
    DebugLines debug;
    linuxbackend::SysfsView view{[] {
        return OnePartitionDisk("sdq1", DevNumber{65, 1}, DevNumber{65, 0});
    }};
    std::unique_ptr<LinuxVolumes> volumes;

    void SetUp() override {
        const std::string mountPoint = folder.path() + "/my disk";
        std::filesystem::create_directories(mountPoint);
        linuxtest::WriteFile(folder.path() + "/mountinfo",
                             "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "30 20 65:1 / " +
                                 folder.path() + "/my\\040disk rw - vfat /dev/sdq1 rw\n");
        linuxbackend::VolumeMountsOptions options;
        options.mountInfoPath = folder.path() + "/mountinfo";
        options.mountRoot = folder.path() + "/root";
        options.debugLine = debug.sink();
        volumes = std::make_unique<LinuxVolumes>(host::HostSystemCalls(), view, options,
                                                 folder.path() + "/dev");
    }
};

TEST_F(MountedVolume, StationPathsMapIntoTheMount) {
    ASSERT_EQ(volumes->driveMask(), 1u << ('D' - 'A'));
    const std::string root = folder.path() + "/my disk";
    struct Case {
        const char* station;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"D:\\dir\\file.bin", root + "/dir/file.bin"},
        {"d:\\dir/sub\\\\f", root + "/dir/sub/f"},
        {"D:\\.\\f", root + "/f"},
        {"D:\\", root},
        {"D:", root},
        {"D:\\dir\\..\\..\\etc", std::nullopt},
        {"D:\\..", std::nullopt},
        {"D:\\a\\..", std::nullopt},
        {"D:dir", std::nullopt},
        {"\\dir\\file", std::nullopt},
        {"E:\\file", std::nullopt},  // no volume
        {"1:\\file", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto host = volumes->hostPath(c.station);
        if (c.host) {
            ASSERT_TRUE(host) << c.station;
            EXPECT_EQ(host->string(), *c.host) << c.station;
        } else {
            EXPECT_FALSE(host) << c.station << " -> " << host->string();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/root"));  // nothing was mounted
}

TEST_F(MountedVolume, TypesAndFreeSpaceAnswerForLettersInUseOnly) {
    volumes->driveMask();
    EXPECT_EQ(volumes->driveType('D'), platform::DriveType::Fixed);
    EXPECT_EQ(volumes->driveType('E'), platform::DriveType::NoRootDir);
    EXPECT_EQ(volumes->systemDirectory(), "");
    const auto space = volumes->freeSpace('D');  // the temp folder's file system
    ASSERT_TRUE(space);
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_LE(space->totalFreeBytes, space->totalBytes);
    EXPECT_LE(space->freeBytesAvailable, space->totalFreeBytes);
    EXPECT_FALSE(volumes->freeSpace('E'));
    // The node does not exist: no superblock to read, no label to set.
    EXPECT_FALSE(volumes->volumeInformation('D'));
    EXPECT_EQ(volumes->setLabel('D', "X").error, platform::kErrorNotReady);
    const auto target = volumes->target('d');
    ASSERT_TRUE(target);
    EXPECT_EQ(target->node, folder.path() + "/dev/sdq1");
}

// ---- real file systems on a loop device ----

struct FileSystemCase {
    const char* what;
    std::vector<std::string> format;  // tool and arguments; the node follows
    const char* type;                 // libblkid's
    const char* stationName;
    const char* fuseTool;
    const char* labelTool;
    const char* label;
    // Too long for the file system, and what of it the volume keeps. exfatlabel
    // and fatlabel take no characters beyond ASCII in the C locale.
    std::string longLabel;
    std::string longLabelKept;
    bool toldSize;  // statfs through the FUSE tool gives the size
};

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

const FileSystemCase kFileSystems[] = {
    {"NTFS",
     {"mkntfs", "-Q", "-F", "-L", "FIRST"},
     "ntfs",
     "NTFS",
     "ntfs-3g",
     "ntfslabel",
     "Station Disk 1",
     Repeated("\xC3\x84", 20) + "1234567890123",  // 33 characters in 53 bytes
     Repeated("\xC3\x84", 20) + "123456789012",
     true},
    {"exFAT",
     {"mkfs.exfat", "-L", "FIRST"},
     "exfat",
     "exFAT",
     "mount.exfat-fuse",
     "exfatlabel",
     "STATION",
     "TWELVE CHARS",
     "TWELVE CHAR",
     true},
    {"FAT32",
     {"mkfs.vfat", "-F", "32", "-n", "FIRST"},
     "vfat",
     "FAT32",
     "fusefat",
     "fatlabel",
     "-DASH-",
     "TWELVE CHARS",
     "TWELVE CHAR",
     false},
};

constexpr std::uint64_t kImageBytes = 48ull << 20;

// A FUSE mount whose tool is gone, as a disk pulled from under its FUSE
// tool leaves it: the connection closes before the kernel's first request.
bool MountDeadFuse(const std::string& source, const std::string& folder) {
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::string options = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=0,group_id=0";
    const bool mounted =
        ::mount(source.c_str(), folder.c_str(), "fuse.fusefat", 0, options.c_str()) == 0;
    ::close(fd);
    return mounted;
}

// Bytes that turn up nowhere else on a volume.
std::string Pattern(std::size_t bytes, std::uint32_t seed) {
    std::string pattern(bytes, '\0');
    for (auto& byte : pattern) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return pattern;
}

std::string ReadWhole(const std::string& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Writes the device's dirty pages out, keeping them in its cache.
bool SyncNode(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return synced;
}

// Changes the bytes the disk holds behind the page cache of its node.
bool OverwriteImage(const std::string& image, std::size_t at, const std::string& bytes) {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 &&
                         ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
                             static_cast<ssize_t>(bytes.size()) &&
                         ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return written;
}

// Takes off every mount inside the folder, deepest and latest first.
void DetachAllInside(const std::string& folder) {
    auto entries = linuxbackend::ReadMountTable(linuxbackend::kOwnMountInfo);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.mountPoint.size() > b.mountPoint.size();
    });
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->mountPoint.rfind(folder + "/", 0) == 0) {
            ::umount2(it->mountPoint.c_str(), MNT_DETACH);
        }
    }
}

class LoopVolume : public ::testing::TestWithParam<FileSystemCase> {
  protected:
    linuxtest::TempFolder folder;  // the mount root; outlives the loop device
    DebugLines debug;
    std::unique_ptr<linuxtest::LoopDevice> loop;
    std::unique_ptr<linuxbackend::SysfsView> view;
    std::unique_ptr<LinuxVolumes> volumes;
    std::atomic<bool> partitionPresent{true};  // false: the disk was pulled
    // The real calls, noting the nodes whose cache the volumes drop.
    host::SystemCalls calls = host::RealSystemCalls();
    std::mutex callsMutex;
    std::map<int, std::string> opened;  // by descriptor
    std::vector<std::string> cacheDropped;

    void SetUp() override {
        if (const auto why = linuxtest::LoopDevice::Unavailable()) {
            GTEST_SKIP() << *why;
        }
        if (::access("/dev/fuse", F_OK) != 0) {
            GTEST_SKIP() << "no /dev/fuse";
        }
        const auto& c = GetParam();
        for (const std::string& tool :
             {c.format.front(), std::string(c.fuseTool), std::string(c.labelTool)}) {
            if (!linuxbackend::FindSystemTool(tool)) {
                GTEST_SKIP() << tool << " is missing";
            }
        }
        std::string why;
        loop = linuxtest::LoopDevice::Attach(kImageBytes, why);
        ASSERT_TRUE(loop) << why;
        ASSERT_TRUE(Format(c.format)) << "cannot make " << c.what;
        const std::string name = std::filesystem::path(loop->partition()).filename();
        view = std::make_unique<linuxbackend::SysfsView>(
            [this, name, part = loop->partitionDevice(), disk = loop->diskDevice()] {
                return partitionPresent ? OnePartitionDisk(name, part, disk) : SysfsSnapshot{};
            });
        linuxbackend::VolumeMountsOptions options;
        options.mountRoot = folder.path() + "/volumes";
        options.debugLine = debug.sink();
        NoteCacheDrops();
        volumes = std::make_unique<LinuxVolumes>(calls, *view, options);
        ASSERT_EQ(volumes->driveMask(), 1u << ('D' - 'A'));
    }

    void NoteCacheDrops() {
        const auto real = host::RealSystemCalls();
        calls.open = [this, real](const char* path, int flags, unsigned mode) {
            const int fd = real.open(path, flags, mode);
            const int error = errno;
            if (fd >= 0) {
                const std::lock_guard lock(callsMutex);
                opened[fd] = path;
            }
            errno = error;
            return fd;
        };
        calls.ioctl = [this, real](int fd, unsigned long request, void* argument) {
            if (request == BLKFLSBUF) {
                const std::lock_guard lock(callsMutex);
                cacheDropped.push_back(opened[fd]);
            }
            return real.ioctl(fd, request, argument);
        };
    }

    void TearDown() override {
        volumes.reset();
        DetachAllInside(folder.path());  // what a test stacked at the letter's folder
        loop.reset();                    // unmounts what is left, detaches
    }

    bool Format(std::vector<std::string> command) const {
        const auto program = linuxbackend::FindSystemTool(command.front());
        command.erase(command.begin());
        command.push_back(loop->partition());
        return program && linuxbackend::RunProcess({*program, command, {}}).succeeded();
    }

    bool Mounted() const {
        for (const auto& entry : linuxbackend::ReadMountTable(linuxbackend::kOwnMountInfo)) {
            if (entry.device == loop->partitionDevice()) {
                return true;
            }
        }
        return false;
    }

    // The file systems mounted at a folder, bottom layer first.
    static std::vector<std::string> LayersAt(const std::string& mountPoint) {
        std::vector<std::string> layers;
        for (const auto& entry : linuxbackend::ReadMountTable(linuxbackend::kOwnMountInfo)) {
            if (entry.mountPoint == mountPoint) {
                layers.push_back(entry.fsType);
            }
        }
        return layers;
    }

    linuxbackend::UnmountOutcome Unmount() const {
        return volumes->unmounter()({loop->partitionDevice()});
    }
};

TEST_P(LoopVolume, ReadsAndRelabelsTheFileSystem) {
    const auto& c = GetParam();
    const auto probed = linuxbackend::ProbeVolume(loop->partition());
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->type, c.type);
    const auto before = volumes->volumeInformation('D');
    ASSERT_TRUE(before);
    EXPECT_EQ(before->fileSystemName, c.stationName);
    EXPECT_EQ(before->label, "FIRST");
    EXPECT_NE(before->serialNumber, 0u);
    EXPECT_EQ(before->maxComponentLength, 255u);

    ASSERT_TRUE(volumes->hostPath("D:\\"));  // mounted: the label comes off it first
    const auto labelled = volumes->setLabel('D', c.label);
    EXPECT_TRUE(labelled.ok) << testing::PrintToString(debug.lines);
    EXPECT_FALSE(Mounted());
    const auto after = volumes->volumeInformation('D');
    ASSERT_TRUE(after);
    EXPECT_EQ(after->label, c.label);
    EXPECT_EQ(after->serialNumber, before->serialNumber);

    EXPECT_TRUE(volumes->setLabel('D', "").ok) << testing::PrintToString(debug.lines);
    EXPECT_EQ(volumes->volumeInformation('D')->label, "");
    // A label too long is cut at a whole character, as the formatter cuts it.
    EXPECT_TRUE(volumes->setLabel('D', c.longLabel).ok) << testing::PrintToString(debug.lines);
    EXPECT_EQ(volumes->volumeInformation('D')->label, c.longLabelKept);
}

TEST_P(LoopVolume, FilesWrittenThroughTheMountComeBackAfterARemount) {
    const auto file = volumes->hostPath("D:\\station.txt");
    ASSERT_TRUE(file) << testing::PrintToString(debug.lines);
    EXPECT_TRUE(Mounted());
    EXPECT_EQ(file->parent_path(), folder.path() + "/volumes/D");
    std::ofstream(*file) << "written through " << GetParam().fuseTool;

    const auto space = volumes->freeSpace('D');
    if (GetParam().toldSize) {
        ASSERT_TRUE(space);
        EXPECT_GT(space->totalBytes, kImageBytes / 2);
        EXPECT_LE(space->totalBytes, kImageBytes);
        EXPECT_LE(space->totalFreeBytes, space->totalBytes);
    } else {
        EXPECT_FALSE(space) << "a size of 0 is no size";
    }

    const auto unmounted = Unmount();
    EXPECT_TRUE(unmounted.ok) << unmounted.reason;
    EXPECT_FALSE(Mounted());
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/volumes/D"));

    const auto again = volumes->hostPath("D:\\station.txt");  // mounts anew
    ASSERT_TRUE(again);
    std::ifstream in(*again);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, std::string("written through ") + GetParam().fuseTool);
}

TEST_P(LoopVolume, AnOpenFileKeepsTheMountAndSaysWhere) {
    const auto file = volumes->hostPath("D:\\held.bin");
    ASSERT_TRUE(file);
    const int fd = ::open(file->c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const auto busy = Unmount();
    const auto label = volumes->setLabel('D', "HELD");
    ::close(fd);
    EXPECT_FALSE(busy.ok);
    EXPECT_EQ(busy.reason, folder.path() + "/volumes/D is busy (a program has files open on it)");
    EXPECT_EQ(label.error, platform::kErrorBusy);
    EXPECT_TRUE(Mounted());

    const auto freed = Unmount();
    EXPECT_TRUE(freed.ok) << freed.reason;
    EXPECT_FALSE(Mounted());
}

// A disk pulled without being unmounted leaves its mount at the letter's
// folder; the volume that gets the letter next is mounted there, not on top.
TEST_P(LoopVolume, AMountLeftAtTheLettersFolderIsTakenOffFirst) {
    const std::string at = folder.path() + "/volumes/D";
    struct Case {
        const char* what;
        std::function<bool()> leave;
    };
    const Case cases[] = {
        {"another volume's mount",
         [&] { return ::mount("left", at.c_str(), "tmpfs", 0, "size=1m") == 0; }},
        {"a dead FUSE mount of the same node",
         [&] { return MountDeadFuse(loop->partition(), at); }},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(at);
        ASSERT_TRUE(c.leave()) << c.what << ": " << std::strerror(errno);
        const auto file = volumes->hostPath("D:\\after.txt");
        ASSERT_TRUE(file) << c.what << ": " << testing::PrintToString(debug.lines);
        EXPECT_EQ(file->parent_path(), at) << c.what;
        EXPECT_EQ(LayersAt(at), std::vector<std::string>{"fuseblk"}) << c.what;
        std::ofstream(*file) << c.what;
        std::string text;
        std::getline(std::ifstream(*file), text);
        EXPECT_EQ(text, c.what);
        const auto unmounted = Unmount();
        EXPECT_TRUE(unmounted.ok) << c.what << ": " << unmounted.reason;
        DetachAllInside(folder.path());  // each case starts at an empty folder
    }
}

TEST_P(LoopVolume, APulledVolumesMountIsDetachedWhenItsLetterGoes) {
    ASSERT_TRUE(volumes->hostPath("D:\\"));
    ASSERT_TRUE(Mounted());
    partitionPresent = false;
    EXPECT_EQ(volumes->driveMask(), 0u);
    EXPECT_FALSE(Mounted());
    EXPECT_TRUE(LayersAt(folder.path() + "/volumes/D").empty());
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/volumes/D"));
}

// A FUSE tool reads its device through the page cache. A file read back
// must come from the disk, or a disk that returns other data than it was
// given would pass the read/write test.
TEST_P(LoopVolume, AFileReadBackComesFromTheDiskNotFromMemory) {
    constexpr std::size_t kBytes = 64 << 10;  // beyond what NTFS keeps in the file record
    const auto file = volumes->hostPath("D:\\pattern.bin");
    ASSERT_TRUE(file) << testing::PrintToString(debug.lines);
    const std::string written = Pattern(kBytes, 1);
    std::ofstream(*file, std::ios::binary) << written;
    ASSERT_TRUE(SyncNode(loop->partition()));  // onto the image, and still in the cache
    const auto at = ReadWhole(loop->image()).find(written);
    ASSERT_NE(at, std::string::npos) << "the file's bytes are not in one piece on the disk";
    const std::string onDisk = Pattern(kBytes, 2);
    ASSERT_TRUE(OverwriteImage(loop->image(), at, onDisk));

    const auto reader = volumes->openUncached(*file, platform::UncachedOpen::ReadExisting);
    ASSERT_TRUE(reader);
    base::PaddedBuffer block(kBytes, platform::kUncachedAlignment);
    ASSERT_EQ(reader->read(block.data(), kBytes), kBytes);
    const std::string read(reinterpret_cast<const char*>(block.data()), kBytes);
    EXPECT_TRUE(read == onDisk) << "read from memory: " << (read == written);
    EXPECT_EQ(cacheDropped, std::vector<std::string>{loop->partition()});
}

INSTANTIATE_TEST_SUITE_P(FileSystems, LoopVolume, ::testing::ValuesIn(kFileSystems),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
