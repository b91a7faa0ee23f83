#pragma once
// The volume-label entry of a FAT32 root directory, written through the
// drive's own block commands on the open volume handle.
#include <cstdint>
#include <string_view>

#include "platform/device_io.h"

namespace disk {

// Reads one block at lba (a block of the whole drive) with READ(10), puts the
// label's 11 space-padded characters and the volume-label attribute at its
// start and writes it back with WRITE(10); the block length comes from READ
// CAPACITY(10). 1 only when both transfers succeed.
[[nodiscard]] int WriteVolumeLabelEntry(platform::DeviceHandle handle, std::string_view label,
                                        std::uint32_t lba);

}  // namespace disk
