/*
 * Builds specs of simulated worlds and the platform that runs them. The spec helpers take and
 * return values, so their calls can be nested.
 */
#include "tests/support/sim_world.h"

#include <utility>

#include "platform/sim/world_loader.h"
#include "tests/support/temporary_folder.h"

namespace support {

sim::SimPlatformOptions ClockOptions(sim::ClockChoice clock) {
    sim::SimPlatformOptions options;
    options.clock = clock;
    return options;
}

sim::WorldSpec InTestProcess(sim::WorldSpec spec) {
    if (spec.mutexFolder.empty()) {
        spec.mutexFolder = ProcessMutexFolder();
    }
    return spec;
}

sim::HubSpec RootHubSpec(const std::string& name, std::uint8_t ports) {
    sim::HubSpec root;
    root.name = name;
    root.isRoot = true;
    root.ports = ports;
    return root;
}

sim::WorldSpec OneRootWorld(const std::string& name, std::uint8_t ports) {
    sim::WorldSpec world;
    world.name = name;
    world.hubs.push_back(RootHubSpec("root", ports));
    return world;
}

sim::WorldSpec PosingAs(sim::WorldSpec spec, const std::string& osName) {
    spec.osName = osName;
    // The name must be one that OsVersionNamed knows, because its result is dereferenced directly.
    spec.osVersion = *sim::OsVersionNamed(osName);
    return spec;
}

// Members are built in declaration order, so dialogs_ exists before environment_ installs it.
// Destruction runs backwards: the environment uninstalls both while they are still alive.
SimWorld::SimWorld(sim::WorldSpec spec, Boxes boxes, sim::ClockChoice clock,
                   std::string_view folderPrefix)
    : platform_(InTestProcess(std::move(spec)), ClockOptions(clock)),
      environment_(platform_, boxes == Boxes::Recorded ? &dialogs_ : nullptr, folderPrefix) {}

}  // namespace support
