#pragma once
// What every port worker of one run shares, read-only: the live values the
// run's preparation left, the station switches as it found them, the window
// it tells of progress, the configuration-memory image each worker copies at
// its start, and the firmware image the programming steps read.
//
// The run fills one RunContext before it starts the workers and keeps it
// alive, unchanged, until the last of them has ended; the workers only read
// it, so no lock guards it.
#include <array>
#include <cstdint>
#include <span>

#include "records/production_settings.h"
#include "station/live_values.h"
#include "station/run_host.h"
#include "station/station_switches.h"

namespace station {

struct RunContext {
    // The main window's settings record and controls, snapshotted once the
    // preparation is done.
    LiveValues live;
    // The station-wide switches and batch flags, taken at the same moment;
    // workers never read the atomics themselves.
    StationSwitches switches;
    // Every WM_PORT_STATUS of a worker goes to host.PostPortStatus().
    RunHost* host = nullptr;
    // The main window's configuration-memory image as the preparation built
    // it; each worker programs from its own copy of it.
    std::array<std::uint8_t, records::kEepromImageBytes> eepromImage{};
    // The loaded firmware file; empty when no firmware update is on.
    std::span<const std::uint8_t> firmwareImage;
};

}  // namespace station
