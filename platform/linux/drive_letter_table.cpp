/*
 * Binds drive letters to the volumes of successive snapshots. An update collects the volumes
 * present, drops the letters of those that are gone and refreshes the rest, and only then serves
 * newcomers. With a full table, a letter freed in an update can thus go to a newcomer in the same
 * update. Lookups and the mask read the resulting letter map.
 */
#include "platform/linux/drive_letter_table.h"

#include <utility>

namespace linuxbackend {
namespace {

struct PresentVolume {
    std::string blockName;
    std::string scsiAddress;
    VolumeTarget target;
};

// The letter is not set here; keepPresent and letterNewcomers fill it in. For a partition, device
// and wholeDisk come from different fields, the partition's and the unit's; for an optical drive
// both are the unit's.
VolumeTarget TargetOf(const StorageUnit& unit, const std::string& node, DevNumber device) {
    VolumeTarget target;
    target.node = node;
    target.device = device;
    target.wholeDisk = unit.blockDevice;
    target.removable = unit.removable;
    target.cdrom = unit.cdrom;
    return target;
}

// An optical drive is one volume on its block node; a disk has one per
// partition. The disk holding "/" has none.
void AddVolumesOf(const StorageUnit& unit, const std::string& devRoot,
                  std::vector<PresentVolume>& out) {
    if (unit.system || unit.blockName.empty()) {
        return;
    }
    if (unit.cdrom) {
        out.push_back({unit.blockName, unit.hctl(),
                       TargetOf(unit, devRoot + "/" + unit.blockName, unit.blockDevice)});
        return;
    }
    // A disk without partitions adds no volume and so takes no letter.
    for (const auto& partition : unit.partitions) {
        out.push_back({partition.name, unit.hctl(),
                       TargetOf(unit, devRoot + "/" + partition.name, partition.device)});
    }
}

std::vector<PresentVolume> PresentVolumes(const SysfsSnapshot& snapshot,
                                          const std::string& devRoot) {
    std::vector<PresentVolume> volumes;
    for (const auto& unit : snapshot.storage) {
        AddVolumesOf(unit, devRoot, volumes);
    }
    return volumes;
}

}  // namespace

DriveLetterTable::Present DriveLetterTable::Collect(const SysfsSnapshot& snapshot,
                                                    const std::string& devRoot) {
    Present present;
    for (auto& volume : PresentVolumes(snapshot, devRoot)) {
        // The identity is built before the target is moved into the map, since it reads the device
        // number from it.
        Identity identity{volume.blockName, volume.target.device.major, volume.target.device.minor,
                          volume.scsiAddress};
        // An identity that turns up twice is recorded once, so order never asks for two letters
        // for one volume.
        if (present.targets.emplace(identity, std::move(volume.target)).second) {
            present.order.push_back(std::move(identity));
        }
    }
    return present;
}

LetterUpdate DriveLetterTable::update(const SysfsSnapshot& snapshot, const std::string& devRoot) {
    const Present present = Collect(snapshot, devRoot);
    LetterUpdate update;
    update.freed = keepPresent(present);
    update.lines = letterNewcomers(present);
    // These come out in identity order, by block name first, not in the snapshot's order.
    for (const auto& [identity, target] : present.targets) {
        update.present.push_back(target.device);
    }
    return update;
}

std::vector<char> DriveLetterTable::keepPresent(const Present& present) {
    std::vector<char> freed;
    for (auto it = letters_.begin(); it != letters_.end();) {
        const auto found = present.targets.find(it->second.first);
        if (found == present.targets.end()) {
            freed.push_back(it->first);
            // The count is raised before it is stored, so 0 stays free to mean never used. If D
            // and F go in the first update that frees any, D gets 1 and F gets 2.
            freedAt_[it->first] = ++frees_;
            it = letters_.erase(it);
            continue;
        }
        it->second.second = found->second;  // the letter stays, the facts are the latest
        // The target just copied in comes from the snapshot and has no letter of its own, so it is
        // put back.
        it->second.second.letter = it->first;
        ++it;
    }
    return freed;
}

std::vector<std::string> DriveLetterTable::letterNewcomers(const Present& present) {
    std::set<Identity> lettered;
    for (const auto& [letter, volume] : letters_) {
        lettered.insert(volume.first);
    }
    std::vector<std::string> lines;
    std::set<Identity> stillUnlettered;
    for (const auto& identity : present.order) {
        if (lettered.contains(identity)) {
            continue;
        }
        VolumeTarget target = present.targets.at(identity);
        const auto letter = longestFreeLetter();
        if (!letter) {
            // A volume is reported once while it stays without a letter, not at every update.
            if (!unlettered_.contains(identity)) {
                lines.push_back("volumes: no drive letter left for " + target.node);
            }
            stillUnlettered.insert(identity);
            continue;
        }
        target.letter = *letter;
        letters_.emplace(*letter, std::pair{identity, std::move(target)});
    }
    // Replacing the set forgets volumes that have gone or got a letter, so one that returns to a
    // full table is reported again.
    unlettered_ = std::move(stillUnlettered);
    return lines;
}

// Returns a copy, which later updates do not touch. The keys are upper case, so 'e' finds nothing.
std::optional<VolumeTarget> DriveLetterTable::find(char letter) const {
    const auto found = letters_.find(letter);
    if (found == letters_.end()) {
        return std::nullopt;
    }
    return found->second.second;
}

std::uint32_t DriveLetterTable::mask() const {
    std::uint32_t mask = 0;
    for (const auto& [letter, volume] : letters_) {
        // D sets bit 3 and F bit 5, so those two alone give 0x28.
        mask |= 1u << (letter - 'A');
    }
    return mask;
}

std::optional<char> DriveLetterTable::longestFreeLetter() const {
    std::optional<char> chosen;
    std::uint64_t chosenAt = 0;
    for (char letter = kFirstVolumeLetter; letter <= kLastVolumeLetter; ++letter) {
        if (letters_.contains(letter)) {
            continue;
        }
        const auto freed = freedAt_.find(letter);
        const std::uint64_t at = freed == freedAt_.end() ? 0 : freed->second;  // 0: never used
        // With E freed at 3 and F at 1, F is chosen; a never used G would beat both with 0. Counts
        // of frees are unique, so ties occur only at 0, where the strict comparison keeps the
        // lowest letter.
        if (!chosen || at < chosenAt) {
            chosen = letter;
            chosenAt = at;
        }
    }
    return chosen;
}

}  // namespace linuxbackend
