// QZMassProd: starts on the simulated world given with --world FILE, or on
// this machine's devices.
#include <cstring>
#include <iostream>
#include <memory>

#include "platform/linux/linux_platform.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_loader.h"
#include "station/bridge_listing.h"

namespace {

std::unique_ptr<platform::Platform> MakePlatform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--world") == 0) {
            auto loaded = sim::LoadWorldFile(argv[i + 1]);
            if (!loaded.ok()) {
                std::cerr << "QZMassProd: " << loaded.error << '\n';
                return nullptr;
            }
            sim::SimPlatformOptions options;
            options.clock = sim::ClockChoice{sim::ClockKind::Real, 1.0};
            return std::make_unique<sim::SimPlatform>(std::move(*loaded.spec), options);
        }
    }
    return std::make_unique<linuxbackend::LinuxPlatform>();
}

}  // namespace

int main(int argc, char** argv) {
    auto machine = MakePlatform(argc, argv);
    if (!machine) {
        return 1;
    }
    platform::install(machine.get());
    station::PrintBridges(station::ListBridges(), std::cout);
    platform::install(nullptr);
    return 0;
}
