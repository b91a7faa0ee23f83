#include "fake_sysfs.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace linuxtest {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "qz-linux-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

void FakeSysfs::AddNode(const std::string& folder, const std::string& name, unsigned major,
                        unsigned minor, const std::string& devType, const std::string& linkKind) {
    const std::string dev = std::to_string(major) + ":" + std::to_string(minor);
    WriteFile(folder + "/dev", dev + "\n");
    WriteFile(folder + "/uevent", "MAJOR=" + std::to_string(major) +
                                      "\nMINOR=" + std::to_string(minor) + "\nDEVNAME=" + name +
                                      "\nDEVTYPE=" + devType + "\n");
    fs::create_directories(root() + "/dev/" + linkKind);
    fs::create_directory_symlink(folder, root() + "/dev/" + linkKind + "/" + dev);
}

void FakeSysfs::AddDisk(const std::string& name, unsigned major, unsigned minor,
                        std::optional<std::string> maxSectorsKb) {
    const std::string scsiDevice = root() + "/devices/usb1/host6/target6:0:0/" + name + "-lun";
    const std::string folder = scsiDevice + "/block/" + name;
    fs::create_directories(folder + "/queue");
    if (maxSectorsKb) {
        WriteFile(folder + "/queue/max_sectors_kb", *maxSectorsKb + "\n");
    }
    AddNode(folder, name, major, minor, "disk", "block");
    diskFolders_[name] = scsiDevice;
}

void FakeSysfs::AddPartition(const std::string& disk, const std::string& name, unsigned major,
                             unsigned minor, unsigned number) {
    const std::string folder = diskFolders_.at(disk) + "/block/" + disk + "/" + name;
    WriteFile(folder + "/partition", std::to_string(number) + "\n");
    AddNode(folder, name, major, minor, "partition", "block");
}

void FakeSysfs::AddScsiGeneric(const std::string& disk, unsigned minor) {
    const std::string scsiDevice =
        disk.empty() ? root() + "/devices/usb1/host7/target7:0:0/scanner" : diskFolders_.at(disk);
    const std::string node = scsiDevice + "/scsi_generic/sg" + std::to_string(minor);
    fs::create_directories(scsiDevice);
    WriteFile(node + "/dev", "21:" + std::to_string(minor) + "\n");
    fs::create_directory_symlink(scsiDevice, node + "/device");
    fs::create_directories(root() + "/dev/char");
    fs::create_directory_symlink(node, root() + "/dev/char/21:" + std::to_string(minor));
}

}  // namespace linuxtest
