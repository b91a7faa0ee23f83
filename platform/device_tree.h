#pragma once
// Device tree: the interfaces and device instances the system knows, their
// parent chain and their removal.
//
// Texts keep the shapes the station parses: interface paths such as
// "\\?\usbstor#disk&ven_qz&prod_6041&rev_0100#0123456789&0#{53f56307-...}",
// instance IDs such as "USBSTOR\DISK&VEN_QZ&PROD_6041&REV_0100\0123456789&0"
// or "USB\VID_1F3C&PID_6A21\0123456789". Any thread may call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_codes.h"

namespace platform {

// A device-tree node; 0 is never a valid node.
using DevNode = std::uint32_t;

enum class InterfaceClass { Disk, Cdrom, UsbHub };
enum class SetupClass { DiskDrive, Cdrom };
enum class NodeProperty { Driver, DeviceDescription };

struct DeviceInstance {
    std::string instanceId;
    DevNode node = 0;
};

struct RemovalOutcome {
    bool ok = false;
    std::uint32_t vetoType = 0;  // 0 when nothing vetoed
    std::string vetoName;
};

class DeviceTree {
  public:
    virtual ~DeviceTree() = default;

    // Interface paths of the present interfaces of a class, in the system's
    // order; nullopt when the list cannot be made.
    virtual std::optional<std::vector<std::string>> listInterfaces(InterfaceClass cls) = 0;
    // Present device instances of a setup class; nullopt when none can be listed.
    virtual std::optional<std::vector<DeviceInstance>> listDevices(SetupClass cls) = 0;

    virtual DevNode root() = 0;
    // 0 when there is no such relative.
    virtual DevNode parent(DevNode node) = 0;
    virtual DevNode firstChild(DevNode node) = 0;
    virtual DevNode nextSibling(DevNode node) = 0;
    virtual std::optional<std::string> instanceId(DevNode node) = 0;
    virtual std::optional<std::string> property(DevNode node, NodeProperty which) = 0;

    // Query-and-remove of the node and everything below it, without restart.
    virtual RemovalOutcome removeSubtree(DevNode node) = 0;
    virtual RemovalOutcome requestEject(DevNode node) = 0;
};

}  // namespace platform
