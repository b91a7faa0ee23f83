#pragma once
// Reading one [bridge NAME] section of a world file (world_loader.h).
#include <filesystem>
#include <string>

#include "platform/sim/section_reader.h"
#include "platform/sim/world_spec.h"

namespace sim {

// Fills spec from the section; the reader keeps the first error.
void ReadBridgeSection(SectionReader& reader, const std::filesystem::path& baseFolder,
                       BridgeSpec& spec);

}  // namespace sim
