#pragma once
// The station's drive letters for the volumes of bridge disks: D: to Z: for
// the partitions of the listed (non-system) disks and for optical drives.
// A volume keeps its letter for as long as it is present; a letter whose
// volume is gone is free again, and a newcomer takes the lowest free one.
// Not thread-safe: its owner serialises the calls.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/sysfs_snapshot.h"
#include "platform/linux/volume_target.h"

namespace linuxbackend {

inline constexpr char kFirstVolumeLetter = 'D';
inline constexpr char kLastVolumeLetter = 'Z';

struct LetterUpdate {
    std::vector<std::string> lines;  // a line for each volume that newly found no letter free
    std::vector<char> freed;         // the letters whose volumes are gone
    std::vector<DevNumber> present;  // the devices of every volume present, lettered or not
};

class DriveLetterTable {
  public:
    // Brings the letters in line with a snapshot; nodes are named under devRoot.
    LetterUpdate update(const SysfsSnapshot& snapshot, const std::string& devRoot);

    std::optional<VolumeTarget> find(char letter) const;
    // Bit 0 = A: ... bit 25 = Z:.
    std::uint32_t mask() const;

  private:
    // A partition is itself while its block name and number stay.
    struct Identity {
        std::string blockName;
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        friend auto operator<=>(const Identity&, const Identity&) = default;
    };
    std::map<char, std::pair<Identity, VolumeTarget>> letters_;
    std::set<Identity> unlettered_;  // already told that no letter was free

    struct Present {
        std::map<Identity, VolumeTarget> targets;
        std::vector<Identity> order;  // newcomers are served in the snapshot's order
    };

    static Present Collect(const SysfsSnapshot& snapshot, const std::string& devRoot);
    std::vector<char> keepPresent(const Present& present);
    std::vector<std::string> letterNewcomers(const Present& present);
    std::optional<char> lowestFreeLetter() const;
};

}  // namespace linuxbackend
