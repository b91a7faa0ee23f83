/*
 * Builds world-file text by joining strings and hands it to the simulator's parser. A section
 * builder returns a bracketed header line and then name=value lines, each ended by a newline, so
 * sections and extra keys join with a plain +. BridgeSection asks SetsKey which defaults the
 * caller's extra text already sets and leaves those out.
 */
#include "tests/support/world_text.h"

#include <stdexcept>
#include <utility>

#include "platform/sim/world_loader.h"

namespace support {
namespace {

std::string KeyLine(const std::string& name, const std::string& value) {
    return name + "=" + value + "\n";
}

}  // namespace

bool SetsKey(std::string_view text, std::string_view key) {
    const std::string line = std::string(key) + "=";
    // The key counts at the start of the text or right after a newline, so a search for Type does
    // not match ChipType=4.
    return text.starts_with(line) || text.find("\n" + line) != std::string_view::npos;
}

std::string WorldSection(const std::string& name, const std::string& keys) {
    return "[world]\n" + KeyLine("Name", name) + keys;
}

std::string RootHubSection(const std::string& name, int ports, const std::string& kind,
                           const std::string& extra) {
    return "[root " + name + "]\n" + KeyLine("Kind", kind) +
           KeyLine("Ports", std::to_string(ports)) + extra;
}

std::string HubSection(const std::string& name, const std::string& attach, int ports,
                       const std::string& extra) {
    return "[hub " + name + "]\n" + KeyLine("Attach", attach) +
           KeyLine("Ports", std::to_string(ports)) + extra;
}

std::string BridgeSection(const std::string& name, const std::string& attach,
                          const std::vector<WorldKey>& defaults, const std::string& extra) {
    std::string text = "[bridge " + name + "]\n" + KeyLine("Attach", attach);
    for (const WorldKey& key : defaults) {
        // With a default ChipType of 4 and an extra of ChipType=20, the default is dropped and the
        // line from extra stands alone.
        if (!SetsKey(extra, key.name)) {
            text += KeyLine(key.name, key.value);
        }
    }
    return text + extra;
}

sim::WorldSpec ParseWorldText(const std::string& text, const std::string& origin,
                              const std::filesystem::path& filesFolder) {
    auto parsed = sim::ParseWorld(text, origin, filesFolder);
    if (!parsed.ok()) {
        throw std::invalid_argument(parsed.error);
    }
    return std::move(*parsed.spec);
}

}  // namespace support
