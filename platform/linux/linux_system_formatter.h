#pragma once
// The system formatter on Linux: none yet (the mkfs tools come later), so it
// is unavailable and a format call reports no events.
#include "platform/system_formatter.h"

namespace linuxbackend {

class LinuxSystemFormatter final : public platform::SystemFormatter {
  public:
    bool available() override { return false; }
    void format(const platform::FormatRequest&, const platform::FormatCallback&) override {}
};

}  // namespace linuxbackend
