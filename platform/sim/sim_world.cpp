/*
 * Answers look-ups about a simulated world of bridges, hubs, interfaces, volumes and device nodes.
 * Queries filter fixed tables by what changes: a bridge's presence, generation and place, and the
 * number of drive-mask reads. The generation turns a stored first path or instance ID into the
 * current one, so an answer holds only for the moment of the call. Drive letters follow
 * maskReads_, which countDriveMaskRead() raises and letterPresent() compares with the letter's
 * windows.
 */
#include "platform/sim/sim_world.h"

#include "platform/sim/device_names.h"
#include "platform/sim/partition_volumes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sim {
namespace {

// Device paths and names are ASCII; folding inline keeps the look-up of
// every open cheap.
char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
    return folded;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal takes its length from a and would read past the
    // end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

// A bridge's interfaces take new paths with each restart; hubs and the
// system disk keep theirs.
std::uint32_t GenerationOf(const InterfaceEntry& entry) {
    return entry.bridge == nullptr || entry.cls == platform::InterfaceClass::UsbHub
               ? 0
               : entry.bridge->generation();
}

char UpperLetter(char letter) {
    // toupper is undefined for negative values, which a plain char may hold, hence the cast.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

}  // namespace

SimBridge* World::findBridge(const std::string& name) {
    for (auto& bridge : bridges_) {
        if (EqualNoCase(bridge->name(), name)) {
            return bridge.get();
        }
    }
    return nullptr;
}

SimBridge& World::bridge(const std::string& name) {
    SimBridge* found = findBridge(name);
    if (found == nullptr) {
        std::fprintf(stderr, "sim::World: no bridge named \"%s\"\n", name.c_str());
        std::abort();
    }
    return *found;
}

void World::unplug(const std::string& name) {
    bridge(name).unplug();
}

void World::plug(const std::string& name) {
    bridge(name).plug();
}

void World::pumpDeviceEvents() {
    for (const auto& bridge : bridges_) {
        // The result is dropped; the call is made so that the bridge notices a due change and
        // posts its event. Delivery comes after the loop so that these events go out in the same
        // pump.
        bridge->present();
    }
    deviceEvents_.deliver();
}

std::vector<const InterfaceEntry*> World::interfaces(platform::InterfaceClass cls) const {
    std::vector<const InterfaceEntry*> found;
    for (const auto& entry : interfaces_) {
        if (entry.cls == cls && (entry.bridge == nullptr || entry.bridge->present())) {
            found.push_back(&entry);
        }
    }
    return found;
}

// Every open looks its path up: the first paths go through an index, built
// at the first look-up (the world is complete by then); only the interfaces
// of restarted bridges, which answer to new paths, are compared one by one.
const InterfaceEntry* World::findInterface(const std::string& path) const {
    std::call_once(pathIndexBuilt_, [this] {
        for (std::size_t i = 0; i < interfaces_.size(); ++i) {
            // emplace keeps the earlier entry when two first paths fold to the same key.
            pathIndex_.emplace(Folded(interfaces_[i].firstPath), i);
        }
    });
    const auto first = pathIndex_.find(Folded(path));
    for (const auto& entry : interfaces_) {
        const std::uint32_t generation = GenerationOf(entry);
        // At generation 0 the index decides by entry identity, without building a path. After one
        // restart the generation is 1, so the index hit no longer counts: the old path finds
        // nothing and only the re-enumerated one matches.
        const bool named = generation == 0
                               ? first != pathIndex_.end() && &interfaces_[first->second] == &entry
                               : EqualNoCase(Reenumerated(entry.firstPath, generation), path);
        if (named && (entry.bridge == nullptr || entry.bridge->present())) {
            return &entry;
        }
    }
    return nullptr;
}

std::string World::interfacePathOf(const std::string& bridgeName, InterfaceKind kind) const {
    for (const auto& entry : interfaces_) {
        // Hub entries are ruled out by class because kind defaults to Disk. Presence is not
        // tested, so an absent bridge still yields its path.
        if (entry.bridge != nullptr && entry.kind == kind &&
            entry.cls != platform::InterfaceClass::UsbHub &&
            EqualNoCase(entry.bridge->name(), bridgeName)) {
            return pathOf(entry);
        }
    }
    return {};
}

std::string World::pathOf(const InterfaceEntry& entry) const {
    return Reenumerated(entry.firstPath, GenerationOf(entry));
}

std::vector<const VolumeEntry*> World::volumes() const {
    std::vector<const VolumeEntry*> found;
    for (const auto& entry : volumes_) {
        // An entry of the fixed table must pass three tests: its bridge is there, its letter is
        // inside a window or has none, and the partition tables have not taken it away.
        if ((entry.bridge == nullptr || entry.bridge->present()) && letterPresent(entry.letter) &&
            !partitionVolumes_->hasLeft(entry)) {
            found.push_back(&entry);
        }
    }
    std::vector<const VolumeEntry*> partitioned;
    partitionVolumes_->addArrived(partitioned);
    for (const auto* entry : partitioned) {
        // Unlike the entries of volumes_, these are used without a null test, so addArrived() must
        // give only entries that have a bridge.
        if (entry->bridge->present() && letterPresent(entry->letter)) {
            found.push_back(entry);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const VolumeEntry* a, const VolumeEntry* b) { return a->letter < b->letter; });
    return found;
}

const VolumeEntry* World::findVolume(char letter) const {
    for (const auto* entry : volumes()) {
        // Only the letter asked for is folded, so stored entries must carry capitals. The same
        // holds for the letters in spec_.remoteDrives.
        if (entry->letter == UpperLetter(letter)) {
            return entry;
        }
    }
    return nullptr;
}

bool World::isRemoteDrive(char letter) const {
    return spec_.remoteDrives.find(UpperLetter(letter)) != std::string::npos &&
           letterPresent(letter);
}

bool World::letterPresent(char letter) const {
    // Loaded once so that all windows are judged against the same count, even if another thread
    // reads the mask meanwhile.
    const std::uint32_t reads = maskReads_.load();
    bool windowed = false;
    for (const auto& window : spec_.driveLetterWindows) {
        if (UpperLetter(window.letter) != UpperLetter(letter)) {
            continue;
        }
        // The range is half-open: with fromRead 2 and untilRead 4 the letter is there at counts 2
        // and 3, and gone at 0, 1 and 4. One matching window is enough.
        if (reads >= window.fromRead && reads < window.untilRead) {
            return true;
        }
        windowed = true;
    }
    // A letter without windows is present at any count.
    return !windowed;
}

void World::countDriveMaskRead() {
    // Counted before the hook runs, so the first read passes 1 and letterPresent() already uses
    // the new count inside the hook.
    const std::uint32_t reads = ++maskReads_;
    std::function<void(std::uint32_t)> hook;
    {
        std::lock_guard lock(hookMutex_);
        // Copied under the lock but called outside it, so a hook may call onDriveMaskRead()
        // without deadlocking on hookMutex_.
        hook = maskReadHook_;
    }
    if (hook) {
        hook(reads);
    }
}

void World::onDriveMaskRead(std::function<void(std::uint32_t reads)> hook) {
    std::lock_guard lock(hookMutex_);
    maskReadHook_ = std::move(hook);
}

bool World::nodePresent(platform::DevNode node) const {
    // Node numbers start at 1; 0 means no node. A node without an owner is present for good.
    if (node == 0 || node > nodes_.size()) {
        return false;
    }
    const SimBridge* owner = nodes_[node - 1].owner;
    return owner == nullptr || owner->present();
}

std::string World::instanceIdOf(platform::DevNode node) const {
    // Throws std::out_of_range for node 0 or a number past the end, where nodePresent() returns
    // false.
    const TreeNode& entry = nodes_.at(node - 1);
    if (!entry.reenumerates || entry.owner == nullptr) {
        return entry.instanceId;
    }
    return Reenumerated(entry.instanceId, entry.owner->generation());
}

PortEntry World::portAt(std::size_t hub, std::uint32_t port) const {
    const HubEntry& entry = hubs_.at(hub);
    if (port == 0 || port > entry.ports.size()) {
        return {};
    }
    // Hubs stay on their ports, so the stored entry is final. For the rest the stored entry is
    // passed over and each bridge is asked for its current place, since a restart may move it to
    // another port.
    if (entry.ports[port - 1].kind == PortEntry::Kind::Hub) {
        return entry.ports[port - 1];
    }
    for (std::size_t i = 0; i < bridges_.size(); ++i) {
        const UsbPlace place = bridges_[i]->place();
        if (place.port == port && EqualNoCase(place.hub, entry.spec.name)) {
            return {PortEntry::Kind::Bridge, i};
        }
    }
    return {};
}

platform::DevNode World::usbNodeOf(std::size_t index) const {
    return index < usbNodes_.size() ? usbNodes_[index] : 0;
}

}  // namespace sim
