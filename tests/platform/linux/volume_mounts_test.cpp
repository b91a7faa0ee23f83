// How a volume is mounted: the kernel's file system first, where the kernel
// has it loaded or can load it, and FUSE where it cannot.
#include "platform/linux/volume_mounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fake_sysfs.h"

namespace {

using linuxbackend::VolumeMounts;
using linuxbackend::VolumeMountsOptions;
using linuxbackend::VolumeTarget;

struct MountCallSeen {
    std::string node;
    std::string folder;
    std::string type;
};

// The file system type comes from two lists: the loaded ones under the probed name, then the
// module aliases. With ntfs probed, only fuseblk loaded and the alias fs-ntfs3 present, the mount
// is asked for as ntfs3; with fs-vfat as the sole alias, no mount call is made at all.
TEST(VolumeMounts, TriesTheKernelsFileSystemWhenLoadedOrLoadableAndFallsBackToFuse) {
    struct Case {
        const char* what;
        const char* probed;
        const char* loaded;      // /proc/filesystems
        const char* alias;       // modules.alias
        int kernelErrno;         // 0: the kernel mounts it
        const char* kernelType;  // nullptr: mount(2) must not be called
        bool mounted;
        const char* error;  // a part of the error, when not mounted
    };
    const Case cases[] = {
        {"loaded", "vfat", "\tvfat\n", "", 0, "vfat", true, ""},
        {"a module not loaded yet", "ntfs", "\tfuseblk\n", "alias fs-ntfs3 ntfs3\n", 0, "ntfs3",
         true, ""},
        {"the module does not load", "exfat", "", "alias fs-exfat exfat\n", ENODEV, "exfat", false,
         "mount exfat: No such device; mount.exfat-fuse is missing"},
        {"the kernel refuses the volume", "vfat", "\tvfat\n", "", EINVAL, "vfat", false,
         "mount vfat: Invalid argument; fusefat is missing"},
        {"neither loaded nor a module", "ntfs", "nodev\tproc\n\text4\n", "alias fs-vfat vfat\n", 0,
         nullptr, false, "ntfs-3g is missing"},
    };
    for (const auto& c : cases) {
        linuxtest::TempFolder folder;
        linuxtest::WriteFile(folder.path() + "/filesystems", c.loaded);
        linuxtest::WriteFile(folder.path() + "/modules/modules.alias", c.alias);
        // The table holds just the root at 8:1. Neither 65:145 nor 65:144 of the target below is
        // in it, so the volume counts as not mounted yet and EnsureMounted has to act.
        linuxtest::WriteFile(folder.path() + "/mountinfo", "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
        std::vector<MountCallSeen> calls;
        VolumeMountsOptions options;
        options.mountInfoPath = folder.path() + "/mountinfo";
        options.mountRoot = folder.path() + "/volumes";
        options.fileSystemsPath = folder.path() + "/filesystems";
        options.modulesFolder = folder.path() + "/modules";
        // No tool is ever found, so a fallback to FUSE ends in an error that names the missing
        // tool. That name is how the failing cases show the fallback was reached.
        options.findTool = [](std::string_view) { return std::nullopt; };
        options.debugLine = [](const std::string&) {};
        options.mount = [&](const std::string& node, const std::string& at, const std::string& type,
                            unsigned long) {
            calls.push_back({node, at, type});
            // Set after push_back, whose allocation could change errno; the caller reads it once
            // -1 comes back, as with mount(2).
            errno = c.kernelErrno;
            return c.kernelErrno == 0 ? 0 : -1;
        };
        VolumeMounts mounts(options);
        const VolumeTarget target{'E', "/dev/sdz1", {65, 145}, {65, 144}, false, false};
        const auto outcome = mounts.EnsureMounted(target, c.probed);

        const std::string at = folder.path() + "/volumes/E";
        if (c.kernelType) {
            // One call even where the kernel refuses: the next attempt goes to FUSE, not to the
            // kernel under another type.
            ASSERT_EQ(calls.size(), 1u) << c.what;
            EXPECT_EQ(calls[0].node, "/dev/sdz1") << c.what;
            EXPECT_EQ(calls[0].folder, at) << c.what;
            EXPECT_EQ(calls[0].type, c.kernelType) << c.what;
        } else {
            EXPECT_TRUE(calls.empty()) << c.what;
        }
        EXPECT_EQ(outcome.mountPoint, c.mounted ? std::optional(at) : std::nullopt) << c.what;
        EXPECT_NE(outcome.error.find(c.error), std::string::npos)
            << c.what << ": " << outcome.error;
    }
}

}  // namespace
