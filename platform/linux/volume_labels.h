#pragma once
// Setting a volume's label with the file system's own tool (ntfslabel,
// exfatlabel, fatlabel). The volume must not be mounted: the caller takes
// its mounts off first.
#include <string>

#include "platform/device_io.h"  // CallOutcome
#include "platform/linux/volume_mounts.h"

namespace linuxbackend {

struct LabelOutcome {
    platform::CallOutcome call;
    std::string message;  // why it failed, for the debug output
};

// fsType is libblkid's TYPE of the volume on node.
LabelOutcome WriteVolumeLabel(const std::string& node, const std::string& fsType,
                              const std::string& label, const ToolFinder& findTool);

}  // namespace linuxbackend
