/*
 * Turns the text of a world file into a checked WorldSpec or an error message. The text is split
 * into sections, which are read in file order into a growing spec; after the last one come the
 * checks that span sections: topology, drive letters, then port statuses. The section readers
 * write errors to one shared string, and once it is set the reading stops. Specs and section
 * pointers are appended in step, so a later check can trace an index back to its place in the
 * file.
 */
#include "platform/sim/world_loader.h"

#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/sim/bridge_loader.h"
#include "platform/sim/formatter_world_keys.h"
#include "platform/sim/section_reader.h"
#include "platform/sim/usb_world_keys.h"
#include "platform/sim/world_loader_paths.h"
#include "platform/sim/world_loader_text.h"

namespace sim {
namespace {

using platform::OsVersion;

// Far more than a world of ten thousand bridges takes.
constexpr std::uintmax_t kWorldFileBytes = std::uintmax_t{64} << 20;
// A host controller's description, as the device tree shows it.
constexpr std::size_t kControllerChars = 255;

struct NamedOs {
    std::string_view name;
    OsVersion version;
};

// Names are lower case because OsVersionNamed compares exactly and ReadWorldSection lowers its
// text first. The error text for OsVersion repeats this list.
constexpr NamedOs kOsVersions[] = {
    {"2000", {5, 0, 2195, 4, true}},  {"xp", {5, 1, 2600, 3, true}},
    {"vista", {6, 0, 6000, 0, true}}, {"vistasp1", {6, 0, 6001, 1, true}},
    {"7", {6, 1, 7601, 1, true}},     {"8", {6, 2, 9200, 0, true}},
    {"10", {10, 0, 19045, 0, true}},  {"linux", {0, 0, 0, 0, false}},
};

// "bridge b01" -> {"bridge", "b01"}.
std::pair<std::string, std::string> SplitSection(const std::string& section) {
    const auto blank = section.find(' ');
    if (blank == std::string::npos) {
        return {Lower(section), ""};
    }
    // Extra blanks before the name are skipped. The name keeps its case, while the kind is lowered
    // for the comparisons in WorldReading::read.
    auto name = section.substr(section.find_first_not_of(' ', blank));
    return {Lower(section.substr(0, blank)), name};
}

// The whole file, if it is a regular file of a world's size: never a
// device or FIFO that would be read without end.
std::string ReadWorldFileText(const std::filesystem::path& file, std::string& text) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return "no such world file";
    }
    if (auto problem = RegularFileProblem(file); !problem.empty()) {
        return problem;
    }
    // The size is tested before the text is grown to it, so a huge file costs no memory.
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kWorldFileBytes) {
        return "is larger than the " + std::to_string(kWorldFileBytes >> 20) +
               " MiB a world file may have";
    }
    // Binary mode keeps line ends untranslated, so the bytes read can be compared with the file
    // size; a short read counts as a failure.
    std::ifstream in(file, std::ios::binary);
    text.resize(size);
    in.read(text.data(), static_cast<std::streamsize>(size));
    return in.gcount() == static_cast<std::streamsize>(size) ? "" : "cannot be read";
}

void ReadClock(SectionReader& reader, WorldSpec& spec) {
    const auto clock = Lower(reader.text("Clock").value_or("virtual"));
    if (clock == "virtual" || clock == "real") {
        spec.clock.kind = clock == "real" ? ClockKind::Real : ClockKind::Virtual;
        return;
    }
    // For scaled:10 the prefix matches, the text after its 7 characters parses as 10, and the
    // clock gets the factor 10.0. Factor 0 is refused, as is a tail that is no number.
    const auto factor =
        clock.rfind("scaled:", 0) == 0 ? ParseNumber(clock.substr(7)) : std::nullopt;
    if (!factor || *factor == 0) {
        reader.fail("Clock", Echo(clock) + " is not virtual, real or scaled:N");
        return;
    }
    spec.clock = {ClockKind::Scaled, static_cast<double>(*factor)};
}

void ReadFolder(SectionReader& reader, const std::string& key, const std::filesystem::path& base,
                const std::string& baseName, std::filesystem::path& folder) {
    if (const auto text = reader.text(key)) {
        auto inside = ResolveInside(base, *text, baseName);
        if (!inside.error.empty()) {
            reader.fail(key, inside.error);
        }
        folder = std::move(inside.path);
    }
}

