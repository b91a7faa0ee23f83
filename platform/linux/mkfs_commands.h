#pragma once
// The tools that make the file systems the station asks of the system
// formatter, one table row per file system: how each is called and what its
// messages mean. FAT32 has no row: the station formats FAT32 itself.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_formatter.h"

namespace linuxbackend {

// A text a tool prints when it refuses, and the event that says why.
struct ToolMessage {
    std::string_view text;
    platform::FormatEvent event;
};

struct MkfsTool {
    std::string_view fileSystem;   // the station's name: "NTFS", "EXFAT"
    std::string_view program;      // looked up in the system folders
    std::string_view package;      // the Debian package that has it
    std::string_view quickOption;  // "" when the tool has none
    std::string_view fullOption;
    std::string_view forceOption;    // to format a partition node as it is
    std::string_view clusterOption;  // followed by the size in bytes
    std::string_view labelOption;
    // Ends the options before the node; "" where the tool does not take it
    // (the node is an absolute path, so it never reads as an option).
    std::string_view endOfOptions;
    std::size_t labelLimit;  // in UTF-16 code units, as the volume keeps it
    // A line printed when the format failed, even with a successful status.
    std::string_view failureLine;
    std::span<const ToolMessage> messages;
};

std::span<const MkfsTool> MkfsTools();

// The row for a file system name, in any case; nullptr when no tool here
// makes it.
const MkfsTool* MkfsToolFor(std::string_view fileSystem);

// The tool's arguments to format `node`: each option, the label and the node
// one element apiece, for a process started without a shell.
std::vector<std::string> MkfsArguments(const MkfsTool& tool, const platform::FormatRequest& request,
                                       std::string_view node);

// The event a line of the tool's output stands for; nullopt for any other.
std::optional<platform::FormatEvent> MessageEvent(const MkfsTool& tool, std::string_view line);

// True when this line says the format failed, whatever the exit status.
bool ReportsFailure(const MkfsTool& tool, std::string_view line);

// The label cut to at most `units` UTF-16 code units, at a character
// boundary of its UTF-8.
std::string LabelWithin(std::string_view label, std::size_t units);

}  // namespace linuxbackend
