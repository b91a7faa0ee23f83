#pragma once
// The station's drive letters for the volumes of bridge disks: D: to Z: for
// the partitions of the listed (non-system) disks and for optical drives.
// A volume keeps its letter for as long as it is present; a letter whose
// volume is gone is free again. A newcomer takes the free letter freed the
// longest ago (a never used one first, the lowest of those), so that a letter
// just freed does not name the next disk at once: a program still holding
// that letter for the disk that went would reach another one.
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
    // A partition is itself while its block name, its number and its unit's
    // SCSI address stay. The kernel reuses names and numbers for the next
    // disk; the address changes whenever a bridge enumerates anew.
    struct Identity {
        std::string blockName;
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        std::string scsiAddress;  // "6:0:0:0"
        friend auto operator<=>(const Identity&, const Identity&) = default;
    };
    std::map<char, std::pair<Identity, VolumeTarget>> letters_;
    std::set<Identity> unlettered_;          // already told that no letter was free
    std::map<char, std::uint64_t> freedAt_;  // by letter: the count of frees when it was freed
    std::uint64_t frees_ = 0;

    struct Present {
        std::map<Identity, VolumeTarget> targets;
        std::vector<Identity> order;  // newcomers are served in the snapshot's order
    };

    static Present Collect(const SysfsSnapshot& snapshot, const std::string& devRoot);
    std::vector<char> keepPresent(const Present& present);
    std::vector<std::string> letterNewcomers(const Present& present);
    std::optional<char> longestFreeLetter() const;
};

}  // namespace linuxbackend