// A bad value does not end this method: the error is noted and the remaining keys are still read.
// WorldReading::read then finds the error and stops the load.
void ReadWorldSection(SectionReader& reader, const std::filesystem::path& baseFolder,
                      WorldSpec& spec) {
    reader.string("Name", spec.name, {kWorldNameChars, "a world's name"});
    spec.osName = Lower(reader.text("OsVersion").value_or(spec.osName));
    if (const auto os = OsVersionNamed(spec.osName)) {
        spec.osVersion = *os;
    } else {
        reader.fail("OsVersion",
                    Echo(spec.osName) + " is not 2000, xp, vista, vistasp1, 7, 8, 10 or linux");
    }
    // The one letter passes through a string so that it meets the same letter parsing as
    // RemoteDrives. The spec's present value goes in first and serves as the default.
    std::string system(1, spec.systemDrive);
    reader.letters("SystemDrive", system);
    if (system.size() != 1) {
        reader.fail("SystemDrive", "needs exactly one drive letter");
    }
    // An empty string has no first letter to take; the load has failed by then, so C is only a
    // filler.
    spec.systemDrive = system.empty() ? 'C' : system[0];
    reader.letters("RemoteDrives", spec.remoteDrives);
    reader.number("MaxTransferLength", spec.maxTransferLength, 2, 1u << 30);
    // Under the temporary folder, so that station processes on one machine meet.
    ReadFolder(reader, "MutexFolder", std::filesystem::temp_directory_path(),
               "the temporary folder", spec.mutexFolder);
    ReadFolder(reader, "DiskFolder", baseFolder, "the world file's folder", spec.diskFolder);
    reader.number("CommandMs", spec.commandMs);
    reader.number("VolumeArrivalMs", spec.volumeArrivalMs);
    reader.number("SectorEraseMs", spec.flashTiming.sectorEraseMs);
    reader.number("BlockEraseMs", spec.flashTiming.blockEraseMs);
    reader.number("ChipEraseMs", spec.flashTiming.chipEraseMs);
    reader.flag("DebugEcho", spec.echoDebug);
    ReadFormatterKeys(reader, spec.formatter);
    ReadClock(reader, spec);
    // Takes no list of known keys, so it stays after the last read.
    reader.rejectUnknownKeys();
}

void ReadHubSection(SectionReader& reader, bool isRoot, HubSpec& hub) {
    hub.isRoot = isRoot;
    if (isRoot) {
        if (const auto kind = reader.text("Kind")) {
            if (const auto problem = NameProblem(*kind); !problem.empty()) {
                reader.fail("Kind", problem);  // it is part of the hub's interface path
            }
            hub.rootKind = *kind;
        }
        reader.string("Controller", hub.controller, {kControllerChars, "a device description"});
    } else {
        reader.place("Attach", hub.place);
        reader.hex16("Vid", hub.vid);
        reader.hex16("Pid", hub.pid);
    }
    // Has to come before ReadHubUsbKeys, which refuses a status for a port above this count: with
    // Ports=4, PortStatus=5:2 fails.
    reader.number("Ports", hub.ports, 1, 15);
    ReadHubUsbKeys(reader, hub);
    reader.rejectUnknownKeys();
}

// Which hub a name means and which ports are taken, looked up by hash so
// that a world of thousands of bridges is checked in one pass.
class PortMap {
  public:
    // Keeps a reference to the spec, which must outlive the map. Hub names and port counts must
    // not change meanwhile; places may.
    explicit PortMap(const WorldSpec& spec) : spec_(spec) {
        for (std::size_t i = 0; i < spec.hubs.size(); ++i) {
            hubs_.emplace(Lower(spec.hubs[i].name), i);
        }
    }

    std::optional<std::size_t> hubNamed(const std::string& name) const {
        const auto found = hubs_.find(Lower(name));
        return found == hubs_.end() ? std::nullopt : std::optional(found->second);
    }

    // Takes the port for one device: the problem, else empty. The place's
    // hub is then spelt as its section names it, for later exact lookups.
    std::string take(UsbPlace& place) {
        const auto hub = hubNamed(place.hub);
        if (!hub) {
            return "no hub named " + Echo(place.hub);
        }
        const HubSpec& spec = spec_.hubs[*hub];
        if (place.port > spec.ports) {
            return "hub \"" + spec.name + "\" has only " + std::to_string(spec.ports) + " ports";
        }
        // Writes into the caller's spec: a place on hub R1 is respelt r1 when the section is [root
        // r1]. The exact comparison in CheckPortStatus depends on this.
        place.hub = spec.name;
        if (!taken_.insert({*hub, place.port}).second) {
            return "port " + place.hub + ":" + std::to_string(place.port) + " is already taken";
        }
        return {};
    }

