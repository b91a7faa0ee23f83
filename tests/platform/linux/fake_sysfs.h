#pragma once
// A small sysfs tree in a unique temporary folder, shaped like the kernel's.
//
// Block side: devices/<scsi device>/block/<disk>[/<partition>], a generic SCSI
// node under devices/<scsi device>/scsi_generic/, and the dev/block and
// dev/char links.
//
// USB side: real device folders under devices/pci0000:00/<controller>/usbB/...,
// the bus/usb/devices links to them, interface folders whose driver link
// leads into bus/usb/drivers/<name>, hub port folders ("usb1-port3" in the
// root hub's "1-0:1.0", "1-4-port3" in "1-4:1.0") with peer links between
// the halves of a USB 3 hub, and SCSI devices hostH/targetH:C:T/H:C:T:L with
// their block and generic nodes and the bus/scsi/devices, class/block, block
// and dev links.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// What one USB device's attributes say. The descriptors file is made from
// these fields (a device descriptor, then a configuration descriptor).
struct FakeUsbDevice {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t deviceClass = 0;          // 0x09: a hub
    std::uint8_t interfaceClass = 0x08;    // of its one interface (a hub's is 0x09): mass storage
    std::uint16_t usbVersion = 0x0200;     // bcdUSB
    std::uint16_t deviceVersion = 0x0100;  // bcdDevice
    std::string speed = "480";
    int deviceNumber = 1;
    int ports = 0;  // "maxchild"; a hub also gets its hub interface and port folders
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serial;
};

struct FakePartition {
    std::string name;  // "sdb1"
    unsigned number = 1;
    unsigned minor = 0;  // under the disk's major
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

// One SCSI device: INQUIRY strings are written padded as the kernel shows
// them (8, 16 and 4 characters).
struct FakeScsiDevice {
    int host = 0, channel = 0, target = 0, lun = 0;
    unsigned type = 0;  // 0 disk, 5 cdrom
    std::string vendor, model, revision;
    std::string block;  // "sdb"; empty: no block device bound
    unsigned major = 8, minor = 0;
    bool removable = false;
    std::uint64_t size = 0;
    std::vector<FakePartition> partitions;
    std::optional<unsigned> generic;  // N of sgN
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

    // A host controller's root hub "usbB" at devices/<controller>/usbB, with
    // its hub interface "B-0:1.0" and port folders.
    std::string AddRootHub(const std::string& controller, int bus, const FakeUsbDevice& device);
    // The device on a hub's port: "B-P" on a root hub, "<hub>.P" below.
    std::string AddUsbDevice(const std::string& hub, int port, const FakeUsbDevice& device);
    // Interface "<device>:1.<number>" bound to driver (empty: unbound); its folder.
    std::string AddUsbInterface(const std::string& device, int number, const std::string& driver);
    // Peer links both ways between a USB 2 and a SuperSpeed hub port.
    void LinkPortPeers(const std::string& hub, int port, const std::string& peerHub, int peerPort);
    // A SCSI device below parent (a folder under the root, such as a USB
    // interface folder or "devices/pci0000:00/0000:00:17.0/ata1"); its folder.
    std::string AddScsiDevice(const std::string& parent, const FakeScsiDevice& device);
    // A device mapper or md device over the named block devices or partitions.
    void AddVirtualBlock(const std::string& name, unsigned major, unsigned minor,
                         const std::vector<std::string>& slaves);
    // A btrfs file system over the named block devices or partitions
    // (fs/btrfs/<uuid>/devices).
    void AddBtrfs(const std::string& uuid, const std::vector<std::string>& devices);

    // The folders made so far, by sysfs name.
    const std::string& UsbFolder(const std::string& device) const { return usbFolders_.at(device); }
    std::string PortFolder(const std::string& hub, int port) const;
    const std::string& BlockFolder(const std::string& name) const { return blockFolders_.at(name); }

  private:
    TempFolder folder_;
    std::map<std::string, std::string> diskFolders_;
    std::map<std::string, std::string> usbFolders_;
    std::map<std::string, std::string> blockFolders_;

    void AddNode(const std::string& folder, const std::string& name, unsigned major, unsigned minor,
                 const std::string& devType, const std::string& linkKind);
    void WriteUsbDevice(const std::string& name, const std::string& folder,
                        const FakeUsbDevice& device);
    void AddHubPorts(const std::string& hub, const std::string& interface, int ports);
    void AddScsiLinks(const std::string& folder, const FakeScsiDevice& device);
    void AddBlockDevice(const std::string& scsiFolder, const FakeScsiDevice& device);
    void AddGenericNode(const std::string& scsiFolder, unsigned number);
};

void WriteFile(const std::string& path, const std::string& text);
// A link at linkPath to target, relative as the kernel makes them.
void LinkRelative(const std::string& target, const std::string& linkPath);

}  // namespace linuxtest
