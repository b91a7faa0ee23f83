/*
 * Describes the external format tools as data and builds their command lines. MkfsToolFor picks a
 * table row by file system name, and MkfsArguments turns that row and a request into arguments.
 * MessageEvent and ReportsFailure then interpret the tool's output one line at a time, using the
 * same row. Nothing here runs a tool or keeps state.
 */
#include "platform/linux/mkfs_commands.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace linuxbackend {
namespace {

using platform::FormatEvent;

// mkntfs (ntfs-3g), as it words its refusals.
constexpr std::array<ToolMessage, 7> kMkntfsMessages = {{
    {"It must be equal to, or larger than, the sector size", FormatEvent::ClusterSizeTooSmall},
    {"Number of clusters exceeds 32 bits", FormatEvent::ClusterSizeTooSmall},
    {"It cannot be more that 4096 times the size of the sector size",
     FormatEvent::ClusterSizeTooBig},
    {"The maximum cluster size is", FormatEvent::ClusterSizeTooBig},
    {"Device is too small", FormatEvent::VolumeTooSmall},
    {"Device is too large to hold an NTFS volume", FormatEvent::VolumeTooBig},
    {" is mounted.", FormatEvent::VolumeInUse},
}};

// mkfs.exfat (exfatprogs). Its "too small or big cluster size" names no
// side, so it stays a plain failure.
constexpr std::array<ToolMessage, 3> kMkfsExfatMessages = {{
    {"is smaller than sector size", FormatEvent::ClusterSizeTooSmall},
    {"cluster size is too small", FormatEvent::ClusterSizeTooSmall},
    {"exceeds max cluster size", FormatEvent::ClusterSizeTooBig},
}};

// exfatprogs 1.2 prints its failure line yet exits 0 for some refusals (a
// cluster size past the largest), so that line is what counts.
constexpr std::array<MkfsTool, 2> kTools = {{
    {.fileSystem = "NTFS",
     .program = "mkntfs",
     .package = "ntfs-3g",
     .quickOption = "-Q",
     .fullOption = "",
     .forceOption = "-F",
     .clusterOption = "-c",
     .labelOption = "-L",
     .endOfOptions = "",
     .labelLimit = 32,
     .failureLine = "",
     .messages = kMkntfsMessages},
    {.fileSystem = "EXFAT",
     .program = "mkfs.exfat",
     .package = "exfatprogs",
     .quickOption = "",
     .fullOption = "--full-format",
     .forceOption = "",
     .clusterOption = "-c",
     .labelOption = "-L",
     .endOfOptions = "--",
     .labelLimit = 11,
     .failureLine = "exFAT format fail!",
     .messages = kMkfsExfatMessages},
}};

// The four-iterator std::equal also compares lengths, so a mere prefix of a name does not match.
// The casts are needed because toupper is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

// An empty option is left out, since the tool would otherwise receive an empty argument.
void AddOption(std::vector<std::string>& arguments, std::string_view option) {
    if (!option.empty()) {
        arguments.emplace_back(option);
    }
}

// The bytes and UTF-16 units of the UTF-8 character that starts with this
// byte; a stray byte counts as one of each.
std::pair<std::size_t, std::size_t> CharacterSize(unsigned char lead) {
    if (lead >= 0xF0) {
        return {4, 2};
    }
    if (lead >= 0xE0) {
        return {3, 1};
    }
    if (lead >= 0xC0) {
        return {2, 1};
    }
    return {1, 1};
}

}  // namespace

std::span<const MkfsTool> MkfsTools() {
    return kTools;
}

// The pointer refers to the static table, so it stays valid and must not be freed; an unknown file
// system gives nullptr.
const MkfsTool* MkfsToolFor(std::string_view fileSystem) {
    const auto found = std::find_if(kTools.begin(), kTools.end(), [&](const MkfsTool& tool) {
        return SameName(tool.fileSystem, fileSystem);
    });
    return found == kTools.end() ? nullptr : &*found;
}

// Options come first and the node last, after any end-of-options mark. A quick NTFS request with
// 4096-byte clusters starts with -Q -F -c 4096. An option and its value are separate arguments, so
// a label with spaces stays whole. Zero clusterBytes leaves the size to the tool.
std::vector<std::string> MkfsArguments(const MkfsTool& tool, const platform::FormatRequest& request,
                                       std::string_view node) {
    std::vector<std::string> arguments;
    AddOption(arguments, request.quick ? tool.quickOption : tool.fullOption);
    AddOption(arguments, tool.forceOption);
    if (request.clusterBytes != 0) {
        arguments.emplace_back(tool.clusterOption);
        arguments.push_back(std::to_string(request.clusterBytes));
    }
    // Tested after the cut, so a label of which nothing fits adds no option.
    if (const std::string label = LabelWithin(request.label, tool.labelLimit); !label.empty()) {
        arguments.emplace_back(tool.labelOption);
        arguments.push_back(label);
    }
    AddOption(arguments, tool.endOfOptions);
    arguments.emplace_back(node);
    return arguments;
}

// Matches by substring, as the tools put figures and names around the fixed words. The first match
// in table order wins.
std::optional<platform::FormatEvent> MessageEvent(const MkfsTool& tool, std::string_view line) {
    for (const auto& message : tool.messages) {
        if (line.find(message.text) != std::string_view::npos) {
            return message.event;
        }
    }
    return std::nullopt;
}

bool ReportsFailure(const MkfsTool& tool, std::string_view line) {
    // The emptiness test matters: find locates an empty string in any line, so a tool without a
    // failure line would seem to fail at once.
    return !tool.failureLine.empty() && line.find(tool.failureLine) != std::string_view::npos;
}

// Cuts only between characters, so the result never ends in a partial sequence. With a limit of 2,
// an "a" followed by a four-byte character yields just "a": that character needs two UTF-16 units
// and only one is left.
std::string LabelWithin(std::string_view label, std::size_t units) {
    std::size_t bytes = 0;
    std::size_t used = 0;
    while (bytes < label.size()) {
        const auto [size, width] = CharacterSize(static_cast<unsigned char>(label[bytes]));
        if (used + width > units || bytes + size > label.size()) {
            break;  // it does not fit, or its last bytes are missing
        }
        used += width;
        bytes += size;
    }
    return std::string(label.substr(0, bytes));
}

}  // namespace linuxbackend