  private:
    struct PortHash {
        std::size_t operator()(const std::pair<std::size_t, std::uint32_t>& p) const {
            // Ports stay at 15 or below, far under 257, so different pairs give different sums:
            // hub 1 port 3 gives 260, hub 2 port 3 gives 517.
            return std::hash<std::size_t>{}(p.first * 257 + p.second);
        }
    };
    const WorldSpec& spec_;
    std::unordered_map<std::string, std::size_t> hubs_;
    std::unordered_set<std::pair<std::size_t, std::uint32_t>, PortHash> taken_;
};

// Each hub leads to a root hub; hubs found connected are remembered, so each
// chain is walked once.
std::string CheckHubChains(const WorldSpec& spec, const PortMap& ports,
                           const WorldSources& sources) {
    // OnWalk marks the hubs of the present chain, so that meeting one again is told apart from
    // reaching a hub already known to be connected.
    enum class Seen : std::uint8_t { No, OnWalk, Connected };
    std::vector<Seen> seen(spec.hubs.size(), Seen::No);
    for (std::size_t start = 0; start < spec.hubs.size(); ++start) {
        std::vector<std::size_t> walk;
        std::optional<std::size_t> at = start;
        while (at && seen[*at] == Seen::No && !spec.hubs[*at].isRoot) {
            seen[*at] = Seen::OnWalk;
            walk.push_back(*at);
            at = ports.hubNamed(spec.hubs[*at].place.hub);
        }
        // If h1 hangs on h2 and h2 on h1, the walk from h1 marks both and returns to h1, which is
        // OnWalk, so h1 is reported.
        if (!at || seen[*at] == Seen::OnWalk) {
            return sources.hubError(start, "", "is not connected to a root hub");
        }
        // The stopping hub is marked too, since a root is not in walk.
        seen[*at] = Seen::Connected;
        for (const auto hub : walk) {
            seen[hub] = Seen::Connected;
        }
    }
    return {};
}

// Everything must hang off a root hub through hubs that exist, one device a port.
std::string CheckTopology(WorldSpec& spec, const WorldSources& sources) {
    PortMap ports(spec);
    // Hubs take their ports before bridges, so of a hub and a bridge on one port the bridge is
    // reported, wherever their sections stand.
    for (std::size_t i = 0; i < spec.hubs.size(); ++i) {
        if (auto problem = spec.hubs[i].isRoot ? std::string{} : ports.take(spec.hubs[i].place);
            !problem.empty()) {
            return sources.hubError(i, "Attach", problem);
        }
    }
    if (auto error = CheckHubChains(spec, ports, sources); !error.empty()) {
        return error;
    }
    for (std::size_t i = 0; i < spec.bridges.size(); ++i) {
        if (auto problem = ports.take(spec.bridges[i].place); !problem.empty()) {
            return sources.bridgeError(i, "Attach", problem);
        }
    }
    // A bridge that comes back on another port needs that port free.
    for (std::size_t i = 0; i < spec.bridges.size(); ++i) {
        auto& comeback = spec.bridges[i].restartComeback;
        if (comeback.kind != ComebackKind::OtherPort) {
            continue;
        }
        // By now each bridge and non-root hub has its port, so a comeback to the bridge's own port
        // is refused, and so is a second comeback to one port.
        if (auto problem = ports.take(comeback.otherPort); !problem.empty()) {
            return sources.bridgeError(i, "RestartComeback", problem);
        }
    }
    return {};
}

// Drive letters: A-Z, each used once, never the system or a network drive.
std::string CheckVolumes(const WorldSpec& spec, const WorldSources& sources) {
    std::string used(1, spec.systemDrive);
    used += spec.remoteDrives;
    for (std::size_t i = 0; i < spec.bridges.size(); ++i) {
        const auto& bridge = spec.bridges[i];
        for (const auto& [drive, key] : {std::pair{&bridge.master, "MasterVolumes"},
                                         std::pair{&bridge.slave, "SlaveVolumes"}}) {
            // A missing drive gives an empty string and no rounds. The conditional yields a
            // temporary copy, which the loop keeps alive.
            for (const char letter : *drive ? (*drive)->volumes : std::string{}) {
                if (used.find(letter) != std::string::npos) {
                    return sources.bridgeError(
                        i, key, std::string("drive letter ") + letter + ": is already in use");
                }
                // Added at once, so a letter repeated within one drive is caught: for EE the
                // second E fails.
                used += letter;
            }
        }
    }
    return {};
}

// The sections read in file order into one spec.
class WorldReading {
  public:
    WorldReading(const std::string& source, const std::filesystem::path& baseFolder)
        : baseFolder_(baseFolder) {
        sources_.source = source;
        // Stands when the file has no [world] section. The name the spec starts with must be in
        // the table, since the result is dereferenced unchecked.
        spec_.osVersion = *OsVersionNamed(spec_.osName);
    }

