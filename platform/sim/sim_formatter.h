#pragma once
// The system formatter of the simulated world. A format of a bridge volume
// gives it the new file system, label and serial number and empties it (the
// volume's folder goes, so all its space is free again), and writes a boot
// sector that names the file system, so that whoever reads the partition
// later finds it. World::formatterPlan() decides whether the formatter is
// there and how each format ends (formatter_plan.h). A volume that someone
// holds open, the system volume, an optical drive and an unknown file
// system are refused with their event and a failed completion. A finished
// format raises the dialog the system shows then (sim_system_dialogs.h).
#include "platform/sim/formatter_plan.h"
#include "platform/sim/sim_world.h"
#include "platform/system_formatter.h"

namespace sim {

class SimFormatter final : public platform::SystemFormatter {
  public:
    explicit SimFormatter(World& world) : world_(world) {}

    bool available() override;
    void format(const platform::FormatRequest& request,
                const platform::FormatCallback& onEvent) override;

  private:
    FormatOutcome run(const platform::FormatRequest& request,
                      const platform::FormatCallback& onEvent);
    void formatVolume(const VolumeEntry& volume, const std::string& fileSystem,
                      const std::string& label);

    World& world_;
};

}  // namespace sim
