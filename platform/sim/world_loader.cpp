#include "platform/sim/world_loader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/private_profile.h"
#include "platform/sim/bridge_loader.h"
#include "platform/sim/formatter_world_keys.h"
#include "platform/sim/section_reader.h"
#include "platform/sim/usb_world_keys.h"

namespace sim {
namespace {

using platform::OsVersion;

struct NamedOs {
    std::string_view name;
    OsVersion version;
};

constexpr NamedOs kOsVersions[] = {
    {"2000", {5, 0, 2195, 4, true}},  {"xp", {5, 1, 2600, 3, true}},
    {"vista", {6, 0, 6000, 0, true}}, {"vistasp1", {6, 0, 6001, 1, true}},
    {"7", {6, 1, 7601, 1, true}},     {"8", {6, 2, 9200, 0, true}},
    {"10", {10, 0, 19045, 0, true}},  {"linux", {0, 0, 0, 0, false}},
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "bridge b01" -> {"bridge", "b01"}.
std::pair<std::string, std::string> SplitSection(const std::string& section) {
    const auto blank = section.find(' ');
    if (blank == std::string::npos) {
        return {Lower(section), ""};
    }
    auto name = section.substr(section.find_first_not_of(' ', blank));
    return {Lower(section.substr(0, blank)), name};
}

void ReadClock(SectionReader& reader, WorldSpec& spec) {
    const auto clock = Lower(reader.text("Clock").value_or("virtual"));
    if (clock == "virtual" || clock == "real") {
        spec.clock.kind = clock == "real" ? ClockKind::Real : ClockKind::Virtual;
        return;
    }
    const auto factor =
        clock.rfind("scaled:", 0) == 0 ? ParseNumber(clock.substr(7)) : std::nullopt;
    if (!factor || *factor == 0) {
        reader.fail("Clock", "\"" + clock + "\" is not virtual, real or scaled:N");
        return;
    }
    spec.clock = {ClockKind::Scaled, static_cast<double>(*factor)};
}

void ReadWorldSection(SectionReader& reader, const std::filesystem::path& baseFolder,
                      WorldSpec& spec) {
    reader.string("Name", spec.name);
    spec.osName = Lower(reader.text("OsVersion").value_or(spec.osName));
    if (const auto os = OsVersionNamed(spec.osName)) {
        spec.osVersion = *os;
    } else {
        reader.fail("OsVersion",
                    "\"" + spec.osName + "\" is not 2000, xp, vista, vistasp1, 7, 8, 10 or linux");
    }
    std::string system(1, spec.systemDrive);
    reader.letters("SystemDrive", system);
    if (system.size() != 1) {
        reader.fail("SystemDrive", "needs exactly one drive letter");
    }
    spec.systemDrive = system.empty() ? 'C' : system[0];
    reader.letters("RemoteDrives", spec.remoteDrives);
    reader.number("MaxTransferLength", spec.maxTransferLength, 2, 1u << 30);
    // Under the temporary folder, so that station processes on one machine meet.
    if (const auto folder = reader.text("MutexFolder"))
        spec.mutexFolder = std::filesystem::temp_directory_path() / *folder;
    if (const auto folder = reader.text("DiskFolder"))
        spec.diskFolder = baseFolder / *folder;
    reader.number("CommandMs", spec.commandMs);
    reader.number("VolumeArrivalMs", spec.volumeArrivalMs);
    reader.number("SectorEraseMs", spec.flashTiming.sectorEraseMs);
    reader.number("BlockEraseMs", spec.flashTiming.blockEraseMs);
    reader.number("ChipEraseMs", spec.flashTiming.chipEraseMs);
    reader.flag("DebugEcho", spec.echoDebug);
    ReadFormatterKeys(reader, spec.formatter);
    ReadClock(reader, spec);
    reader.rejectUnknownKeys();
}

void ReadHubSection(SectionReader& reader, bool isRoot, HubSpec& hub) {
    hub.isRoot = isRoot;
    if (isRoot) {
        reader.string("Kind", hub.rootKind);
        reader.string("Controller", hub.controller);
    } else {
        reader.place("Attach", hub.place);
        reader.hex16("Vid", hub.vid);
        reader.hex16("Pid", hub.pid);
    }
    reader.number("Ports", hub.ports, 1, 15);
    ReadHubUsbKeys(reader, hub);
    reader.rejectUnknownKeys();
}

// Everything must hang off a root hub through hubs that exist, one device a port.
std::string CheckTopology(const WorldSpec& spec, const std::string& source) {
    std::map<std::string, const HubSpec*> hubs;
    for (const auto& hub : spec.hubs) {
        hubs[Lower(hub.name)] = &hub;
    }
    std::set<std::pair<std::string, std::uint32_t>> taken;
    const auto check = [&](const std::string& what, const UsbPlace& place) -> std::string {
        const auto hub = hubs.find(Lower(place.hub));
        if (hub == hubs.end()) {
            return source + ": [" + what + "] Attach: no hub named \"" + place.hub + "\"";
        }
        if (place.port > hub->second->ports) {
            return source + ": [" + what + "] Attach: hub \"" + place.hub + "\" has only " +
                   std::to_string(hub->second->ports) + " ports";
        }
        if (!taken.insert({Lower(place.hub), place.port}).second) {
            return source + ": [" + what + "] Attach: port " + place.hub + ":" +
                   std::to_string(place.port) + " is already taken";
        }
        return {};
    };
    for (const auto& hub : spec.hubs) {
        const HubSpec* walk = &hub;
        for (std::size_t steps = 0; !walk->isRoot; ++steps) {
            const auto parent = hubs.find(Lower(walk->place.hub));
            if (steps > spec.hubs.size() || parent == hubs.end()) {
                return source + ": [hub " + hub.name + "] is not connected to a root hub";
            }
            walk = parent->second;
        }
        if (auto error = hub.isRoot ? std::string{} : check("hub " + hub.name, hub.place);
            !error.empty()) {
            return error;
        }
    }
    for (const auto& bridge : spec.bridges) {
        if (auto error = check("bridge " + bridge.name, bridge.place); !error.empty()) {
            return error;
        }
    }
    // A bridge that comes back on another port needs that port free.
    for (const auto& bridge : spec.bridges) {
        if (bridge.restartComeback.kind != ComebackKind::OtherPort) {
            continue;
        }
        if (auto error = check("bridge " + bridge.name, bridge.restartComeback.otherPort);
            !error.empty()) {
            return error.replace(error.find("] Attach:"), 9, "] RestartComeback:");
        }
    }
    return {};
}

// Drive letters: A-Z, each used once, never the system or a network drive.
std::string CheckVolumes(const WorldSpec& spec, const std::string& source) {
    std::string used(1, spec.systemDrive);
    used += spec.remoteDrives;
    for (const auto& bridge : spec.bridges) {
        for (const auto* drive : {&bridge.master, &bridge.slave}) {
            for (const char letter : *drive ? (*drive)->volumes : std::string{}) {
                if (used.find(letter) != std::string::npos) {
                    return source + ": [bridge " + bridge.name + "] drive letter " + letter +
                           ": is already in use";
                }
                used += letter;
            }
        }
    }
    return {};
}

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
    const auto ini = platform::PrivateProfile::fromText(text);
    WorldSpec spec;
    spec.osVersion = *OsVersionNamed(spec.osName);
    std::string error;
    std::set<std::string> names;
    for (const auto& section : ini.sections()) {
        const auto [kind, name] = SplitSection(section);
        SectionReader reader(ini, section, sourceName, &error);
        if (kind != "world" && (name.empty() || !names.insert(Lower(name)).second)) {
            reader.fail(
                "", name.empty() ? "needs a name, e.g. [bridge b01]" : "the name is used twice");
        } else if (kind == "world") {
            ReadWorldSection(reader, baseFolder, spec);
        } else if (kind == "root" || kind == "hub") {
            spec.hubs.push_back({});
            spec.hubs.back().name = name;
            ReadHubSection(reader, kind == "root", spec.hubs.back());
        } else if (kind == "bridge") {
            spec.bridges.push_back({});
            spec.bridges.back().name = name;
            ReadBridgeSection(reader, baseFolder, spec.bridges.back());
        } else {
            reader.fail("",
                        "unknown section; use [world], [root NAME], [hub NAME] or [bridge NAME]");
        }
        if (!error.empty()) {
            return {std::nullopt, error};
        }
    }
    if (error = CheckTopology(spec, sourceName); error.empty()) {
        error = CheckVolumes(spec, sourceName);
    }
    if (error.empty()) {
        error = CheckPortStatus(spec, sourceName);
    }
    if (!error.empty()) {
        return {std::nullopt, error};
    }
    return {std::move(spec), {}};
}

WorldLoadResult LoadWorldFile(const std::filesystem::path& file) {
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored)) {
        return {std::nullopt, file.string() + ": no such world file"};
    }
    const auto ini = platform::PrivateProfile::load(file);
    if (!ini) {
        return {std::nullopt, file.string() + ": cannot be read"};
    }
    auto result = ParseWorld(ini->text(), file.filename().string(), file.parent_path());
    if (result.spec) {
        result.spec->file = file;
        if (result.spec->name.empty()) {
            result.spec->name = file.stem().string();
        }
    }
    return result;
}

}  // namespace sim
