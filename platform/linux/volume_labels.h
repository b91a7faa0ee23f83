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

// The label cut to what the file system holds, at a whole character (as the
// formatter cuts it); unchanged for a file system without a label tool.
std::string LabelThatFits(const std::string& fsType, const std::string& label);

// fsType is libblkid's TYPE of the volume on node. A label that does not fit
// whole is refused.
LabelOutcome WriteVolumeLabel(const std::string& node, const std::string& fsType,
                              const std::string& label, const ToolFinder& findTool);

}  // namespace linuxbackend
