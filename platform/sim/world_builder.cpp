// Turning a WorldSpec into the live world: bridges, the hub tree with its
// ports, the device tree nodes, interfaces and volumes.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <utility>

#include "platform/sim/device_names.h"
#include "platform/sim/partition_volumes.h"
#include "platform/sim/run_folders.h"
#include "platform/sim/sim_world.h"
#include "platform/sim/world_loader_text.h"

namespace sim {

using platform::DevNode;
using platform::InterfaceClass;
using platform::StorageDeviceNumber;

namespace {

// Names the device node and also yields the interface path, so both describe the same disk.
constexpr std::string_view kSystemDiskId =
    "IDE\\DISKQZ_SYSTEM_DISK_____________________________1.00____\\5&1f2e3d4c&0&0.0.0";

// The name is made of a random number and a counter; the counter keeps two worlds of one process
// apart even if the random numbers repeat.
std::filesystem::path FreshTemporaryFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        const auto name = "qz-sim-" + std::to_string(random()) + "-" + std::to_string(++counter);
        // False means the folder already exists, and the next round tries another name; a failure
        // to create it throws.
        if (std::filesystem::create_directory(base / name)) {
            AdoptRunFolder(base / name);  // removed on a signal too
            return base / name;
        }
    }
}

}  // namespace

// Fills a World once, from its spec. Nodes, hubs and interfaces are appended in the order of the
// walk, and other records refer to nodes and hubs by number, so the order of the steps decides
// those numbers.
class WorldBuilder {
  public:
    explicit WorldBuilder(World& world) : world_(world) {}

    // The places must be indexed before the hub walk looks them up, the disk folder must be set
    // before the bridges are given it, and the bridges must be made before the walk fetches them.
    void build() {
        indexPlaces();
        makeDiskFolder();
        makeBridges();
        // This becomes node 1, the parent of the system disk and the host controllers. It is
        // pushed directly because addNode would index its parent, and 0 stands for none.
        world_.nodes_.push_back({"HTREE\\ROOT\\0", "", "", 0, {}, nullptr});
        addSystemDisk();
        for (std::size_t i = 0; i < world_.spec_.hubs.size(); ++i) {
            if (world_.spec_.hubs[i].isRoot) {
                addRootHub(i);
            }
        }
    }

  private:
    void makeDiskFolder() {
        world_.diskFolder_ = world_.spec_.diskFolder;
        // Only a folder made here is marked as owned, which lets the destructor remove it; a
        // folder from the spec outlives the world.
        if (world_.diskFolder_.empty()) {
            world_.diskFolder_ = FreshTemporaryFolder();
            world_.ownsDiskFolder_ = true;
        } else {
            std::filesystem::create_directories(world_.diskFolder_);
        }
    }

    void makeBridges() {
        const auto& spec = world_.spec_;
        // The bridges keep the order of the spec, so an index into spec.bridges also fits
        // bridges_; addBridge relies on that.
        for (const auto& bridge : spec.bridges) {
            BridgeEnvironment environment{world_.clock_, spec.flashTiming, spec.commandMs,
                                          world_.diskFolder_, &world_.deviceEvents_};
            world_.bridges_.push_back(std::make_unique<SimBridge>(bridge, environment));
        }
    }

    // Appends a node, links it to its parent and returns its number. Numbers count from 1, so the
    // size after the push is the new node's number, and node 5 sits at nodes_[4]. The parent must
    // already exist.
    DevNode addNode(DevNode parent, std::string instanceId, std::string driverKey,
                    std::string description, SimBridge* owner) {
        world_.nodes_.push_back({std::move(instanceId),
                                 std::move(driverKey),
                                 std::move(description),
                                 parent,
                                 {},
                                 owner});
        const auto node = static_cast<DevNode>(world_.nodes_.size());
        world_.nodes_[parent - 1].children.push_back(node);
        return node;
    }

    // One counter serves the classes together, so no two calls use the same number for a driver
    // key.
    std::string nextDriverKey(std::string_view classGuid) {
        return DriverKey(classGuid, driverKeys_++);
    }

    void addSystemDisk() {
        const auto node = addNode(1, std::string(kSystemDiskId), nextDriverKey(kDiskClassGuid),
                                  "QZ System Disk", nullptr);
        (void)node;
        const StorageDeviceNumber number{platform::kFileDeviceDisk, 0, 0};
        world_.interfaces_.push_back({InterfacePath(kSystemDiskId, kDiskInterfaceGuid),
                                      InterfaceClass::Disk, nullptr, InterfaceKind::Disk, number,
                                      0});
        // The system disk has taken 0, so the first bridge disk of the walk becomes disk 1.
        nextDiskNumber_ = 1;
        // A bridge drive with the system drive's letter holds the system (a
        // system started from a USB disk): the system disk shows no volume then.
        if (bridgeVolumeHolds(world_.spec_.systemDrive)) {
            return;
        }
        const StorageDeviceNumber volumeNumber{platform::kFileDeviceDisk, 0, 1};
        world_.volumes_.push_back(
            {world_.spec_.systemDrive, nullptr, false, InterfaceKind::Disk, volumeNumber});
    }