    // False once an error is kept.
    bool read(const WorldSection& section) {
        const auto [kind, name] = SplitSection(section.header);
        // The reader writes into error_, so a failure outlasts this local object.
        SectionReader reader(section, sources_.source, &error_);
        if (kind == "world") {
            readWorld(reader, section);
        } else if (kind != "root" && kind != "hub" && kind != "bridge") {
            reader.fail("",
                        "unknown section; use [world], [root NAME], [hub NAME] or [bridge NAME]");
        } else if (const auto problem = NameProblem(name); !problem.empty()) {
            reader.fail("", problem);
        } else if (!names_.insert(Lower(name)).second) {
            // Hubs and bridges share one set of names, compared in lower case: [hub A1] and
            // [bridge a1] clash.
            reader.fail("", "the name is used twice");
        } else if (kind == "bridge") {
            readBridge(reader, section, name);
        } else {
            readHub(reader, section, name, kind == "root");
        }
        return error_.empty();
    }

    // Topology goes first because it settles the spelling of hub names that CheckPortStatus
    // compares. The spec is moved out on success, so this may be called once.
    WorldLoadResult finish() {
        if (error_.empty()) {
            error_ = CheckTopology(spec_, sources_);
        }
        if (error_.empty()) {
            error_ = CheckVolumes(spec_, sources_);
        }
        if (error_.empty()) {
            error_ = CheckPortStatus(spec_, sources_);
        }
        if (!error_.empty()) {
            return {std::nullopt, error_};
        }
        return {std::move(spec_), {}};
    }

    const std::string& error() const { return error_; }

  private:
    void readWorld(SectionReader& reader, const WorldSection& section) {
        // A line of 0 stands for no [world] section so far.
        if (worldLine_ != 0) {
            reader.fail("", "a second [world] section (the first is on line " +
                                std::to_string(worldLine_) + ")");
            return;
        }
        worldLine_ = section.line;
        ReadWorldSection(reader, baseFolder_, spec_);
    }

    void readHub(SectionReader& reader, const WorldSection& section, const std::string& name,
                 bool isRoot) {
        spec_.hubs.push_back({});
        spec_.hubs.back().name = name;
        // The section's address goes to the same index as the hub's spec, so that sources_ can
        // name the section for hub i. The sections must therefore outlive this object.
        sources_.hubs.push_back(&section);
        ReadHubSection(reader, isRoot, spec_.hubs.back());
    }

    void readBridge(SectionReader& reader, const WorldSection& section, const std::string& name) {
        spec_.bridges.push_back({});
        spec_.bridges.back().name = name;
        sources_.bridges.push_back(&section);
        ReadBridgeSection(reader, baseFolder_, spec_.bridges.back());
    }

    std::filesystem::path baseFolder_;
    WorldSources sources_;
    WorldSpec spec_;
    std::string error_;
    std::unordered_set<std::string> names_;  // lower-case
    std::size_t worldLine_ = 0;
};

}  // namespace

std::optional<OsVersion> OsVersionNamed(std::string_view name) {
    for (const auto& os : kOsVersions) {
        if (os.name == name) {
            return os.version;
        }
    }
    return std::nullopt;
}

WorldLoadResult ParseWorld(std::string_view text, const std::string& sourceName,
                           const std::filesystem::path& baseFolder) {
    // Must live until finish returns, since the reading keeps pointers to its sections.
    const WorldText world = ReadWorldText(text, sourceName);
    if (!world.error.empty()) {
        return {std::nullopt, world.error};
    }
    WorldReading reading(sourceName, baseFolder);
    for (const auto& section : world.sections) {
        if (!reading.read(section)) {
            return {std::nullopt, reading.error()};
        }
    }
    return reading.finish();
}

WorldLoadResult LoadWorldFile(const std::filesystem::path& file) {
    std::string text;
    if (auto error = ReadWorldFileText(file, text); !error.empty()) {
        return {std::nullopt, file.string() + ": " + error};
    }
    // For worlds/lab.txt the source name is lab.txt, and worlds is the base folder for DiskFolder.
    auto result = ParseWorld(text, file.filename().string(), file.parent_path());
    if (result.spec) {
        result.spec->file = file;
        // A world without a name takes the file name less its extension: lab for lab.txt.
        if (result.spec->name.empty()) {
            result.spec->name = file.stem().string();
        }
    }
    return result;
}

}  // namespace sim
