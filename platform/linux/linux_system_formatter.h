#pragma once
// The system formatter on Linux: NTFS through mkntfs (ntfs-3g), exFAT
// through mkfs.exfat (exfatprogs), run as child processes on the partition
// node behind the drive letter, after its mounts are taken off.
//
//   LinuxSystemFormatter formatter({.resolve = letters, .unmount = unmounter});
//   formatter.format({.root = "E:\\", .fileSystem = "NTFS"}, onEvent);
//
// Every call ends with one Done event: 1 only when the tool exited with
// status 0 and printed no failure. A callback that returns false is not
// called again until that Done, which is then 0: a tool stopped midway
// leaves a volume that is neither the old one nor a new one, so it is let
// finish, and the format does not count.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/child_process.h"
#include "platform/linux/volume_target.h"
#include "platform/system_formatter.h"

namespace linuxbackend {

struct SystemFormatterOptions {
    // Without one no letter has a volume, and the formatter is unavailable.
    VolumeResolver resolve;
    // Without one no volume is formatted: its mounts could not be taken off.
    Unmounter unmount;
    ToolFinder findTool;  // empty: FindSystemTool
    // Where the reasons for a failure go; empty: platform::DebugLine.
    std::function<void(std::string_view line)> debugLine;
};

class LinuxSystemFormatter final : public platform::SystemFormatter {
  public:
    using Options = SystemFormatterOptions;

    explicit LinuxSystemFormatter(Options options = {});

    // True when letters resolve and mkntfs or mkfs.exfat is there.
    bool available() override;
    void format(const platform::FormatRequest& request,
                const platform::FormatCallback& onEvent) override;

  private:
    Options options_;
};

}  // namespace linuxbackend
