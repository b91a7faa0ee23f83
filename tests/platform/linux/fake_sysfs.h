#pragma once
// A small sysfs tree in a unique temporary folder, shaped like the kernel's:
// devices/<scsi device>/block/<disk>[/<partition>], a generic SCSI node under
// devices/<scsi device>/scsi_generic/, and the dev/block and dev/char links.
#include <map>
#include <optional>
#include <string>

namespace linuxtest {

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class FakeSysfs {
  public:
    const std::string& root() const { return folder_.path(); }

    // A whole disk; maxSectorsKb is written as given (nullopt: no such file).
    void AddDisk(const std::string& name, unsigned major, unsigned minor,
                 std::optional<std::string> maxSectorsKb = std::nullopt);
    void AddPartition(const std::string& disk, const std::string& name, unsigned major,
                      unsigned minor, unsigned number);
    // /dev/char/21:minor for the SCSI device of disk (empty: a device with no
    // block device, such as a scanner).
    void AddScsiGeneric(const std::string& disk, unsigned minor);

  private:
    TempFolder folder_;
    std::map<std::string, std::string> diskFolders_;

    void AddNode(const std::string& folder, const std::string& name, unsigned major, unsigned minor,
                 const std::string& devType, const std::string& linkKind);
};

void WriteFile(const std::string& path, const std::string& text);

}  // namespace linuxtest
