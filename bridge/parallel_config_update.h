#pragma once
// The combined update of the parallel-flash family: the 64 KB image with
// its configuration block written in one erase, one program command and one
// read-back compare.
#include <cstdint>
#include <span>
#include <string_view>

#include "records/parallel_flash_identity.h"

namespace bridge {

inline constexpr std::string_view kDefaultParallelProduct = "USB to ATA/ATAPI bridge";
inline constexpr std::string_view kMappedManufacturer = "Quazent";

// With neither update nothing is done and the result is 1. With
// firmwareUpdate the firmware (1 byte to 64 KB, 0xFF behind it) is the
// image, else the device's own 64 KB. With configUpdate the block comes
// from the identity (IDs that are not hexadecimal refuse the update before
// anything is touched; an empty product text becomes the default, in the
// identity too); without it a programmed device keeps its own block and
// identities, and a blank one gets the firmware's. standbyMinutes is not
// used by this family.
[[nodiscard]] int ProgramParallelFlashConfig(const char* path, int configUpdate, int firmwareUpdate,
                                             records::ParallelFlashIdentity& identity,
                                             int standbyMinutes, std::int8_t parallelFlashType,
                                             std::span<const std::uint8_t> firmware);

}  // namespace bridge
