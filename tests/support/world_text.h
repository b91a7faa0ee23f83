#pragma once
// World-file text for tests, section by section, and its parse.
//
//   const std::string text = WorldSection("run") + RootHubSection("r1", 10) +
//                            BridgeSection("b01", "r1:1", {{"ChipType", "4"}}, "Fault1=12\n");
//   sim::WorldSpec spec = ParseWorldText(text, "run-test");
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/world_spec.h"

namespace support {

struct WorldKey {
    std::string name;
    std::string value;
};

// True when a line of the section text sets the key.
bool SetsKey(std::string_view text, std::string_view key);

// "[world]" with its name and more keys of the section ("OsVersion=10\n").
std::string WorldSection(const std::string& name, const std::string& keys = "");
std::string RootHubSection(const std::string& name, int ports,
                           const std::string& kind = "root_hub30", const std::string& extra = "");
std::string HubSection(const std::string& name, const std::string& attach, int ports,
                       const std::string& extra = "");
// A bridge at attach ("hub:port"): each default key that extra does not set
// itself, then extra.
std::string BridgeSection(const std::string& name, const std::string& attach,
                          const std::vector<WorldKey>& defaults, const std::string& extra = "");

// The world the text describes, the files it names (FlashImage) taken from
// filesFolder; a text that does not parse is a fault of the test itself and
// throws std::invalid_argument with the parser's error.
sim::WorldSpec ParseWorldText(const std::string& text, const std::string& origin,
                              const std::filesystem::path& filesFolder = {});

}  // namespace support
