#include "platform/linux/volume_labels.h"

#include <optional>
#include <vector>

#include "platform/linux/mkfs_commands.h"  // LabelWithin

namespace linuxbackend {
namespace {

// The tool of each file system: <tool> [--] <node> <label>. Where the tool
// takes "--", it ends the options so that no label is read as one; where
// it does not, a label that begins with '-' is refused. fatlabel refuses an
// empty label and removes the label with -r instead.
struct LabelTool {
    std::string_view probed;
    std::string_view tool;
    std::string_view package;  // the Debian package that has the tool
    std::size_t maxLabel;      // the longest label the file system holds, in UTF-16 units
    bool endsOptions;          // takes "--"
    bool resetsEmpty;          // an empty label is "-r" without a label
};
constexpr LabelTool kLabelTools[] = {
    {"ntfs", "ntfslabel", "ntfs-3g", 32, false, false},
    {"exfat", "exfatlabel", "exfatprogs", 11, false, false},
    {"vfat", "fatlabel", "dosfstools", 11, true, true},
};

// A label tool rewrites a few sectors; one that takes longer hangs on its disk.
constexpr std::chrono::seconds kLabelToolTimeout{60};

LabelOutcome Failed(platform::ErrorCode error, std::string message) {
    return {{false, error}, std::move(message)};
}

const LabelTool* ToolOf(const std::string& fsType) {
    for (const auto& entry : kLabelTools) {
        if (entry.probed == fsType) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<std::string> LabelArguments(const LabelTool& tool, const std::string& node,
                                        const std::string& label) {
    std::vector<std::string> arguments;
    if (tool.resetsEmpty && label.empty()) {
        arguments.emplace_back("-r");
    }
    if (tool.endsOptions) {
        arguments.emplace_back("--");
    }
    arguments.push_back(node);
    if (!label.empty() || !tool.resetsEmpty) {
        arguments.push_back(label);
    }
    return arguments;
}

// Why the tool cannot be given this label; nullopt when it can.
std::optional<std::string> LabelRefusal(const LabelTool& tool, const std::string& label) {
    if (LabelWithin(label, tool.maxLabel) != label) {
        return "the label is longer than " + std::to_string(tool.maxLabel) + " characters";
    }
    if (!tool.endsOptions && !label.empty() && label.front() == '-') {
        return std::string(tool.tool) + " would read a label that begins with '-' as an option";
    }
    return std::nullopt;
}

}  // namespace

std::string LabelThatFits(const std::string& fsType, const std::string& label) {
    const LabelTool* tool = ToolOf(fsType);
    return tool == nullptr ? label : LabelWithin(label, tool->maxLabel);
}

LabelOutcome WriteVolumeLabel(const std::string& node, const std::string& fsType,
                              const std::string& label, const ToolFinder& findTool) {
    const LabelTool* tool = ToolOf(fsType);
    if (tool == nullptr) {
        return Failed(platform::kErrorInvalidParameter, "no label can be set on " + fsType);
    }
    if (auto refusal = LabelRefusal(*tool, label)) {
        return Failed(platform::kErrorInvalidParameter, std::move(*refusal));
    }
    const auto program = findTool(tool->tool);
    if (!program) {
        return Failed(platform::kErrorNotSupported, std::string(tool->tool) +
                                                        " is missing (install the Debian package " +
                                                        std::string(tool->package) + ")");
    }
    const auto result =
        RunProcess({*program, LabelArguments(*tool, node, label), {}, kLabelToolTimeout});
    if (!result.succeeded()) {
        return Failed(platform::kErrorAccessDenied,
                      std::string(tool->tool) +
                          " failed: " + (result.error.empty() ? result.lastLines : result.error));
    }
    return {{true, platform::kErrorNone}, {}};
}

}  // namespace linuxbackend
