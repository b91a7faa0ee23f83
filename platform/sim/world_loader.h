#pragma once
// Reading a world file (INI, private-profile rules) into a WorldSpec. The
// format is described in platform/sim/README.md. Errors name the file, the
// section and the key, so a malformed world says what to mend.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/world_spec.h"

namespace sim {

struct WorldLoadResult {
    std::optional<WorldSpec> spec;
    std::string error;  // empty when spec holds the world

    bool ok() const { return spec.has_value(); }
};

WorldLoadResult LoadWorldFile(const std::filesystem::path& file);
// sourceName names the text in errors; relative file names in the world
// (flash images) are taken from baseFolder.
WorldLoadResult ParseWorld(std::string_view text, const std::string& sourceName = "world",
                           const std::filesystem::path& baseFolder = {});

// The named OS versions a world can pose as: "2000", "xp", "vista",
// "vistasp1", "7", "8", "10" and "linux".
std::optional<platform::OsVersion> OsVersionNamed(std::string_view name);

}  // namespace sim