    bool bridgeVolumeHolds(char letter) const {
        for (const auto& bridge : world_.spec_.bridges) {
            for (const auto* drive : {&bridge.master, &bridge.slave}) {
                if (*drive && (*drive)->volumes.find(letter) != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    }

    void addRootHub(std::size_t index) {
        const HubSpec& hub = world_.spec_.hubs[index];
        const auto controller = addNode(1, ControllerInstanceId(hub), nextDriverKey(kUsbClassGuid),
                                        hub.controller, nullptr);
        const auto node = addNode(controller, RootHubInstanceId(hub), nextDriverKey(kUsbClassGuid),
                                  "USB Root Hub", nullptr);
        addHub(index, node, 0);
    }

    // Records a hub, then walks its ports depth first. Its index in hubs_ follows the walk and can
    // differ from its index in the spec: a hub listed last may be entered second.
    void addHub(std::size_t index, DevNode node, int depth) {
        const std::size_t entry = world_.hubs_.size();
        {
            HubEntry hub;
            hub.spec = world_.spec_.hubs[index];
            hub.depth = depth;
            hub.node = node;
            hub.interfacePath =
                InterfacePath(world_.nodes_[node - 1].instanceId, kHubInterfaceGuid);
            hub.ports.resize(hub.spec.ports);
            world_.hubs_.push_back(std::move(hub));
        }
        // The last field is the hub's index in hubs_, which leads from the interface back to its
        // hub.
        world_.interfaces_.push_back({world_.hubs_[entry].interfacePath,
                                      InterfaceClass::UsbHub,
                                      nullptr,
                                      InterfaceKind::Disk,
                                      {},
                                      entry});
        // Copied, because hubs found below append to hubs_ during this loop and could leave a
        // reference into it dangling; the entry is looked up by index each time for the same
        // reason.
        const std::string name = world_.hubs_[entry].spec.name;
        for (std::uint32_t port = 1; port <= world_.hubs_[entry].spec.ports; ++port) {
            addPort(entry, name, port, node, depth);
        }
    }

    // What the world record plugs into each port, found by hash: a world of
    // thousands of bridges is built in one pass. The first device named for
    // a port takes it, hubs before bridges.
    void indexPlaces() {
        const auto& spec = world_.spec_;
        for (std::size_t i = 0; i < spec.hubs.size(); ++i) {
            if (!spec.hubs[i].isRoot) {
                places_.try_emplace(PlaceKey(spec.hubs[i].place), PortEntry::Kind::Hub, i);
            }
        }
        for (std::size_t i = 0; i < spec.bridges.size(); ++i) {
            places_.try_emplace(PlaceKey(spec.bridges[i].place), PortEntry::Kind::Bridge, i);
        }
    }

    // Lower case on both sides makes hub names match whatever their case: a place on H1 port 3 and
    // hub h1 port 3 both give h1:3.
    static std::string PlaceKey(const UsbPlace& place) {
        return Lower(place.hub + ":" + std::to_string(place.port));
    }

    // A hub there is walked at once.
    void addPort(std::size_t hubEntry, const std::string& hubName, std::uint32_t port,
                 DevNode hubNode, int depth) {
        const auto found = places_.find(PlaceKey({hubName, port}));
        if (found == places_.end()) {
            return;
        }
        const auto [kind, i] = found->second;
        if (kind == PortEntry::Kind::Hub) {
            // The child's entry does not exist yet. addHub appends it below, and addNode leaves
            // hubs_ alone, so the present size is its index: with two hubs recorded, the child
            // becomes entry 2.
            world_.hubs_[hubEntry].ports[port - 1] = {PortEntry::Kind::Hub, world_.hubs_.size()};
            const auto node =
                addNode(hubNode, ExternalHubInstanceId(world_.spec_.hubs[i], depth + 1),
                        nextDriverKey(kUsbClassGuid), "Generic USB Hub", nullptr);
            addHub(i, node, depth + 1);
        } else {
            world_.hubs_[hubEntry].ports[port - 1] = {PortEntry::Kind::Bridge, i};
            addBridge(i, hubNode, depth + 1);
        }
    }

    // Storage is added before volumes, because the volumes carry the device numbers handed out
    // there. The depth is that of the device on the port: 1 for a bridge on a root hub.
    void addBridge(std::size_t index, DevNode hubNode, int depth) {
        SimBridge* bridge = world_.bridges_[index].get();
        const BridgeSpec& spec = bridge->spec();
        const bool uas = spec.transport == BridgeTransport::Uas;
        const auto usbNode =
            addNode(hubNode, UsbDeviceInstanceId(spec, depth), nextDriverKey(kUsbClassGuid),
                    uas ? "USB Attached SCSI (UAS) Mass Storage Device" : "USB Mass Storage Device",
                    bridge);
        // Sized for all bridges at once, since the walk may reach bridge 5 before bridge 0; later
        // calls change nothing.
        world_.usbNodes_.resize(world_.bridges_.size());
        world_.usbNodes_[index] = usbNode;
        const bool both = spec.diskInterface && spec.cdromInterface;
        StorageDeviceNumber diskNumber{};
        StorageDeviceNumber cdromNumber{};
        if (spec.diskInterface) {
            diskNumber = {platform::kFileDeviceDisk, nextDiskNumber_++, 0};
            addStorage(bridge, usbNode, false, 0, depth, diskNumber);
        }
        if (spec.cdromInterface) {
            cdromNumber = {platform::kFileDeviceCdrom, nextCdromNumber_++, 0};
            // Beside a disk the CD-ROM takes LUN 1; alone it is LUN 0.
            addStorage(bridge, usbNode, true, both ? 1 : 0, depth, cdromNumber);
        }
        addVolumes(bridge, spec.master, false, diskNumber, cdromNumber);
        addVolumes(bridge, spec.slave, true, diskNumber, cdromNumber);
    }

    void addStorage(SimBridge* bridge, DevNode usbNode, bool cdrom, int lun, int depth,
                    StorageDeviceNumber number) {
        const BridgeSpec& spec = bridge->spec();
        const std::string id = StorageInstanceId(spec, cdrom, lun, depth);
        const auto node =
            addNode(usbNode, id, nextDriverKey(cdrom ? kCdromClassGuid : kDiskClassGuid),
                    spec.inquiryVendor + " " + spec.inquiryProduct + " USB Device", bridge);
        world_.nodes_[node - 1].reenumerates = true;
        const auto cls = cdrom ? InterfaceClass::Cdrom : InterfaceClass::Disk;
        const auto path = InterfacePath(id, cdrom ? kCdromInterfaceGuid : kDiskInterfaceGuid,
                                        spec.interfacePathInCapitals);
        // The bridge and the world's interface list must hold the same path.
        bridge->addInterface(cls, path);
        world_.interfaces_.push_back(
            {path, cls, bridge, cdrom ? InterfaceKind::Cdrom : InterfaceKind::Disk, number, 0});
    }

    void addVolumes(SimBridge* bridge, const std::optional<DriveSpec>& drive, bool onSlave,
                    StorageDeviceNumber diskNumber, StorageDeviceNumber cdromNumber) {
        if (!drive) {
            return;
        }
        // Without a CD-ROM interface, an ATAPI drive's volumes are listed on the disk interface.
        const bool cdrom = drive->kind == DriveKind::Atapi && bridge->spec().cdromInterface;
        // Both drives share one disk number, so the slave's partitions go on after the master's:
        // volumes EF on the master take 1 and 2, and G on the slave gets 3.
        std::uint32_t partition =
            onSlave && bridge->spec().master
                ? 1 + static_cast<std::uint32_t>(bridge->spec().master->volumes.size())
                : 1;
        for (const char letter : drive->volumes) {
            StorageDeviceNumber number = cdrom ? cdromNumber : diskNumber;
            // CD-ROM volumes get partition 0 and leave the count as it is.
            number.partitionNumber = cdrom ? 0 : partition++;
            world_.volumes_.push_back({letter, bridge, onSlave,
                                       cdrom ? InterfaceKind::Cdrom : InterfaceKind::Disk, number});
        }
    }

    World& world_;
    // The index refers to spec_.hubs or spec_.bridges, as the kind says.
    std::unordered_map<std::string, std::pair<PortEntry::Kind, std::size_t>> places_;
    int driverKeys_ = 0;
    std::uint32_t nextDiskNumber_ = 0;
    std::uint32_t nextCdromNumber_ = 0;
};

World::World(WorldSpec spec, SimClock& clock)
    : spec_(std::move(spec)),
      clock_(clock),
      deviceEvents_([this] { pumpDeviceEvents(); }),
      partitionVolumes_(std::make_unique<PartitionVolumes>(*this)) {
    // Runs in the body, when the members exist: the bridges are handed the address of
    // deviceEvents_.
    WorldBuilder(*this).build();
}

World::~World() {
    bridges_.clear();  // closes the image files first
    if (ownsDiskFolder_) {
        RemoveRunFolder(diskFolder_);
    }
}

}  // namespace sim
