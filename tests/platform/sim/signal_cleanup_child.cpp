// A child for the signal test: it starts a world as the station's main does,
// names the world's disk and lock folders on stdout and waits for a signal.
// The signal's thread removes the folders and exits with 128 + the signal.
#include <unistd.h>

#include <iostream>

#include "platform/sim/run_folders.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/world_loader.h"

int main(int argc, char** argv) {
    const sim::SignalCleanup signalCleanup;
    if (argc != 2) {
        std::cerr << "usage: signal_cleanup_child WORLD\n";
        return 2;
    }
    auto loaded = sim::LoadWorldFile(argv[1]);
    if (!loaded.ok()) {
        std::cerr << loaded.error << '\n';
        return 2;
    }
    sim::SimPlatform platform(std::move(*loaded.spec));
    const auto mutex = platform.simSystem().openNamedMutex("Global\\child");
    std::cout << platform.world().diskFolder().string() << '\n'
              << platform.simSystem().mutexFolder().string() << std::endl;
    for (;;) {
        ::pause();  // the signals are blocked here; only the cleanup's thread takes them
    }
}
