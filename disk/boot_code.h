#pragma once
// The boot sector the legacy partition writer puts at the start of a disk:
// boot code of this station's own, its three messages, the disk signature,
// an empty partition table and 55 AA (layout in mbr_layout.h).
#include <array>
#include <cstdint>

#include "disk/mbr_layout.h"

namespace disk {

using BootSector = std::array<std::uint8_t, mbr::kBytes>;

BootSector LegacyBootSector();

}  // namespace disk
